/*
 * Drives audio sources through a real World in steps of a sixtieth of a second and checks what
 * they report and what the mixer puts out. A test sets a source's fields, starts or stops it,
 * steps the World and then reads the source's own state, its voice count or the mixed samples.
 * Clips of a constant level make the expected output plain arithmetic, and their lengths are
 * chosen so that a step count falls clearly before or after an end. Further tests load and save a
 * source's fields through the type registry and watch voices while a World is torn down. The last
 * ones pull from a mixer through a sink with no device and count the frames it owes.
 */
#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/audio/HeadlessSink.h"
#include "engine/audio/Types.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "tests/audio/AudioTestUtil.h"

namespace hf {
namespace {

using test::ConstantClip;

constexpr float kFrame = 1.f / 60.f;

// The World is declared first because the two references after it are initialised from it. Each
// test gets a fresh one, so voice counts start at zero.
struct SourceFixture : testing::Test {
    World world;
    GameObject& speaker = world.CreateObject("Speaker");
    AudioSource& src = speaker.AddComponent<AudioSource>();

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame);
    }
    Mixer& mixer() { return world.GetSystem<AudioSystem>().mixer(); }
    // The level the device would hear after the gain glides have settled.
    float Heard() {
        // With one channel, samples and frames are the same number, so size() serves as the frame
        // count. Whatever is to be heard must outlast these 2048 frames, or the last sample would
        // lie past its end.
        std::vector<float> out(2048);
        mixer().Mix(out.data(), out.size(), 1);
        return out.back();
    }
};

TEST_F(SourceFixture, PlayRunsFromZeroAndIsPlayingUntilTheClipEnds) {
    src.clip = ConstantClip(0.5f);
    src.Play();
    EXPECT_TRUE(src.isPlaying());
    EXPECT_FLOAT_EQ(src.time(), 0.f);
    // The step in which a clip starts adds no time, so n steps after Play give n - 1 frames: 21
    // steps reach 20/60 = 0.333 s of the 0.5 s clip.
    Frames(21);  // the frame it started in, then 20 frames
    EXPECT_NEAR(src.time(), 20 * kFrame, 1e-4);
    EXPECT_TRUE(src.isPlaying());
    // Now 32 frames have counted, 0.533 s, which is past the end. A clip that ends by itself also
    // puts time() back to zero.
    Frames(12);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_FLOAT_EQ(src.time(), 0.f);
    EXPECT_EQ(src.voiceCount(), 0u);
}

TEST_F(SourceFixture, LoopingClipKeepsPlaying) {
    src.clip = ConstantClip(0.5f);
    src.loop = true;
    src.Play();
    // 199 counted frames are about 3.3 s, more than six passes of the clip, so a time below 0.5
    // shows that it wraps instead of adding up.
    Frames(200);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_LT(src.time(), 0.5f);
}

TEST_F(SourceFixture, LoopSwitchedOffWhilePlayingLetsTheClipEnd) {
    src.clip = ConstantClip(0.5f);
    src.loop = true;
    src.Play();
    // 39 counted frames are 0.65 s, which is 0.15 s into the second pass. The next 40 add 0.667 s,
    // more than the 0.35 s left, so clearing the flag lets the current pass finish and starts no
    // other.
    Frames(40);
    src.loop = false;
    Frames(40);
    EXPECT_FALSE(src.isPlaying());
}

// Pause holds the place; UnPause, and Play on a paused source, resume there.
class PauseResume : public SourceFixture, public testing::WithParamInterface<bool> {};

TEST_P(PauseResume, KeepsThePosition) {
    const bool viaPlay = GetParam();
    src.clip = ConstantClip(3.f);
    src.Play();
    Frames(31);
    const float at = src.time();
    EXPECT_NEAR(at, 0.5f, 1e-4);
    src.Pause();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(src.isPaused());
    // Two seconds of stepping; a pause that let the clock run would show here.
    Frames(120);
    EXPECT_FLOAT_EQ(src.time(), at);
    if (viaPlay) src.Play();
    else src.UnPause();
    EXPECT_TRUE(src.isPlaying());
    EXPECT_FALSE(src.isPaused());
    // 30 steps are enough for 0.5 s here, where a fresh start needs 31: a resumed voice counts
    // time from its first step.
    Frames(30);
    EXPECT_NEAR(src.time(), at + 0.5f, 1e-4);
}

