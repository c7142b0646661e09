// The sound manager: its seven sources, the two switches read from the store, music hand-over,
// the pause around a full-screen ad (Stop / RePlay) and the three play-when-shown components.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/sound/AmiSoundOn.h"
#include "game/sound/BeepSoundOn.h"
#include "game/sound/DeathSoundOn.h"
#include "game/sound/SoundManager.h"

namespace hf {
namespace {

// Runs the sound manager in a bare world and checks which of its sources sound after each call.
// Make stores the switches, adds the manager, hands it short generated clips and steps one frame,
// in that order, because the switches are read when the component is added and the sources are
// made when it starts. Tests then call the manager's operations and look at two different things:
// whether a source's own clip plays, and how many voices it has, which also covers one-shots. Time
// passes only through World::Step, so a test decides exactly how far a clip has run.
constexpr float kDt = 1.f / 60;

// The length in samples is seconds times the rate, so one second is 8000 samples. The rate is set
// to match, which makes the frame counts in the tests comparable with clip lengths.
std::shared_ptr<const AudioClip> MakeClip(const std::string& name, float seconds) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->samples.assign(static_cast<size_t>(seconds * 8000), 0.25f);
    c->sampleRate = 8000;
    return c;
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override { log::SetEcho(false); }

    // A manager with the given stored switches ("" leaves the key absent), started.
    SoundManager& Make(const std::string& eff = "", const std::string& bgm = "") {
        // Has to happen before AddComponent: the manager reads its switches as it is added, and a
        // later change to the store would not reach it.
        if (!eff.empty()) w.prefs().SetString("sound_eff", eff);
        if (!bgm.empty()) w.prefs().SetString("sound_bgm", bgm);
        GameObject& go = w.CreateObject("SoundManager");
        SoundManager& sm = go.AddComponent<SoundManager>();
        // Clips are assigned before the first frame because the start builds the sources from
        // them.
        sm.Gun4Sound = MakeClip("Gun4Sound", 1);
        sm.BtnClickSound = MakeClip("BtnClickSound", 1);
        sm.MainBGSound = MakeClip("MainBGSound", 4);
        sm.IngameBGSound = MakeClip("IngameBGSound", 4);
        sm.IngameAimSound = MakeClip("IngameAimSound", 1);
        sm.beepSound = MakeClip("beepSound", 1);
        sm.deathSound = MakeClip("deathSound", 1);
        // Starts the manager. On return the sources exist and, unless music is switched off, the
        // lobby track is playing.
        w.Step(kDt);
        return sm;
    }

    // True only for the source's own clip. A source that sounds through one-shots alone gives
    // false, so effects are checked with Voices instead.
    static bool Playing(const Ref<AudioSource>& s) { return s && s->isPlaying(); }
    // A source not yet made counts as silent, so no null check is needed in the tests.
    static size_t Voices(const Ref<AudioSource>& s) { return s ? s->voiceCount() : 0; }

    World w;
};

TEST_F(Sound, StartMakesSevenSourcesInOrderAndPlaysLobbyMusic) {
    SoundManager& sm = Make();
    auto sources = sm.gameObject().GetComponents<AudioSource>();
    ASSERT_EQ(sources.size(), 7u);
    // Pairs each field with the component at the same index, so both the creation order and the
    // field assignment are fixed by this list. The clip names below follow the same order.
    const Ref<AudioSource> SoundManager::*fields[] = {&SoundManager::Gun4Source,      &SoundManager::BtnClickSoundOn,
                                                      &SoundManager::MainBGSoundOn,   &SoundManager::IngameBGSource,
                                                      &SoundManager::IngameAimSource, &SoundManager::beepSource,
                                                      &SoundManager::deathSource};
    const char* clips[] = {"Gun4Sound", "BtnClickSound", "MainBGSound", "IngameBGSound", "IngameAimSound", "beepSound", "deathSound"};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ((sm.*fields[i]).Get(), sources[i]) << clips[i];
        ASSERT_TRUE(sources[i]->clip);
        EXPECT_EQ(sources[i]->clip->name, clips[i]);
    }
    EXPECT_TRUE(sm.sound_eff);
    EXPECT_TRUE(sm.sound_bgm);
    EXPECT_TRUE(Playing(sm.MainBGSoundOn));
    EXPECT_TRUE(sm.MainBGSoundOn->loop);
    EXPECT_FALSE(Playing(sm.IngameBGSource));
    // The list has no value until the first Stop, which is a different state from an empty list.
    EXPECT_FALSE(sm.playingList.has_value());
    // The lobby music loops past its length.
    for (int i = 0; i < 6 * 60; ++i) w.Step(kDt);
    EXPECT_TRUE(Playing(sm.MainBGSoundOn));
}

