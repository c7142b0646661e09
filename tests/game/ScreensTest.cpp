// The screens on the real scene, driven by taps on buttons by name as a player drives them: the
// switcher's transitions, the lobby's buttons, options, pause, guide, the leaderboard and the back
// key. Most of them connect no ad network, so every video offer takes its no-video path; LobbyWithAds
// connects the simulated networks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/StateDump.h"
#include "engine/core/Transform.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/InstallOffer.h"
#include "engine/platform/KeepAwake.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Services.h"
#include "engine/platform/Updates.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Format.h"
#include "game/ads/AdControll.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "game/ui/LeaderboardWin.h"
#include "game/ui/OptionWin.h"
#include "game/ui/ResultWin.h"
#include "game/ui/UIGamePanel.h"
#include "IngameFixture.h"
#include "sdk/LeaderboardStandIn.h"
#include "engine/store/ScoreTable.h"
#include "sdk/StandIns.h"

namespace hf::testing {
namespace {

// An empty reference reads as not playing, so a negative check holds for a source that is absent
// as well as for one that has stopped.
bool Playing(const Ref<AudioSource>& s) { return s && s->isPlaying(); }

// The scene as it opens: the lobby.
class LobbyScreen : public IngameScene {
public:
    // With false the scene stays on the lobby it opens with; a test here that needs a run taps
    // Btn_Go itself.
    bool StartsInPlay() const override { return false; }
    UIGamePanel& Panel() { return *UIGamePanel::instance(w); }
    SoundManager& Sound() { return *SoundManager::soundManager(w); }
    // Steps one more frame after the key, so that a check made straight after Back() sees windows
    // that have had a frame to change.
    void Back() {
        Key(hf::Key::Escape);
        Steps(1);
    }
};

TEST_F(LobbyScreen, OpensOnTheLobbyWithTheTutorialOfferedAndNoBadges) {
    EXPECT_EQ(Window(), "lobby");
    // The state dump is checked beside the fixture's Window(), so the two ways of naming the front
    // window cannot drift apart.
    EXPECT_EQ(DumpState(w)["window"], "lobby");
    EXPECT_TRUE(Shown("MainUI/LeftButtons/Btn_Tutorial"));
    EXPECT_FALSE(Shown("MainUI/LeftButtons/Btn_Option/Alarm"));
    // This badge belongs to the options window, which is closed here, so its own flag is read. A
    // check of visibility would pass even with the badge lit.
    EXPECT_FALSE(Panel().g_AD_Alarm02->activeSelf());
    EXPECT_FALSE(Shown("IngameWin"));
    EXPECT_FALSE(Shown("Target")) << "no monster behind the lobby gun";
    EXPECT_TRUE(Playing(Sound().MainBGSoundOn));
    for (const char* b : {"Btn_Go", "Btn_Option", "Btn_Guide", "Btn_Tutorial", "Btn_AdView", "Btn_Rank", "Btn_MoreGames"})
        EXPECT_TRUE(Clickable(b)) << b;
}

TEST_F(LobbyScreen, LeavingTheTutorialStoresZeroAndHidesItsButtonForGood) {
    Tap("Btn_Tutorial");
    EXPECT_EQ(Window(), "tutorial");
    Panel().TutorialExit();
    // The default of 1 makes a missing key fail here: nothing but a stored 0 passes.
    EXPECT_EQ(w.prefs().GetInt("tutoChk", 1), 0);
    EXPECT_FALSE(Shown("MainUI/LeftButtons/Btn_Tutorial"));
    EXPECT_EQ(Window(), "lobby");

    // The next launch reads the stored 0.
    World again(8);
    BootOptions boot;
    boot.services = false;
    // The new world does not share this one's prefs, so the hook copies the key across during the
    // boot, and the empty optional lets the boot run on to kOk. Had the 0 not been stored, the
    // default would copy a 1 and the button would come back.
    boot.afterStore = [&](World& a) {
        a.prefs().SetInt("tutoChk", w.prefs().GetInt("tutoChk", 1));
        return std::optional<int>();
    };
    ASSERT_EQ(Boot(again, boot, std::cerr), boot_status::kOk);
    // One frame is enough for the panel to set its button from the stored value. The runner can be
    // a temporary because nothing more is played on this world.
    HeadlessRunner(again).Step();
    EXPECT_FALSE(again.FindObjectOfType<UIGamePanel>()->tutorialBtn->activeSelf());
}

// With the simulated networks, whose full-screen ads close at once.
class LobbyWithAds : public LobbyScreen {
public:
    void Configure() override {
        RegisterAdStandIns(w);
        // With one frame of latency, the five frames the tests step are enough for the networks to
        // load; with videos of zero seconds, Btn_VideoClose can be tapped without waiting for the
        // video to run.
        w.SetSetting("adLatencyFrames", "1");
        w.SetSetting("adVideoSeconds", "0");
    }
};

TEST_F(LobbyWithAds, EverySixthArmoryOpeningShowsThePrimaryInterstitial) {
    Steps(5);  // the networks load
    // Twelve openings make two full rounds, so the ad at 12 shows that the count starts again
    // after the one at 6.
    for (int opening = 1; opening <= 12; ++opening) {
        Panel().ArmoryOn(true);
        Panel().ArmoryOff(true);
        Steps(3);
        // Comparing two booleans checks both directions at once: an ad at openings 6 and 12, and
        // none at 1 to 5 or 7 to 11.
        EXPECT_EQ(Window() == "interstitial", opening % 6 == 0) << "opening " << opening;
        if (opening % 6 == 0) {
            EXPECT_EQ(Platform(w).Get<AdScreen>().Showing().network, "Primary network");
            Tap("Btn_VideoClose");
            Steps(5);
            EXPECT_NE(Window(), "interstitial");
            // Game time has to run at full speed again once the ad is closed, or whatever is timed
            // in the lobby would stay stopped or slowed.
            EXPECT_EQ(w.time().timeScale, 1);
        }
    }
    EXPECT_EQ(Panel().adConut, 0);
}

TEST_F(LobbyScreen, TheLobbyAsksForTheBannerOnlyWithTheArmoryClosed) {
    // The test puts an object of its own in the panel's armory slot, so it can open and close the
    // armory by hand. A new object starts out active, which the panel takes as open.
    GameObject& armory = w.CreateObject("Armory");
    Panel().ArmoryObj.Reset(&armory);
    LogCapture logs;
    Panel().MainUiOn(true);
    EXPECT_EQ(logs.Count("BannerLoad"), 0u) << "the armory is still open";
    armory.SetActive(false);
    Panel().MainUiOn(true);
    // The capture has run since before the first MainUiOn, so a total of 1 means that the call
    // with the armory closed made the one request.
    EXPECT_EQ(logs.Count("BannerLoad"), 1u);
}

TEST_F(LobbyScreen, StartWithABestStageOfTwelveBeginsAtStageOneWithNothingWon) {
    ud->best_stage(12);
    // A score left from an earlier run. Starting from the lobby has to clear it, unlike the result
    // window's replay, which keeps the score counting.
    ud->total_score = 900;
    Tap("Btn_Go");
    EXPECT_EQ(Window(), "ingame");
    EXPECT_EQ(ud->stage, 1);
    EXPECT_EQ(igm->getgold, 0);
    EXPECT_EQ(ud->total_score, 0);
    // The best stage belongs to the profile, not to the run: it survives the start but does not
    // decide the stage the run begins at.
    EXPECT_EQ(ud->best_stage(), 12);
    EXPECT_TRUE(Shown("Target"));
    EXPECT_TRUE(Gun()->activeInHierarchy());
    EXPECT_FALSE(Shown("MainGun"));
    EXPECT_TRUE(Playing(Sound().IngameBGSource));
    EXPECT_FALSE(Playing(Sound().MainBGSoundOn));
}

TEST_F(LobbyScreen, WithoutAVideoTheVideoButtonShowsTheNoVideoWindowAndPaysNothing) {
    // Read before the tap, so the check compares against whatever gold the profile began with.
    const int gold = ud->gold();
    Tap("Btn_AdView");
    EXPECT_EQ(Window(), "noad");
    EXPECT_EQ(ud->gold(), gold);
    EXPECT_FALSE(Clickable("Btn_Go")) << "the window is in front";
    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
}

TEST_F(LobbyScreen, AWatchedVideoPaysItsGoldAndShowsTheRewardPopup) {
    const int gold = ud->gold();
    // Called directly in place of a finished video, because this fixture connects no network that
    // could play one.
    MainUI::I(w)->Reward();
    Steps(1);
    EXPECT_EQ(ud->gold(), gold + dm->AdRewardGold);
    EXPECT_EQ(Window(), "reward");
    EXPECT_EQ(MainUI::I(w)->text_RewardWinGold->text, FormatN0(dm->AdRewardGold));
    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
}

TEST_F(LobbyScreen, OptionsMoveTheCameraAndTheirCloseButtonBringsTheLobbyBack) {
    Tap("Btn_Option");
    EXPECT_EQ(Window(), "options");
    EXPECT_FALSE(Shown("MainUI"));
    // The check is on the animator's state name and not on the camera's position, so it holds
    // however far the move has got.
    EXPECT_EQ(Obj("CameraRig/Camera")->GetComponent<Animator>()->CurrentState(), "Camera_OptionOn");
    EXPECT_FALSE(Shown("OptionWin/Panel/btn_BGMRow/btn_BGM")) << "the separate music switch is never offered";
    Steps(1);
    EXPECT_FALSE(Shown("OptionWin/Panel/btn_Install")) << "nothing offers an installation here (InstallScreen)";
    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
    EXPECT_EQ(Obj("CameraRig/Camera")->GetComponent<Animator>()->CurrentState(), "Camera_OptionOff");
}

// The options' INSTALL shows only while the platform offers an installation: never where nothing
// stands behind the offer (the desktop: OptionsMoveTheCamera... above), at once when an offer arrives with the window open, and a
// tap hands the player the platform's question, which uses the offer up.
class StubInstallOffer : public InstallOffer {
public:
    bool Offered() const override { return offered; }
    // Counts the question and withdraws the offer in one step. The count lets a test tell an offer
    // used up by a tap from one withdrawn by other means.
    void Prompt() override {
        ++prompts;
        offered = false;
    }
    bool offered = false;
    int prompts = 0;
};
class InstallScreen : public LobbyScreen {
public:
    // Registered under the interface type, which is how the game looks the service up. The
    // platform owns the stub; the plain pointer lets a test change the offer and is good for as
    // long as the world keeps the service.
    void Configure() override { offer = &Platform(w).Register<InstallOffer>(std::make_unique<StubInstallOffer>()); }
    StubInstallOffer* offer = nullptr;
};

TEST_F(InstallScreen, InstallShowsWhileOfferedAndATapAsksThePlatformOnce) {
    Tap("Btn_Option");
    Steps(2);
    EXPECT_FALSE(Shown("OptionWin/Panel/btn_Install")) << "not offered (yet)";
    offer->offered = true;
    // The open window keeps looking at the offer, so one frame is enough for the button to follow
    // the flag, here and when the offer is withdrawn below.
    Steps(1);
    EXPECT_TRUE(Clickable("btn_Install")) << "the offer arrived with the window open";
    Tap("btn_Install");
    EXPECT_EQ(offer->prompts, 1);
    Steps(1);
    EXPECT_FALSE(Shown("OptionWin/Panel/btn_Install")) << "the question used the offer up";
    Tap("Btn_Close");
    offer->offered = true;
    Tap("Btn_Option");
    EXPECT_TRUE(Shown("OptionWin/Panel/btn_Install")) << "offered again when the window opens";
    offer->offered = false;  // installed from the browser's own menu
    Steps(1);
    EXPECT_FALSE(Shown("OptionWin/Panel/btn_Install"));
    // Still the one question from the first tap: an offer that goes away by itself hides the
    // button without asking.
    EXPECT_EQ(offer->prompts, 1);
}

// Down at 0 and up at 5 change nothing and write nothing; the gauge shows controlSpeed segments.
struct SensitivityCase {
    const char* name;
    float start;
    const char* button;
    float after;
};
class SensitivityGauge : public LobbyScreen, public ::testing::WithParamInterface<SensitivityCase> {};

TEST_P(SensitivityGauge, StepsWithinZeroToFive) {
    const SensitivityCase& c = GetParam();
    ud->controlSpeed(c.start);
    // Setting the start value may itself write the key, so it is deleted here; if HasKey is true
    // below, the tap did the writing.
    w.prefs().DeleteKey("controlSpeed");
    Tap("Btn_Option");
    Tap(c.button);
    EXPECT_FLOAT_EQ(ud->controlSpeed(), c.after);
    // The key must exist exactly when the value moved: up from 0 to 1 writes it, while down at 0
    // leaves it absent.
    EXPECT_EQ(w.prefs().HasKey("controlSpeed"), c.after != c.start);
    OptionWin* win = w.FindObjectOfType<OptionWin>();
    // Segment i is lit while i is below the value. At 4, segments 0 to 3 are on and 4 is off; at 0
    // none is on, and at 5 all five are.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(win->SensitivityGauge[static_cast<size_t>(i)]->activeSelf(), static_cast<float>(i) < c.after) << i;
}
INSTANTIATE_TEST_SUITE_P(
    Ends, SensitivityGauge,
    ::testing::Values(SensitivityCase{"DownAtZero", 0, "Btn_SensitivityDown", 0},
                      SensitivityCase{"UpAtFive", 5, "Btn_SensitivityUp", 5},
                      SensitivityCase{"UpFromZero", 0, "Btn_SensitivityUp", 1},
                      SensitivityCase{"DownFromFive", 5, "Btn_SensitivityDown", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LobbyScreen, TheSoundSwitchWritesBothKeysAndStopsOrStartsTheLobbyMusic) {
    Tap("Btn_Option");
    Animator* indicator = w.FindObjectOfType<OptionWin>()->ani_Eff.Get();
    EXPECT_TRUE(indicator->enabled());
    Tap("btn_Eff");
    // The switch is stored as the words "True" and "False", not as numbers, and the one tap on the
    // effects button has to write the music key as well.
    EXPECT_EQ(w.prefs().GetString("sound_eff"), "False");
    EXPECT_EQ(w.prefs().GetString("sound_bgm"), "False");
    EXPECT_FALSE(Sound().sound_eff);
    EXPECT_FALSE(Sound().sound_bgm);
    EXPECT_FALSE(Playing(Sound().MainBGSoundOn));
    EXPECT_FALSE(indicator->enabled());
    // The switched-on label and knob go with it, so the switch reads "OFF".
    for (Transform* child : indicator->transform().Children()) EXPECT_FALSE(child->gameObject().activeSelf());
    // The second tap has to undo the whole first one: both keys, the music, the indicator and its
    // children.
    Tap("btn_Eff");
    EXPECT_EQ(w.prefs().GetString("sound_eff"), "True");
    EXPECT_EQ(w.prefs().GetString("sound_bgm"), "True");
    EXPECT_TRUE(Playing(Sound().MainBGSoundOn));
    EXPECT_TRUE(indicator->enabled());
    for (Transform* child : indicator->transform().Children()) EXPECT_TRUE(child->gameObject().activeSelf());
}

// The ad button clears a pending alarm (1 becomes 2); otherwise it leaves the value alone.
struct AlarmCase {
    const char* name;
    int stored;
    int after;
};
class Alarm : public LobbyWithAds, public ::testing::WithParamInterface<AlarmCase> {
public:
    void Configure() override {
        LobbyWithAds::Configure();
        // Stored before the lobby opens, because the badge takes its first state from this value.
        // The base Configure runs first so that the networks are there too.
        w.prefs().SetInt("viewLumat", GetParam().stored);
    }
};

TEST_P(Alarm, TheAdButtonClearsAPendingAlarm) {
    const AlarmCase& c = GetParam();
    // Of the three values just 1 lights the badge; 0 (nothing earned yet) and 2 (already seen)
    // both leave it dark.
    EXPECT_EQ(Shown("MainUI/LeftButtons/Btn_Option/Alarm"), c.stored == 1) << "the badges follow the stored value";
    Tap("Btn_Option");
    LogCapture logs;
    Tap("btn_ADSet");
    EXPECT_EQ(w.prefs().GetInt("viewLumat"), c.after);
    // The flags themselves are read, since the lobby with the first badge is hidden while the
    // options are open and would make it look put out in any case.
    EXPECT_FALSE(Panel().g_AD_Alarm01->activeSelf());
    EXPECT_FALSE(Panel().g_AD_Alarm02->activeSelf());
    Steps(1);
    EXPECT_EQ(Window(), "offers") << "the house network's point window opens either way";
    EXPECT_EQ(DumpState(w)["window"], "offers");
    // One back closes one window: the offers go and the options they were opened from remain.
    Back();
    EXPECT_EQ(Window(), "options");
}
INSTANTIATE_TEST_SUITE_P(Values, Alarm,
                         ::testing::Values(AlarmCase{"None", 0, 0}, AlarmCase{"Pending", 1, 2}, AlarmCase{"Seen", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The badges' life: another network's video leaves them off; the first house video's reward lights
// them, and they come back at the next launch; FREE REWARDS shows the house network's offers and
// puts them out for good, at that launch and the next.
TEST_F(LobbyWithAds, TheBadgesLightOnTheFirstHouseRewardAndFreeRewardsPutsThemOutForGood) {
    Steps(5);  // the networks load
    AdControll& ads = *AdControll::I(w);
    auto watch = [&](int adIndex, const char* network) {
        // Set before the tap, the index decides whose video plays: 1 gives the primary network's
        // and 0 the house network's.
        ads.adIndex = adIndex;
        Tap("Btn_AdView");
        Steps(3);
        ASSERT_EQ(Window(), "video");
        EXPECT_EQ(Platform(w).Get<AdScreen>().Showing().network, network);
        Tap("Btn_VideoClose");
        Steps(5);
        ASSERT_EQ(Window(), "reward");
        Tap("Btn_Close");
        Steps(5);  // the networks load again
    };
    // The primary network has to go first. Once the house video has stored a 1, it could no longer
    // be seen that the other network's reward leaves the value alone.
    watch(1, "Primary network");
    EXPECT_EQ(w.prefs().GetInt("viewLumat", 0), 0) << "only the house network's reward counts";
    EXPECT_FALSE(Shown("MainUI/LeftButtons/Btn_Option/Alarm"));
    watch(0, "House ad");
    EXPECT_EQ(w.prefs().GetInt("viewLumat", 0), 1);
    EXPECT_TRUE(Shown("MainUI/LeftButtons/Btn_Option/Alarm"));

    // A launch on the stored value, with the networks.
    auto launch = [&](World& again) {
        BootOptions boot;
        boot.services = false;
        boot.afterSettings = [](World& a) {
            RegisterAdStandIns(a);
            a.SetSetting("adLatencyFrames", "1");
            return std::optional<int>();
        };
        // The value is read from w when the boot runs, not when the lambda is written, so w acts
        // as the profile's store between launches and a change made to it reaches the next one.
        boot.afterStore = [&](World& a) {
            a.prefs().SetInt("viewLumat", w.prefs().GetInt("viewLumat", 0));
            return std::optional<int>();
        };
        ASSERT_EQ(Boot(again, boot, std::cerr), boot_status::kOk);
    };
    World second(8);
    launch(second);
    HeadlessRunner run2(second);
    // The fixture's Tap and Window act on w, so the second world needs a runner and a driver of
    // its own.
    SceneDriver drive2(second, run2);
    // The house network needs these frames to load its offers; without offers the options window
    // does not show the button tapped below.
    for (int i = 0; i < 5; ++i) run2.Step();
    UIGamePanel& panel2 = *UIGamePanel::instance(second);
    // Checked through the hierarchy, so the badge must really be visible in the lobby and not just
    // have its flag set.
    EXPECT_TRUE(panel2.g_AD_Alarm01->activeInHierarchy()) << "the badge survives the restart";
    ASSERT_TRUE(drive2.Tap("Btn_Option"));
    EXPECT_TRUE(panel2.g_AD_Alarm02->activeInHierarchy()) << "and points at FREE REWARDS";
    ASSERT_TRUE(drive2.Tap("btn_ADSet"));
    run2.Step();
    EXPECT_EQ(drive2.Window(), "offers");
    // A copy taken while the offers are open. After the window closes the key must be gone from a
    // fresh dump, not left behind as an empty list.
    const nlohmann::json dump = DumpState(second);
    ASSERT_TRUE(dump["offers"].is_array());
    ASSERT_EQ(dump["offers"].size(), 3u) << "the house network's sample offers";
    EXPECT_EQ(dump["offers"][0]["title"], "SAMPLE PUZZLE");
    EXPECT_EQ(dump["offers"][0]["reward"], "+300 points");
    EXPECT_EQ(second.prefs().GetInt("viewLumat", 0), 2);
    EXPECT_FALSE(panel2.g_AD_Alarm01->activeSelf());
    EXPECT_FALSE(panel2.g_AD_Alarm02->activeSelf());
    ASSERT_TRUE(drive2.Tap("Btn_VideoClose")) << "a list of offers closes at once";
    EXPECT_EQ(drive2.Window(), "options");
    EXPECT_FALSE(DumpState(second).contains("offers"));

    // Hands the 2 written by the second launch back to w, from where launch() copies it into the
    // third world.
    w.prefs().SetInt("viewLumat", second.prefs().GetInt("viewLumat", 0));
    World third(9);
    launch(third);
    HeadlessRunner(third).Step();
    EXPECT_FALSE(UIGamePanel::instance(third)->g_AD_Alarm01->activeSelf()) << "seen: not again";
}

// With no offers to show (nothing fills), the options window does not offer FREE REWARDS.
class LobbyWithoutFill : public LobbyScreen {
public:
    void Configure() override {
        RegisterAdStandIns(w);
        w.SetSetting("adLatencyFrames", "1");
        // The networks are connected but have nothing to give, which is a different case from
        // LobbyScreen, where none is connected at all.
        w.SetSetting("adFill", "none");
    }
};

TEST_F(LobbyWithoutFill, FreeRewardsIsNotOfferedWhenTheHouseNetworkHasNoOffers) {
    // Waits past the one frame of latency, so the button is missing because there are no offers
    // and not because they are still loading.
    Steps(5);
    Tap("Btn_Option");
    EXPECT_EQ(Window(), "options");
    EXPECT_FALSE(Clickable("btn_ADSet"));
    EXPECT_FALSE(Shown("OptionWin/Panel/btn_ADSet"));
}

// The no-video window tells a video on its way from none to be had.
struct NoVideoCase {
    const char* name;
    const char* fill;
    int framesBefore;  // after the start, before the tap
    const char* title;
};
class NoVideo : public LobbyScreen, public ::testing::WithParamInterface<NoVideoCase> {
public:
    void Configure() override {
        RegisterAdStandIns(w);
        // At 30 frames of latency a tap after 2 frames finds the video still on its way, while a
        // tap after 90 comes well after the networks have answered that they have none.
        w.SetSetting("adLatencyFrames", "30");
        w.SetSetting("adFill", GetParam().fill);
    }
};

TEST_P(NoVideo, SaysWhetherAVideoIsStillLoading) {
    const NoVideoCase& c = GetParam();
    Steps(c.framesBefore);
    // Both cases need this: with a video ready, the tap would play it and the no-video window
    // would not open.
    ASSERT_FALSE(AdControll::I(w)->IsRewardBasedVide());
    Tap("Btn_AdView");
    EXPECT_EQ(Window(), "noad");
    EXPECT_EQ(Obj("NotADWin/Panel/Title")->GetComponent<Text>()->text, c.title);
    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
}
INSTANTIATE_TEST_SUITE_P(Cases, NoVideo,
                         ::testing::Values(NoVideoCase{"FillingButNotYetLoaded", "all", 2, "VIDEO LOADING"},
                                           NoVideoCase{"NothingFills", "none", 90, "NO VIDEO"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LobbyScreen, TheGuideBlocksAimingAndAlwaysOpensOnItsFirstPage) {
    Tap("Btn_Guide");
    EXPECT_EQ(Window(), "guide");
    EXPECT_TRUE(igm->onUI);
    EXPECT_TRUE(Shown("GuideWin/Panel/Page1"));
    Tap("Btn_Next");
    EXPECT_FALSE(Shown("GuideWin/Panel/Page1"));
    EXPECT_TRUE(Shown("GuideWin/Panel/Page2"));
    // Closed while on page 2, so that page 1 at the next opening proves a reset. Closed on page 1,
    // the guide would pass without one.
    Tap("CloseBtn");
    EXPECT_FALSE(igm->onUI);
    EXPECT_EQ(Window(), "lobby");
    Tap("Btn_Guide");
    EXPECT_TRUE(Shown("GuideWin/Panel/Page1")) << "reopened on page 1";
    EXPECT_FALSE(Shown("GuideWin/Panel/Page2"));
}

TEST_F(LobbyScreen, TheBackKeyClosesTheWindowInFront) {
    // Four different windows have to answer the same key: the options, the guide, the no-video
    // window (no network is connected here) and the tutorial. One back must be enough for each.
    for (const char* opener : {"Btn_Option", "Btn_Guide", "Btn_AdView", "Btn_Tutorial"}) {
        SCOPED_TRACE(opener);
        Tap(opener);
        EXPECT_NE(Window(), "lobby");
        Back();
        EXPECT_EQ(Window(), "lobby");
        EXPECT_TRUE(Shown("MainUI"));
    }
    // In the lobby the back key would leave the app: the game asks first, and a second back (or
    // STAY) keeps playing.
    Back();
    EXPECT_EQ(Window(), "leave");
    EXPECT_TRUE(Clickable("Btn_Leave"));
    EXPECT_FALSE(Clickable("Btn_Go")) << "the question covers the lobby";
    Back();
    EXPECT_EQ(Window(), "lobby");
    Back();
    Tap("Btn_Close");
    Steps(1);
    EXPECT_EQ(Window(), "lobby");
    // Checked after both ways of staying, the second back and Btn_Close, so neither may have asked
    // to quit.
    EXPECT_FALSE(w.QuitRequested());
    Back();
    Tap("Btn_Leave");
    Steps(1);
    // Quitting is a request noted on the world, so the test goes on running and can read it.
    EXPECT_TRUE(w.QuitRequested()) << "LEAVE ends the game";
}

// The screen is kept on during a run only: asked at the start, let go in the pause window and back
// in the lobby, asked again on resuming.
class KeptAwake : public KeepAwake {
public:
    // The platform owns this object, so it writes to the fixture's list, which the test can read
    // without looking the service up.
    explicit KeptAwake(std::vector<bool>& asks) : asks_(asks) {}
    // Repeated calls are recorded too. The exact lists in the test therefore also prove that the
    // game asks when the state changes and not once a frame.
    void SetAwake(bool awake) override { asks_.push_back(awake); }

private:
    std::vector<bool>& asks_;
};
class AwakeScreen : public LobbyScreen {
public:
    void Configure() override { Platform(w).Register<KeepAwake>(std::make_unique<KeptAwake>(asks)); }
    std::vector<bool> asks;
};

TEST_F(AwakeScreen, TheScreenIsKeptOnInARunAndLetGoInTheMenus) {
    Steps(5);
    EXPECT_TRUE(asks.empty()) << "the lobby never asks";
    Tap("Btn_Go");
    Steps(2);
    EXPECT_EQ(asks, (std::vector<bool>{true}));
    WaitForInput();
    Tap("btn_Pause");
    Steps(2);
    EXPECT_EQ(asks, (std::vector<bool>{true, false}));
    Tap("Btn_Resume");
    Steps(2);
    EXPECT_EQ(asks, (std::vector<bool>{true, false, true}));
    Tap("btn_Pause");
    Steps(2);
    Tap("Btn_Home");
    Steps(30);
    EXPECT_EQ(Window(), "lobby");
    // The last false comes from the second pause; going home from there adds no further call, as
    // the screen has already been let go.
    EXPECT_EQ(asks, (std::vector<bool>{true, false, true, false}));
}

// A newer build that arrives in the middle of a run: no chip in the run, its pause or its result;
// the lobby shows it (not while a window is over the lobby), and a tap restarts into the build.
class PageUpdates : public Updates {
public:
    bool Ready() const override { return ready; }
    // Counts the restart in place of doing one, so the test can go on and check that a single tap
    // asked for it once.
    void Restart() override { ++restarts; }
    bool ready = false;
    int restarts = 0;
};
class UpdateScreen : public LobbyScreen {
public:
    void Configure() override { updates = &Platform(w).Register<Updates>(std::make_unique<PageUpdates>()); }
    PageUpdates* updates = nullptr;
    // Asks for both: the button must take a tap, and it must be the one that sits in the update
    // chip.
    bool ChipOffered() { return Clickable("Btn_Update") && Shown("UpdateChip/Btn_Update"); }
};

TEST_F(UpdateScreen, TheChipWaitsForTheLobbyAndRestartsIntoTheNewBuild) {
    Steps(2);
    EXPECT_FALSE(Shown("UpdateChip/Btn_Update")) << "no build waits";
    EXPECT_EQ(DumpState(w)["updateReady"], false);
    Tap("Btn_Go");
    Steps(2);
    // The flag stays true from here to the end, so wherever the chip is hidden below, the window
    // in front is the reason and not a missing build.
    updates->ready = true;
    Steps(2);
    EXPECT_EQ(Window(), "ingame");
    EXPECT_FALSE(Shown("UpdateChip/Btn_Update")) << "nothing shows in a run";
    WaitForInput();
    Tap("btn_Pause");
    Steps(2);
    EXPECT_EQ(Window(), "pause");
    EXPECT_FALSE(Shown("UpdateChip/Btn_Update")) << "nor over its pause window";
    Tap("Btn_Resume");
    Steps(2);
    SpendEveryBullet();
    // Longer than the two seconds that pass between the last bullet and the result window.
    StepSeconds(2.6f);
    EXPECT_EQ(Window(), "result");
    EXPECT_FALSE(Shown("UpdateChip/Btn_Update")) << "nor over its result";
    Tap("btn_AdClose");
    // Declining the continue turns the window to its result face, and this gives that face time to
    // open before its home button is tapped.
    StepSeconds(0.6f);
    Tap("btn_Home");
    StepSeconds(0.6f);
    ASSERT_EQ(Window(), "lobby");
    EXPECT_TRUE(ChipOffered()) << "back in the lobby the restart is offered";
    EXPECT_EQ(DumpState(w)["updateReady"], true);
    Tap("Btn_Option");
    Steps(2);
    EXPECT_FALSE(Shown("UpdateChip/Btn_Update")) << "a window over the lobby hides it";
    Tap("Btn_Close");
    Steps(2);
    EXPECT_TRUE(ChipOffered());
    // The chip has been offered twice by now, and offering it must not restart anything by itself.
    EXPECT_EQ(updates->restarts, 0);
    Tap("Btn_Update");
    Steps(1);
    EXPECT_EQ(updates->restarts, 1) << "the tap restarts";
}

TEST_F(LobbyScreen, WithoutAnUpdateServiceNoChipShows) {
    Steps(5);
    EXPECT_FALSE(Shown("UpdateChip/Btn_Update")) << "the desktop never has an update waiting";
    // The dump keeps the key with no service registered, and reads it as false.
    EXPECT_EQ(DumpState(w)["updateReady"], false);
}

TEST_F(LobbyScreen, TheOtherGamesButtonHandsTheAddressToTheBrowser) {
    LogCapture logs;
    Tap("Btn_MoreGames");
    // The expected address is read from the setting, so the test still holds when the setting
    // changes.
    EXPECT_EQ(logs.Count(w.Setting("otherGamesUrl")), 1u) << "headless, the address is logged";
}

// The leaderboard with the stand-in service; before any run the score is 0, signed in or not.
struct BoardCase {
    const char* name;
    bool signedIn;
    bool allBoards;
};
class BoardScreen : public LobbyScreen, public ::testing::WithParamInterface<BoardCase> {
public:
    void Configure() override {
        RegisterStandIns(w);
        w.SetSetting("leaderboardId", "HF_LB_TOTAL_DAMAGE");
    }
    // The cast is unchecked: it relies on Configure having registered the simulated service as
    // this world's Leaderboard.
    LeaderboardStandIn& Service() { return static_cast<LeaderboardStandIn&>(Platform(w).Get<Leaderboard>()); }
    // Sign-in, report and screen each answer a few frames after they are asked.
    void Settle() { Steps(20); }
};

TEST_P(BoardScreen, BeforeAnyRunReportsZero) {
    // What the button opens depends on the state before the tap: a player already signed in gets
    // the list of boards, one who is signed out gets the single board.
    if (GetParam().signedIn) {
        Service().SignIn(nullptr);
        Settle();
        ASSERT_TRUE(Service().IsSignedIn());
    }
    LogCapture logs;
    Tap("Btn_Rank");
    Settle();
    const std::string board = w.Setting("leaderboardId");
    EXPECT_EQ(Service().Score(board), 0);
    EXPECT_EQ(logs.Count("Successfully reported achievement progress"), 1u);
    EXPECT_EQ(Service().Showing(), GetParam().allBoards ? LeaderboardStandIn::Screen::AllBoards
                                                        : LeaderboardStandIn::Screen::OneBoard);
    EXPECT_EQ(Window(), "leaderboard");
    auto* win = w.FindObjectOfType<LeaderboardWin>();
    EXPECT_EQ(win->text_Title->text, GetParam().allBoards ? "LEADERBOARDS" : "TOTAL DAMAGE");
    EXPECT_EQ(win->g_PlayerRow->activeSelf(), !GetParam().allBoards) << "one board shows the player's row";
    Tap("Btn_Close");
    // Closing the window has to tell the service as well, or it would go on reporting a board as
    // showing.
    EXPECT_EQ(Service().Showing(), LeaderboardStandIn::Screen::None);
    EXPECT_EQ(Window(), "lobby");
}
INSTANTIATE_TEST_SUITE_P(SignIn, BoardScreen,
                         ::testing::Values(BoardCase{"SignedOut", false, false}, BoardCase{"SignedIn", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain test on a parameterised fixture: it runs once and has no parameter, so neither it nor
// the fixture code it uses may call GetParam().
TEST_F(BoardScreen, AFailedReportOnlyLogs) {
    LeaderboardStandIn::Simulation sim;
    sim.reportSucceeds = false;
    Service().SetSimulation(sim);
    LogCapture logs;
    Tap("Btn_Rank");
    Settle();
    EXPECT_EQ(logs.Count("Failed to report achievement"), 1u);
    // The board opens after a report that succeeded, so a failed one leaves the player in the
    // lobby.
    EXPECT_EQ(Window(), "lobby");
}

// A run's damage reaches the board when the run ends: the result window reports it, so a player
// who goes HOME and never opens RANKING is on the board all the same; the result says the damage.
TEST_F(BoardScreen, ARunsDamageIsOnTheBoardAfterHomeWithoutOpeningRanking) {
    const std::string board = w.Setting("leaderboardId");
    // The service answers -1 for a board that has no score, which keeps "never reported" apart
    // from a reported 0.
    ASSERT_EQ(Service().Score(board), -1) << "nothing reported yet";
    LogCapture logs;
    Tap("Btn_Go");
    StepSeconds(0.6f);
    SpendEveryBullet();
    StepSeconds(2.6f);
    ResultWin* result = igm->mResultWin.Get();
    ASSERT_TRUE(result->gameObject().activeSelf());
    const int damage = ud->total_score;
    // With a damage of 0 the later checks could not tell a run's report from the zero reported
    // before any run.
    ASSERT_GT(damage, 0) << "the shots hit";
    EXPECT_EQ(result->text_Damage->text, FormatN0(damage));
    EXPECT_EQ(result->text_DamageLabel->text, "NEW BEST!") << "the first run sets the best";
    Tap("btn_AdClose");
    StepSeconds(0.6f);
    Tap("btn_Home");
    Settle();
    EXPECT_EQ(Window(), "lobby");
    EXPECT_EQ(Service().Score(board), damage);
    EXPECT_EQ(Service().Showing(), LeaderboardStandIn::Screen::None) << "no board was opened";
    // Exactly one report for the run: neither the decline nor the way home may send the damage
    // again.
    EXPECT_EQ(logs.Count("board: the run's damage " + std::to_string(damage) + " reported"), 1u);
}

// The one board: the top rows, the player's among them in the player's colour; below them, a
// divider and the player's row with the rows around it, the top then two rows shorter. The
// stand-in's rivals are named as the samples they are.
TEST_F(BoardScreen, ThePlayerBelowTheTopRowsSeesTheRowsAroundTheirOwn) {
    struct Case {
        int64_t score;
        int rank;
        std::vector<std::string> topRanks;    // the top rows shown
        std::vector<std::string> blockRanks;  // Above, Row, Below ("" hidden); empty: no block
    } cases[] = {
        {1000, 5, {"1", "2", "3", "4", "5"}, {}},
        {500, 6, {"1", "2", "3"}, {"5", "6", "7"}},
        {50, 7, {"1", "2", "3"}, {"6", "7", ""}},
    };
    auto* win = w.FindObjectOfType<LeaderboardWin>(true);
    ASSERT_NE(win, nullptr);
    Service().SignIn(nullptr);
    Settle();
    ASSERT_TRUE(Service().IsSignedIn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // A table for each case, so that the 1000 of the first cannot count in the ranks expected
        // for the 500 and 50 that follow.
        Service().UseScoreTable(ScoreTable::Open(""));
        Service().ReportScore(c.score, w.Setting("leaderboardId"), nullptr);
        Settle();
        Service().ShowLeaderboard(w.Setting("leaderboardId"));
        Settle();
        ASSERT_EQ(Window(), "leaderboard");
        std::vector<std::string> top;
        for (const Ref<GameObject>& r : win->g_Rows) {
            // Hidden rows are left out, so comparing the lists also checks how many rows show:
            // five when the player is among them at rank 5, three when the player is at rank 6 or
            // 7.
            if (!r->activeSelf()) continue;
            top.push_back(r->transform().Find("Rank")->GetComponent<Text>()->text);
            const std::string name = r->transform().Find("Name")->GetComponent<Text>()->text;
            EXPECT_TRUE(name == "YOU" || name.rfind("SAMPLE ", 0) == 0) << name;
        }
        EXPECT_EQ(top, c.topRanks);
        EXPECT_EQ(win->g_PlayerRow->activeSelf(), !c.blockRanks.empty());
        if (!c.blockRanks.empty()) {
            std::vector<std::string> block;
            for (const char* name : {"Above", "Row", "Below"}) {
                Transform* row = win->g_PlayerRow->transform().Find(name);
                // A hidden row is noted as an empty string, so the list keeps its three places. At
                // rank 7 nobody is below the player and the block reads 6, 7 and empty.
                block.push_back(row->gameObject().activeSelf() ? row->Find("Rank")->GetComponent<Text>()->text : "");
            }
            EXPECT_EQ(block, c.blockRanks);
            EXPECT_EQ(win->g_PlayerRow->transform().Find("Row/Name")->GetComponent<Text>()->text, "YOU");
        }
        // Closed and settled before the next case, so the window has to open and fill its rows
        // again for the new score.
        win->Close();
        Settle();
    }
}

// ---------------------------------------------------------------- during play

class PlayScreen : public IngameScene {
public:
    // Presses and releases on the pause button with fingers; `other` keeps a second finger down.
    void FingerTapOnPause(bool other) {
        // The point 1832, 998 on the 1920 by 1080 screen has to lie on the pause button, so it
        // must move if the button does.
        const float x = 1920 - 36 - 52, y = 1080 - 30 - 52;
        // Queues raw events with a pointer id, because the fixture's Tap plays the mouse and
        // cannot hold a second finger.
        auto touch = [&](InputEvent::Type t, int id, float px, float py) {
            InputEvent e;
            e.type = t;
            e.pointer = id;
            e.x = px;
            e.y = py;
            w.QueueInput(e);
        };
        // The other finger goes down a frame before the tap and comes up after it, so two touches
        // are held for the whole press on the button.
        if (other) {
            touch(InputEvent::Type::PointerDown, 2, 300, 300);
            runner.Step();
        }
        touch(InputEvent::Type::PointerDown, 1, x, y);
        runner.Step();
        touch(InputEvent::Type::PointerUp, 1, x, y);
        runner.Step();
        if (other) {
            touch(InputEvent::Type::PointerUp, 2, 300, 300);
            runner.Step();
        }
    }
};

TEST_F(PlayScreen, ThePauseButtonWithOneFingerOrTheMousePausesAndTwoFingersDoNothing) {
    WaitForInput();
    FingerTapOnPause(/*other=*/true);
    EXPECT_EQ(Window(), "ingame") << "two touches: nothing happens";
    igm->onUI = false;  // what the press set, as the resume would clear it

    FingerTapOnPause(/*other=*/false);
    EXPECT_EQ(Window(), "pause");
    Tap("Btn_Resume");
    EXPECT_EQ(Window(), "ingame");

    Tap("btn_Pause");  // the mouse
    EXPECT_EQ(Window(), "pause");
    EXPECT_FALSE(SoundManager::soundManager(w)->IngameBGSource->isPlaying());
    Key(hf::Key::Escape);  // the back key resumes
    EXPECT_EQ(Window(), "ingame");
    EXPECT_FALSE(igm->onUI);
    EXPECT_TRUE(SoundManager::soundManager(w)->IngameBGSource->isPlaying());
    Key(hf::Key::Escape);  // and pauses again
    EXPECT_EQ(Window(), "pause");
}

TEST_F(PlayScreen, PauseHomeEndsTheRunAsTheResultsHomeDoesAndKeepsItsGold) {
    WaitForInput();
    // With one hit point left a single shot clears the stage, whatever the gun's damage.
    igm->hp = 1;  // stage 1 falls: the run has won gold
    Shoot();
    StepSeconds(2.6f);
    ASSERT_EQ(ud->stage, 2);
    const int gold = ud->gold();
    WaitForInput();
    Tap("btn_Pause");
    ASSERT_EQ(Window(), "pause");
    Tap("Btn_Home");
    Steps(2);
    EXPECT_EQ(Window(), "lobby");
    EXPECT_EQ(ud->gold(), gold);
    // The default of -1 cannot match a real amount, so this passes only if the gold was stored and
    // not merely held in memory.
    EXPECT_EQ(w.prefs().GetInt("text_gold", -1), gold);
    EXPECT_FALSE(SoundManager::soundManager(w)->IngameBGSource->isPlaying());
    // A new run starts cleanly from the lobby.
    Tap("Btn_Go");
    WaitForInput();
    EXPECT_EQ(Window(), "ingame");
    EXPECT_EQ(ud->stage, 1);
    // A shot in the new run proves that leaving from the pause window left neither game time
    // stopped nor aiming blocked.
    Shoot();
    EXPECT_EQ(igm->bullet, dm->ArmoryDB[static_cast<size_t>(ud->selArm)].bullet[0] - 1);
}

TEST_F(PlayScreen, APauseRequestInTheTwoSecondsBeforeTheResultIsIgnoredAndTheResultStillOpens) {
    SpendEveryBullet();
    StepSeconds(0.5f);
    EXPECT_FALSE(Clickable("btn_Pause")) << "the pause button ignores presses before the result";
    // The back key is another way to the pause window, so it has to be refused as well as the
    // button.
    Key(hf::Key::Escape);
    EXPECT_EQ(Window(), "ingame");
    // Together with the half second above this makes 2.5 s, past the two seconds before the
    // result.
    StepSeconds(2.0f);
    EXPECT_EQ(Window(), "result");
    EXPECT_TRUE(igm->onUI) << "aiming waits for the window";
}

TEST_F(PlayScreen, DeclinesOneAndTwoNeverRequestAnInterstitial) {
    SpendEveryBullet();
    StepSeconds(2.1f);
    ResultWin* win = igm->mResultWin.Get();
    LogCapture logs;
    Button* decline = win->btn_AdClose.Get();
    decline->onClick.Invoke();
    decline->onClick.Invoke();
    EXPECT_EQ(logs.Count("InterstitialShow False False"), 0u);
    int requested = 0;
    for (int i = 0; i < 600; ++i) {
        const int before = win->autoAdCount;
        decline->onClick.Invoke();
        // A request sets the counter back to 1, and a decline without one adds 1. From 2, a step
        // to 1 is therefore a request and a step to 3 is not.
        if (before >= 2 && win->autoAdCount == 1) ++requested;
    }
    // The first two declines logged nothing, so the total in the log has to equal the requests
    // seen through the counter.
    EXPECT_EQ(logs.Count("InterstitialShow False False"), static_cast<size_t>(requested)) << "each one asked for";
    // Without at least one request the comparison above would hold as 0 against 0 and prove
    // nothing. With roughly three draws in ten, 600 declines leave practically no chance of that.
    EXPECT_GT(requested, 0);
}

TEST_F(PlayScreen, TheBonusOfferVideoWithoutAVideoShowsTheNoVideoWindow) {
    GameObject* bonus = igm->AdViewBounsWin.Get();
    // The offer is opened by hand, and onUI is set with it so that the last check can show that
    // declining clears the block.
    bonus->SetActive(true);
    igm->onUI = true;
    Steps(1);
    Tap("AdBtn");
    EXPECT_EQ(Window(), "noad");
    EXPECT_TRUE(bonus->activeSelf()) << "the offer stays";
    // The no-video window lies over the offer and has to go first, so that the back key that
    // follows reaches the offer.
    Tap("Btn_Close");
    Key(hf::Key::Escape);  // the back key declines the offer
    EXPECT_FALSE(bonus->activeSelf());
    EXPECT_FALSE(igm->onUI);
}

TEST_F(PlayScreen, AKillShowsTheGoldItPaidAndAMissOnTheGroundShowsItsSign) {
    WaitForInput();
    StillAim();
    igm->hp = 1;
    Shoot();
    EXPECT_TRUE(Shown("IngameWin/GoldWon"));
    EXPECT_EQ(Obj("IngameWin/GoldWon/Count")->GetComponent<Text>()->text, "+" + FormatN0(dm->StageDB[0].GetGold));

    StepSeconds(3.0f);
    WaitForInput();
    igm->t_Cam->SetLocalEulerAngles(Vec3(0, 40, 0));  // level, past the stand: the far ground
    Press();
    runner.Step();
    // The view is set a second time because the sway begins in the frame the zoom comes in and has
    // already turned the camera. The release fires, so the direction has to be exact just before
    // it.
    igm->t_Cam->SetLocalEulerAngles(Vec3(0, 40, 0));
    Release();
    EXPECT_TRUE(Shown("IngameWin/Miss"));
}

}  // namespace
}  // namespace hf::testing