// The parameter says whether Play does the resuming; the lambda turns it into a readable test
// name.
INSTANTIATE_TEST_SUITE_P(UnPauseOrPlay, PauseResume, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Play" : "UnPause"; });

TEST_F(SourceFixture, PlayWhilePlayingRestartsFromZero) {
    src.clip = ConstantClip(2.f);
    src.Play();
    Frames(31);
    src.Play();
    EXPECT_FLOAT_EQ(src.time(), 0.f);
    // The restart replaces the main voice. Unlike a one-shot, a second Play must not leave the
    // first one sounding beside it.
    EXPECT_EQ(src.voiceCount(), 1u);
}

TEST_F(SourceFixture, StopEndsEverythingAndRewinds) {
    src.clip = ConstantClip(2.f);
    src.Play();
    src.PlayOneShot(ConstantClip(1.f));
    // Half a second in, both the 2 s clip and the 1 s one-shot still have time left, so it is Stop
    // that ends them and not their length.
    Frames(31);
    src.Stop();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_FLOAT_EQ(src.time(), 0.f);
    EXPECT_EQ(src.voiceCount(), 0u);
    src.UnPause();  // nothing to resume
    EXPECT_FALSE(src.isPlaying());
    src.Play();
    EXPECT_FLOAT_EQ(src.time(), 0.f);
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(SourceFixture, PauseAfterStopOrBeforePlayIsNothing) {
    src.clip = ConstantClip(1.f);
    // With no voice to hold, Pause must leave no paused state behind, or the Play below would be
    // taken for a resume.
    src.Pause();
    EXPECT_FALSE(src.isPaused());
    src.Play();  // a plain start, not a resume
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(SourceFixture, OneShotsOverlapAndDoNotCountAsPlaying) {
    auto shot = ConstantClip(0.3f, 0.25f);
    src.PlayOneShot(shot);
    Frames(3);
    src.PlayOneShot(shot);  // a second gunshot does not cut the first
    Frames(1);
    EXPECT_EQ(src.voiceCount(), 2u);
    EXPECT_FALSE(src.isPlaying());
    // Two shots of level 0.25 add up to 0.5; a single one would give 0.25.
    EXPECT_FLOAT_EQ(Heard(), 0.5f);
    src.clip = ConstantClip(2.f, 0.1f);
    src.Play();
    EXPECT_EQ(src.voiceCount(), 3u);
    EXPECT_TRUE(src.isPlaying());
    // Half a second outlasts the 0.3 s shots but not the 2 s clip.
    Frames(30);
    EXPECT_EQ(src.voiceCount(), 1u);  // both shots played out, the main clip goes on
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(SourceFixture, PauseHoldsOneShotsTooAndUnPauseResumesThem) {
    src.clip = ConstantClip(2.f);
    src.Play();
    src.PlayOneShot(ConstantClip(0.3f));
    Frames(5);
    src.Pause();
    // The shot was 4/60 = 0.067 s in when paused. One more second would have ended it had it not
    // been held, so a count of two proves the hold.
    Frames(60);
    EXPECT_EQ(src.voiceCount(), 2u);
    src.UnPause();
    // 0.5 s is more than the 0.233 s the shot has left, while the main clip reaches only about
    // 0.57 s of its 2 s.
    Frames(30);
    EXPECT_EQ(src.voiceCount(), 1u);
}

// Sounding counts the one-shots that isPlaying leaves out, and nothing that is paused.
TEST_F(SourceFixture, SoundingCountsOneShotsButNotAPause) {
    EXPECT_FALSE(src.isSounding());
    src.PlayOneShot(ConstantClip(0.3f));
    EXPECT_TRUE(src.isSounding());
    EXPECT_FALSE(src.isPlaying());
    src.Pause();
    EXPECT_FALSE(src.isSounding());
    src.UnPause();
    EXPECT_TRUE(src.isSounding());
    Frames(30);
    EXPECT_FALSE(src.isSounding()) << "played out";
}

// One row of the level table: expected is the clip's 0.6 times volume times oneShotScale, or zero
// when muted.
struct LevelCase {
    const char* what;
    float volume;
    bool mute;
    float oneShotScale;
    float expected;
};

class SourceLevel : public SourceFixture, public testing::WithParamInterface<LevelCase> {};

TEST_P(SourceLevel, VolumeMuteAndOneShotScaleReachTheMixer) {
    const LevelCase& c = GetParam();
    src.PlayOneShot(ConstantClip(2.f, 0.6f), c.oneShotScale);
    // The voice starts at the default settings first, so the values set next have to reach a voice
    // that is already running.
    Frames(1);
    src.volume = c.volume;  // changed while playing
    src.mute = c.mute;
    Frames(1);
    EXPECT_NEAR(Heard(), c.expected, 1e-6);
}

// HalfVolumeHalfShot shows that the two factors multiply: 0.6 * 0.5 * 0.5 = 0.15. In
// VolumeKeptToOne a volume of 7 counts as 1, so the level stays at 0.6.
INSTANTIATE_TEST_SUITE_P(Table, SourceLevel,
                         testing::Values(LevelCase{"Full", 1, false, 1, 0.6f},
                                         LevelCase{"HalfVolume", 0.5f, false, 1, 0.3f},
                                         LevelCase{"HalfShot", 1, false, 0.5f, 0.3f},
                                         LevelCase{"HalfVolumeHalfShot", 0.5f, false, 0.5f, 0.15f},
                                         LevelCase{"Muted", 1, true, 1, 0.f},
                                         LevelCase{"NoVolume", 0, false, 1, 0.f},
                                         LevelCase{"VolumeKeptToOne", 7, false, 1, 0.6f}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SourceFixture, SoundGoesOnUnderATimeScaleOfZero) {
    src.clip = ConstantClip(2.f);
    src.Play();
    world.time().timeScale = 0;
    // 30 counted frames still give 0.5 s: the audio clock follows the real step, not the scaled
    // game time.
    Frames(31);
    EXPECT_NEAR(src.time(), 0.5f, 1e-4);
}

// A way to switch a source off. The function gets both the object and the component, so a row can
// act on either.
struct Switch {
    const char* what;
    std::function<void(GameObject&, AudioSource&)> off;
};

class SwitchedOff : public SourceFixture, public testing::WithParamInterface<Switch> {};

TEST_P(SwitchedOff, StopsWhatPlaysAndRefusesToPlay) {
    src.clip = ConstantClip(2.f);
    src.Play();
    src.PlayOneShot(ConstantClip(1.f));
    GetParam().off(speaker, src);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.voiceCount(), 0u);
    // Capturing begins after the switch-off, so the count below covers just the two refused calls.
    LogCapture logs;
    // The warnings are expected, so they are kept off the console; the capture still receives
    // them. Echo is turned on again for the tests that follow.
    log::SetEcho(false);
    src.Play();
    src.PlayOneShot(ConstantClip(1.f));
    log::SetEcho(true);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(src.voiceCount(), 0u);
    EXPECT_EQ(logs.Count("AudioSource: cannot play a disabled source (Speaker)"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchedOff,
                         testing::Values(Switch{"component", [](GameObject&, AudioSource& s) { s.SetEnabled(false); }},
                                         Switch{"object", [](GameObject& g, AudioSource&) { g.SetActive(false); }}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SourceFixture, PlayOnAwakeStartsWhenEnabledWithAClip) {
    GameObject& a = world.CreateObject("A");
    GameObject& b = world.CreateObject("B");
    // Both objects are inactive while they are set up, so the clip and the flag are in place when
    // SetActive(true) enables the sources. onAwake relies on playOnAwake being true by default.
    a.SetActive(false);
    b.SetActive(false);
    AudioSource& onAwake = a.AddComponent<AudioSource>();
    AudioSource& quiet = b.AddComponent<AudioSource>();
    onAwake.clip = quiet.clip = ConstantClip(1.f);
    quiet.playOnAwake = false;
    a.SetActive(true);
    b.SetActive(true);
    EXPECT_TRUE(onAwake.isPlaying());
    EXPECT_FALSE(quiet.isPlaying());
    EXPECT_FALSE(src.isPlaying());  // enabled before it had a clip
}

TEST_F(SourceFixture, ACopyHasTheSettingsButVoicesOfItsOwn) {
    src.clip = ConstantClip(2.f);
    src.loop = true;
    src.volume = 0.3f;
    // Keeps the first copy silent, so that its voice count of zero shows that the running voice
    // was not copied along.
    src.playOnAwake = false;
    src.Play();
    GameObject& quietCopy = world.Instantiate(speaker);
    AudioSource* c = quietCopy.GetComponent<AudioSource>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->clip, src.clip);
    EXPECT_TRUE(c->loop);
    EXPECT_FLOAT_EQ(c->volume, 0.3f);
    EXPECT_FALSE(c->playOnAwake);
    EXPECT_EQ(c->voiceCount(), 0u);
    c->Stop();
    EXPECT_TRUE(src.isPlaying());

    src.playOnAwake = true;
    AudioSource* loud = world.Instantiate(speaker).GetComponent<AudioSource>();
    EXPECT_TRUE(loud->isPlaying());  // play-on-awake starts the copy's own voice
    // One voice for the original and one for the loud copy; the quiet copy adds none.
    EXPECT_EQ(mixer().VoiceCount(), 2u);
    loud->Stop();
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(SourceFixture, DestroyingTheObjectEndsItsVoices) {
    src.clip = ConstantClip(2.f);
    // Looping, and a one-shot far longer than a frame, mean neither voice could end by itself
    // before the count below.
    src.loop = true;
    src.Play();
    src.PlayOneShot(ConstantClip(1.f));
    // From here on speaker and src name a destroyed object, so the rest of the test asks the mixer
    // instead.
    world.Destroy(&speaker);
    Frames(1);
    EXPECT_EQ(mixer().VoiceCount(), 0u);
    Frames(1);  // the audio system lets go of the destroyed source
}

// Reads the World's mixer as the World goes; the World destroys its objects in the order it made them.
class MixerWatch : public Component {
public:
    // Where OnDestroy writes its count. It must be set before the World goes, and the target must
    // outlive the World.
    size_t* voices = nullptr;
    void OnDestroy() override { *voices = world().GetSystem<AudioSystem>().mixer().VoiceCount(); }
};

// A looping clip and a one-shot on a child: the mixer is there while the objects go, and every voice
// has stopped with its source before the last object goes.
TEST(AudioWorld, SourcesOfAWorldBeingTornDownStopCleanly) {
    auto w = std::make_unique<World>();
    // 99 is neither expected count, so a watcher whose OnDestroy never ran fails the test.
    size_t first = 99, last = 99;
    w->CreateObject("First").AddComponent<MixerWatch>().voices = &first;
    GameObject& g = w->CreateObject("Speaker");
    AudioSource& s = g.AddComponent<AudioSource>();
    s.clip = ConstantClip(1.f);
    s.loop = true;
    s.Play();
    GameObject& child = w->CreateObject("Shot");
    child.transform().SetParent(&g.transform());
    child.AddComponent<AudioSource>().PlayOneShot(ConstantClip(0.5f));
    // Made after both sources and so destroyed after them, where First goes before them. The two
    // watchers bracket the sources' end.
    w->CreateObject("Last").AddComponent<MixerWatch>().voices = &last;
    w->Step(kFrame);
    ASSERT_EQ(w->GetSystem<AudioSystem>().mixer().VoiceCount(), 2u);
    w.reset();
    EXPECT_EQ(first, 2u) << "the voices play until their sources go";
    EXPECT_EQ(last, 0u) << "a voice outlived its source";
}

// ---- the registry: content reads and writes a source's designer fields ----

class ClipContext : public LoadContext {
public:
    explicit ClipContext(std::string dir) : dir(std::move(dir)) { file = "scenes/Test.json"; }
    void DeferObject(const std::string&, std::function<std::string(GameObject*)>) override { Fail("no objects here"); }
    // Needs no return because it relies on Fail leaving by an exception.
    GameObject* Prefab(const std::string&) override { Fail("no prefabs here"); }
    // The clip goes back as an untyped pointer, so the type is checked first: the caller will
    // treat the result as the type it asked for.
    std::shared_ptr<const void> Asset(std::type_index type, const std::string& name) override {
        if (type != typeid(AudioClip)) Fail("not a clip");
        return ClipLibrary::Load(dir, name);
    }
    std::string dir;
};

TEST_F(SourceFixture, RegisteredWithItsDesignerFieldsAndOperations) {
    RegisterAudioTypes();
    const TypeInfo* type = Registry::Get().Find("AudioSource");
    ASSERT_NE(type, nullptr);
    for (const char* f : {"clip", "loop", "volume", "mute", "playOnAwake"}) EXPECT_NE(type->FindField(f), nullptr) << f;

    ClipContext ctx(test::ContentDir());
    // The fields are written straight into the fixture's live source; mute is left out of the
    // JSON, as a field may be.
    type->LoadFields(&src, Json::parse(R"({"clip": "beepSound", "loop": true, "volume": 0.3, "playOnAwake": false})"), ctx);
    ASSERT_NE(src.clip, nullptr);
    EXPECT_EQ(src.clip->name, "beepSound");
    EXPECT_TRUE(src.loop);
    EXPECT_FALSE(src.playOnAwake);
    Json saved = type->SaveFields(&src);
    // A clip is saved as its asset name, the same form it was loaded from.
    EXPECT_EQ(saved["clip"], "beepSound");

    // Operations are reached by name, and the true result says that the name was found.
    EXPECT_TRUE(src.CallMethod("Play"));
    EXPECT_TRUE(src.isPlaying());
    EXPECT_TRUE(src.CallMethod("Stop"));
    EXPECT_FALSE(src.isPlaying());
}

// A row of faulty JSON: path must match the error's path exactly, while reason need only occur
// somewhere in its text.
struct FieldError {
    const char* what;
    const char* fields;
    const char* path;
    const char* reason;
};

class SourceFieldErrors : public SourceFixture, public testing::WithParamInterface<FieldError> {};

TEST_P(SourceFieldErrors, NameThePathAndTheReason) {
    RegisterAudioTypes();
    const TypeInfo* type = Registry::Get().Find("AudioSource");
    ASSERT_NE(type, nullptr);
    ClipContext ctx(test::ContentDir());
    // The place the fields are said to come from. Errors about a field add its name, giving for
    // example /objects/0/components/0/fields/volume.
    ctx.jsonPath = "/objects/0/components/0/fields";
    try {
        type->LoadFields(&src, Json::parse(GetParam().fields), ctx);
        // Reached when the load throws nothing, which is itself a failure.
        FAIL() << "loaded " << GetParam().fields;
    } catch (const ContentError& e) {
        EXPECT_EQ(e.path, GetParam().path);
        EXPECT_NE(e.reason.find(GetParam().reason), std::string::npos) << e.reason;
    }
}

// UnknownClip is the one row with an empty path: that error names the missing clip and carries no
// place in the JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceFieldErrors,
    testing::Values(
        FieldError{"VolumeAboveOne", R"({"volume": 1.5})", "/objects/0/components/0/fields/volume", "between 0 and 1"},
        FieldError{"VolumeBelowZero", R"({"volume": -0.1})", "/objects/0/components/0/fields/volume", "between 0 and 1"},
        FieldError{"UnknownClip", R"({"clip": "NoSuchClip"})", "", "no clip named \"NoSuchClip\""},
        FieldError{"ClipNotAName", R"({"clip": 3})", "/objects/0/components/0/fields/clip", "an asset name or null"},
        FieldError{"LoopNotABoolean", R"({"loop": "yes"})", "/objects/0/components/0/fields/loop", "true or false"},
        FieldError{"UnknownField", R"({"pitch": 2})", "/objects/0/components/0/fields/pitch", "unknown field"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace hf

namespace hf {
namespace {

TEST(HeadlessSinkTest, PullsAtTheFramePaceAndHearsTheSource) {
    World world;
    GameObject& g = world.CreateObject("Speaker");
    AudioSource& s = g.AddComponent<AudioSource>();
    HeadlessSink sink(48000, 2);
    Mixer& mixer = world.GetSystem<AudioSystem>().mixer();
    // Half a second with nothing playing, so that a peak found later can come only from the
    // one-shot.
    for (int i = 0; i < 30; ++i) {
        world.Step(kFrame);
        sink.Pull(mixer, kFrame);
    }
    EXPECT_EQ(sink.peak(), 0.f);
    s.PlayOneShot(test::ConstantClip(0.2f, 0.6f), 0.5f);
    for (int i = 0; i < 30; ++i) {
        world.Step(kFrame);
        sink.Pull(mixer, kFrame);
    }
    // 0.6 * 0.5 = 0.3. The 0.2 s clip is over well before the last pull, so the peak is a held
    // maximum, not the current level.
    EXPECT_NEAR(sink.peak(), 0.3f, 1e-6);
    // 60 pulls of 800 frames each. Frames are counted once, not per channel, or two channels would
    // give 96000.
    EXPECT_EQ(sink.framesPulled(), 48000);  // one second, nothing lost to rounding
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// A frame time that is no time at all pulls nothing and leaves what is owed as it was.
TEST(HeadlessSinkTest, FrameTimesThatAreNoTimePullNothing) {
    Mixer mixer;
    HeadlessSink sink(48000, 2);
    // Half a frame is too little to pull, so the sink has to carry it over to the next call.
    sink.Pull(mixer, 0.5 / 48000);  // half a frame owed
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN(), -1.0}) {
        sink.Pull(mixer, bad);
        EXPECT_EQ(sink.framesPulled(), 0) << bad;
    }
    sink.Pull(mixer, 0.5 / 48000);
    // The two halves make one whole frame. Had any of the bad times been added to what was owed,
    // this would not come out as 1.
    EXPECT_EQ(sink.framesPulled(), 1);
}

}  // namespace
}  // namespace hf