// Letter case and surrounding blanks are ignored. An absent key means on without a message, and a
// word that is neither True nor False also means on but is logged, so "0" does not switch anything
// off.
TEST_F(Sound, SwitchesReadFromTheStore) {
    struct Case {
        const char* stored;  // "" = absent
        bool expected;
        bool logged;
    } cases[] = {{"", true, false},     {"True", true, false},  {"true", true, false}, {"False", false, false},
                 {"FALSE", false, false}, {"fAlSe", false, false}, {" False ", false, false}, {"off", true, true},  {"0", true, true}};
    for (const Case& c : cases) {
        // A world per case keeps one case's stored values and manager away from the next.
        World fresh;
        if (*c.stored) {
            fresh.prefs().SetString("sound_eff", c.stored);
            fresh.prefs().SetString("sound_bgm", c.stored);
        }
        // Opened before the component is added, because the message is written during that call.
        LogCapture cap;
        SoundManager& sm = fresh.CreateObject("SM").AddComponent<SoundManager>();
        // No frame has been stepped, so this also shows that the switches are known before the
        // manager starts.
        EXPECT_EQ(sm.sound_eff, c.expected) << c.stored;
        EXPECT_EQ(sm.sound_bgm, c.expected) << c.stored;
        EXPECT_EQ(cap.Contains("not True or False"), c.logged) << c.stored;
    }
}

TEST_F(Sound, EffectsFollowTheirSwitch) {
    struct Case {
        const char* what;
        void (SoundManager::*op)();
        Ref<AudioSource> SoundManager::*source;
    } cases[] = {{"AimSound", &SoundManager::AimSound, &SoundManager::IngameAimSource},
                 {"GunSound", &SoundManager::GunSound, &SoundManager::Gun4Source},
                 {"BeepSound", &SoundManager::BeepSound, &SoundManager::beepSource},
                 {"DeathSound", &SoundManager::DeathSound, &SoundManager::deathSource},
                 {"BtnClickOn", &SoundManager::BtnClickOn, &SoundManager::BtnClickSoundOn}};
    SoundManager& sm = Make();
    for (const Case& c : cases) {
        // Off is tried first, while this case's source has had no voice yet, so a count of 0 means
        // the call was ignored.
        sm.sound_eff = false;
        (sm.*c.op)();
        EXPECT_EQ(Voices(sm.*c.source), 0u) << c.what << " with effects off";
        sm.sound_eff = true;
        (sm.*c.op)();
        (sm.*c.op)();
        // Both calls fall in the same frame, so neither voice can have ended. A second shot adds a
        // voice and does not cut off the first.
        EXPECT_EQ(Voices(sm.*c.source), 2u) << c.what << ": two quick ones overlap";
    }
    EXPECT_TRUE(Playing(sm.MainBGSoundOn)) << "effects leave the music alone";
}

// Starting one track stops the other, in both directions, so the two never overlap when these
// calls are used. The Off calls stop their own track and start nothing.
TEST_F(Sound, MusicHandOverBetweenLobbyAndPlay) {
    SoundManager& sm = Make();
    sm.IngameBGSoundOn();
    EXPECT_FALSE(Playing(sm.MainBGSoundOn));
    EXPECT_TRUE(Playing(sm.IngameBGSource));
    EXPECT_TRUE(sm.IngameBGSource->loop);
    sm.LobbyBGSoundOn();
    EXPECT_TRUE(Playing(sm.MainBGSoundOn));
    EXPECT_FALSE(Playing(sm.IngameBGSource));
    sm.LobbyBGSoundOff();
    EXPECT_FALSE(Playing(sm.MainBGSoundOn));
    sm.IngameBGSoundOn();
    sm.IngameBGSoundOff();
    EXPECT_FALSE(Playing(sm.IngameBGSource));
}

// With music off, the On operations do nothing at all: they do not start their own track, and they
// do not stop the other one either. A caller that switches music off during playback therefore has
// to call the matching Off operation too.
TEST_F(Sound, MusicOffPlaysNothingAndStopsNothing) {
    SoundManager& sm = Make("", "False");
    EXPECT_FALSE(Playing(sm.MainBGSoundOn)) << "no lobby music at launch";
    sm.IngameBGSoundOn();
    EXPECT_FALSE(Playing(sm.IngameBGSource)) << "a run starts silent";

    // Switched off while the lobby music plays: starting play does not stop it.
    sm.sound_bgm = true;
    sm.LobbyBGSoundOn();
    ASSERT_TRUE(Playing(sm.MainBGSoundOn));
    sm.sound_bgm = false;
    sm.IngameBGSoundOn();
    EXPECT_TRUE(Playing(sm.MainBGSoundOn));
    EXPECT_FALSE(Playing(sm.IngameBGSource));
    // The off operations act whatever the switch says.
    sm.LobbyBGSoundOff();
    EXPECT_FALSE(Playing(sm.MainBGSoundOn));

    // The options window switches music back on and starts the lobby music.
    sm.sound_bgm = true;
    sm.LobbyBGSoundOn();
    EXPECT_TRUE(Playing(sm.MainBGSoundOn));
}

TEST_F(Sound, StopPausesMusicOnlyAndRePlayResumesWhereItWas) {
    SoundManager& sm = Make();
    sm.IngameBGSoundOn();
    // Half a second moves the track away from its beginning, so that a resume at the same position
    // can be told from a restart at 0.
    for (int i = 0; i < 30; ++i) w.Step(kDt);
    sm.AimSound();
    LogCapture cap;
    sm.Stop();
    EXPECT_TRUE(cap.Contains("Stop()"));
    ASSERT_TRUE(sm.playingList.has_value());
    // The aim effect is sounding as well, but its source is not among those Stop looks at, so the
    // list holds just the music.
    ASSERT_EQ(sm.playingList->size(), 1u);
    EXPECT_EQ((*sm.playingList)[0].Get(), sm.IngameBGSource.Get());
    EXPECT_FALSE(Playing(sm.IngameBGSource));
    EXPECT_TRUE(sm.IngameBGSource->isPaused());
    EXPECT_FALSE(sm.IngameAimSource->isPaused()) << "the aim effect is not paused";
    EXPECT_EQ(Voices(sm.IngameAimSource), 1u);

    // Taken after the pause; the position must still be the same after 30 frames and again right
    // after RePlay.
    const float at = sm.IngameBGSource->time();
    for (int i = 0; i < 30; ++i) w.Step(kDt);  // the ad shows
    EXPECT_NEAR(sm.IngameBGSource->time(), at, 1e-4f);
    sm.RePlay();
    EXPECT_TRUE(cap.Contains("RePlay()[IngameBGSound]"));
    EXPECT_TRUE(Playing(sm.IngameBGSource));
    EXPECT_NEAR(sm.IngameBGSource->time(), at, 1e-4f) << "resumed, not restarted";
    EXPECT_FALSE(Playing(sm.MainBGSoundOn));
}

// A gunshot or click sounds through a one-shot only: Stop still holds it, and RePlay lets it go on
// from where it was, without starting the source's own clip on top.
TEST_F(Sound, StopPausesAGunshotOrClickStillSoundingAndRePlayResumesIt) {
    struct Case {
        const char* what;
        void (SoundManager::*play)();
        Ref<AudioSource> SoundManager::*source;
    } cases[] = {
        {"gunshot", &SoundManager::GunSound, &SoundManager::Gun4Source},
        {"click", &SoundManager::BtnClickOn, &SoundManager::BtnClickSoundOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds another manager to the same world and works on that one directly.
        SoundManager& sm = Make();
        // The start began the lobby music. Left playing, it would be listed by Stop too and the
        // list would have two entries.
        sm.LobbyBGSoundOff();
        (sm.*c.play)();
        // One frame puts the shot a little way in, leaving just under a second to play after the
        // pause.
        w.Step(kDt);
        const Ref<AudioSource>& source = sm.*c.source;
        ASSERT_EQ(Voices(source), 1u);
        ASSERT_FALSE(Playing(source)) << "a one-shot is not the source's clip";
        sm.Stop();
        ASSERT_EQ(sm.playingList->size(), 1u);
        EXPECT_EQ((*sm.playingList)[0].Get(), source.Get());
        EXPECT_TRUE(source->isPaused());
        // 120 frames are two seconds, twice the clip's length, so a voice that was not held would
        // be gone by now.
        for (int i = 0; i < 120; ++i) w.Step(kDt);  // the ad outlasts the one-second shot
        EXPECT_EQ(Voices(source), 1u) << "held, not played out";
        sm.RePlay();
        EXPECT_FALSE(source->isPaused());
        EXPECT_TRUE(source->isSounding());
        EXPECT_FALSE(Playing(source)) << "the source's own clip was never started";
        // 59 of the clip's 60 frames are left, so one more second is enough to finish it.
        for (int i = 0; i < 60; ++i) w.Step(kDt);
        EXPECT_EQ(Voices(source), 0u) << "the rest of the shot played out";
        // Puts this case's manager out of action before the next Make adds another.
        sm.gameObject().SetActive(false);
    }
}

TEST_F(Sound, StopPausesEachPlayingSourceOfItsFourInOrder) {
    SoundManager& sm = Make();  // lobby music plays
    sm.IngameBGSource->Play();   // both tracks at once (a designer binding can do it)
    sm.Stop();
    ASSERT_EQ(sm.playingList->size(), 2u);
    EXPECT_EQ((*sm.playingList)[0].Get(), sm.MainBGSoundOn.Get());
    EXPECT_EQ((*sm.playingList)[1].Get(), sm.IngameBGSource.Get());
    // A second Stop starts a new list: nothing plays any more.
    sm.Stop();
    // A paused source is not playing, so the second Stop finds nothing and its empty list replaces
    // the first. The two tracks are then unknown to RePlay and stay paused, which is why Stop
    // should not be called twice before one RePlay.
    EXPECT_TRUE(sm.playingList->empty());
    sm.RePlay();
    EXPECT_FALSE(Playing(sm.MainBGSoundOn));
}

TEST_F(Sound, RePlayBeforeAnyStopDoesNothing) {
    SoundManager& sm = Make();
    // Silences the lobby track first, so that a RePlay that started something would be noticed.
    sm.LobbyBGSoundOff();
    LogCapture cap;
    sm.RePlay();
    EXPECT_FALSE(cap.Contains("RePlay()"));
    EXPECT_FALSE(Playing(sm.MainBGSoundOn));
}

TEST_F(Sound, RePlayKeepsItsListSoASecondOnePlaysTheSameAgain) {
    SoundManager& sm = Make();
    sm.Stop();
    sm.RePlay();
    // Pauses the source behind the manager's back; RePlay can find it again only through the list
    // kept from the earlier Stop.
    sm.MainBGSoundOn->Pause();
    // Opened after the first RePlay, so the single message counted belongs to the second. One line
    // is logged per listed source.
    LogCapture cap;
    sm.RePlay();
    EXPECT_EQ(cap.Count("RePlay()"), 1u);
    EXPECT_TRUE(Playing(sm.MainBGSoundOn));
    EXPECT_EQ(sm.playingList->size(), 1u);
}

// The lookup goes by world and gives null until a manager is added. Adding a second one does not
// displace the first.
TEST_F(Sound, FirstManagerKeepsTheClassWidePlace) {
    EXPECT_EQ(SoundManager::soundManager(w), nullptr);
    SoundManager& first = Make();
    SoundManager& second = w.CreateObject("Second").AddComponent<SoundManager>();
    EXPECT_EQ(SoundManager::soundManager(w), &first);
    (void)second;
}

TEST_F(Sound, ShownObjectsPlayTheirEffectEachTimeTheyAppear) {
    SoundManager& sm = Make();
    struct Case {
        const char* what;
        Ref<AudioSource> SoundManager::*source;
        void (*add)(GameObject&);
    } cases[] = {
        {"AmiSoundOn", &SoundManager::IngameAimSource, [](GameObject& g) { g.AddComponent<AmiSoundOn>(); }},
        {"BeepSoundOn", &SoundManager::beepSource, [](GameObject& g) { g.AddComponent<BeepSoundOn>(); }},
        {"DeathSoundOn", &SoundManager::deathSource, [](GameObject& g) { g.AddComponent<DeathSoundOn>(); }},
    };
    for (const Case& c : cases) {
        // The source is stopped at the start of each pass, so the voices left from the effects-on
        // pass do not count in the effects-off one.
        for (bool eff : {true, false}) {
            sm.sound_eff = eff;
            (sm.*c.source)->Stop();
            GameObject& g = w.CreateObject(c.what);
            // Hidden before the component is added, so that adding it is not itself an appearance
            // and three rounds give exactly 3 voices.
            g.SetActive(false);
            c.add(g);
            for (int i = 0; i < 3; ++i) {
                // No frame is stepped between the rounds, so none of the voices can end before
                // they are counted.
                g.SetActive(true);
                g.SetActive(false);
            }
            EXPECT_EQ(Voices(sm.*c.source), eff ? 3u : 0u) << c.what << (eff ? " effects on" : " effects off");
        }
    }
}

// With no manager in the world, the component must neither create one nor log anything when its
// object appears.
TEST(SoundManagerAlone, ShownObjectWithoutAManagerIsQuiet) {
    World w;
    LogCapture logs;
    GameObject& g = w.CreateObject("Death");
    g.AddComponent<DeathSoundOn>();
    g.SetActive(false);
    g.SetActive(true);
    EXPECT_EQ(SoundManager::soundManager(w), nullptr) << "none is made for it";
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(logs.Lines().empty()) << logs.Lines().front();
}

}  // namespace
}  // namespace hf
