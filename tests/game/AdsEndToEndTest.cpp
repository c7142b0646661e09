// Rewarded videos and interstitials on the real scene with the simulated networks, played by taps:
// each offer (lobby, shop, result, bonus bullet) shows a video over everything, game time stands
// still while it shows, its close button comes after the countdown, and the reward is granted once;
// the back key skips a video unpaid.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Json.h"
#include "engine/core/StateDump.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/Services.h"
#include "game/ads/AdControll.h"
#include "game/ui/AdViewBounsWin.h"
#include "game/ui/ResultWin.h"
#include "game/ui/UIGamePanel.h"
#include "IngameFixture.h"
#include "sdk/StandIns.h"

namespace hf::testing {
namespace {

constexpr float kVideoSeconds = 1;

class WithAds : public IngameScene {
public:
    void Configure() override {
        RegisterAdStandIns(w);
        w.SetSetting("adLatencyFrames", "2");
        w.SetSetting("adVideoSeconds", "1");
    }
    AdScreen& Screen() { return Platform(w).Get<AdScreen>(); }
    void WaitForVideo() {
        for (int i = 0; i < 30 && !AdControll::I(w)->IsRewardBasedVide(); ++i) runner.Step();
        ASSERT_TRUE(AdControll::I(w)->IsRewardBasedVide());
    }
    // Taps the offer, watches the video to its end and closes it; the network's name.
    std::string WatchVideo(const std::string& offer) {
        WaitForVideo();
        Tap(offer);
        Steps(3);
        EXPECT_EQ(Window(), "video");
        EXPECT_EQ(DumpState(w)["window"], "video");
        EXPECT_EQ(w.time().timeScale, 0) << "game time stands still under the video";
        EXPECT_FALSE(Clickable("Btn_VideoClose")) << "not during the countdown";
        const std::string network = Screen().Showing().network;
        StepSeconds(kVideoSeconds + 0.1f);
        EXPECT_TRUE(Clickable("Btn_VideoClose"));
        Tap("Btn_VideoClose");
        Steps(6);
        EXPECT_NE(Window(), "video");
        EXPECT_EQ(w.time().timeScale, 1);
        return network;
    }
    // Opens the lobby's video and closes it early with the back key, back to the lobby.
    void SkipVideoWithBack() {
        WaitForVideo();
        Tap("Btn_AdView");
        Steps(3);
        ASSERT_EQ(Window(), "video");
        Key(hf::Key::Escape);
        Steps(8);
        ASSERT_EQ(Window(), "lobby");
    }
    // Lets a video's or an interstitial's countdown run out and taps its close button.
    void CloseAfterCountdown() {
        StepSeconds(kVideoSeconds + 0.1f);
        Tap("Btn_VideoClose");
        Steps(6);
    }
    void RunOutOfBullets() {
        SpendEveryBullet();
        StepSeconds(2.1f);
        ASSERT_TRUE(igm->mResultWin->gameObject().activeSelf());
    }
};

class LobbyAds : public WithAds {
    bool StartsInPlay() const override { return false; }
};

std::string Face(const ResultWin& win) { return win.GetComponent<Animator>()->CurrentState(); }

TEST_F(LobbyAds, ASkippedVideoIsNotPaidByTheNextAdThatShows) {
    const int gold = ud->gold();
    // Two videos closed early by the back key: neither pays.
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(SkipVideoWithBack());
    // Runs declined until a decline draws the interstitial.
    Tap("Btn_Go");
    bool shown = false;
    for (int run = 0; run < 30 && !shown; ++run) {
        RunOutOfBullets();
        StepSeconds(0.4f);
        Tap("btn_AdClose");
        Steps(4);
        shown = Window() == "interstitial";
        if (!shown) {
            StepSeconds(0.4f);
            Tap("btn_Replay");
        }
    }
    ASSERT_TRUE(shown);
    EXPECT_EQ(Screen().Showing().network, "Offer network") << "the network whose show once paid any reward";
    CloseAfterCountdown();
    EXPECT_EQ(Window(), "result");
    EXPECT_EQ(ud->gold(), gold);
    EXPECT_EQ(w.prefs().GetInt("text_gold", gold), gold);
}

TEST_F(LobbyAds, EachNetworksVideoFromTheLobbyPaysTheAdGoldOnceAndStoresIt) {
    const char* networks[] = {"House ad", "Primary network", "Offer network", "Video network"};
    for (const char* expected : networks) {
        const int gold = ud->gold();
        EXPECT_EQ(WatchVideo("Btn_AdView"), expected);
        StepSeconds(1);
        EXPECT_EQ(ud->gold(), gold + dm->AdRewardGold) << expected;
        EXPECT_EQ(w.prefs().GetInt("text_gold"), gold + dm->AdRewardGold) << expected << ": stored";
        EXPECT_EQ(Window(), "reward");
        Key(hf::Key::Escape);
        Steps(2);
        EXPECT_EQ(Window(), "lobby");
    }
}

TEST_F(LobbyAds, TheBackKeyClosesAVideoEarlyAndNothingIsPaid) {
    const int gold = ud->gold();
    ASSERT_NO_FATAL_FAILURE(SkipVideoWithBack());
    EXPECT_EQ(ud->gold(), gold);
    EXPECT_EQ(w.time().timeScale, 1);
}

TEST_F(LobbyAds, TheShopsVideoPaysTheAdGoldOnce) {
    Tap("Btn_Shop");
    ASSERT_EQ(Window(), "shop");
    StepSeconds(1.1f);  // the shop's click delay
    const int gold = ud->gold();
    WatchVideo("Btn_Item");
    StepSeconds(1);
    EXPECT_EQ(ud->gold(), gold + dm->AdRewardGold);
    EXPECT_EQ(w.prefs().GetInt("text_gold"), gold + dm->AdRewardGold);
    EXPECT_EQ(Window(), "reward");
}

TEST_F(WithAds, TheResultsContinueRefillsTheBulletsAndPlayGoesOnAtTheSameMonster) {
    RunOutOfBullets();
    const float hp = igm->hp;
    const GameObject* monster = MainUI::I(w)->g_monster.Get();
    WatchVideo("btn_AdTry");
    StepSeconds(0.6f);
    EXPECT_FALSE(Shown("ResultWin"));
    EXPECT_EQ(igm->bullet, 2);
    EXPECT_FLOAT_EQ(igm->hp, hp);
    EXPECT_EQ(MainUI::I(w)->g_monster.Get(), monster);
    EXPECT_EQ(ud->stage, 1);
    Press();
    runner.Step();
    EXPECT_TRUE(igm->b_zoom) << "play goes on";
    Release();
}

TEST_F(WithAds, TheContinueOfferTakesNoTapsWhilePlayComesBack) {
    RunOutOfBullets();
    WatchVideo("btn_AdTry");
    // Paid: play resumes half a second after the reward; the offer must not act a second time.
    EXPECT_TRUE(Shown("ResultWin"));
    EXPECT_FALSE(Clickable("btn_AdTry"));
    EXPECT_FALSE(Clickable("btn_AdClose"));
    StepSeconds(0.6f);
    EXPECT_FALSE(Shown("ResultWin"));
    EXPECT_EQ(Window(), "ingame");
}

TEST_F(WithAds, AContinueVideoClosedEarlySpendsTheContinueAndShowsTheResult) {
    RunOutOfBullets();
    WaitForVideo();
    Tap("btn_AdTry");
    Steps(3);
    ASSERT_EQ(Window(), "video");
    Key(hf::Key::Escape);
    Steps(8);
    ResultWin* win = igm->mResultWin.Get();
    EXPECT_EQ(Window(), "result");
    EXPECT_EQ(Face(*win), "Result_ResultOn");
    EXPECT_FALSE(Clickable("btn_AdTry"));
    StepSeconds(0.4f);
    EXPECT_TRUE(Clickable("btn_Replay"));
    EXPECT_EQ(igm->bullet, 0) << "nothing paid";
}

TEST_F(WithAds, AReplayTappedBeforeTheGoldVideosHomeIsNotThrownBackToTheLobby) {
    RunOutOfBullets();
    Tap("btn_AdClose");
    StepSeconds(0.4f);
    const int gold = ud->gold();
    WatchVideo("btn_Ad");
    ASSERT_EQ(ud->gold(), gold + dm->AdRewardGold) << "paid; home is half a second away";
    Tap("btn_Replay");
    StepSeconds(1);
    EXPECT_EQ(Window(), "ingame");
    EXPECT_TRUE(igm->isActiveAndEnabled());
    EXPECT_EQ(ud->stage, 1);
}

TEST_F(WithAds, TheResultsGoldVideoPaysOnce) {
    RunOutOfBullets();
    Tap("btn_AdClose");
    StepSeconds(0.4f);
    const int gold = ud->gold();
    WatchVideo("btn_Ad");
    StepSeconds(1);
    EXPECT_EQ(ud->gold(), gold + dm->AdRewardGold);
    EXPECT_EQ(w.prefs().GetInt("text_gold"), gold + dm->AdRewardGold);
    EXPECT_TRUE(Shown("MainUI"));
}

TEST_F(WithAds, TheBonusBulletsVideoGrantsTheBonusOnce) {
    ud->stage = 5;
    igm->NextStage();
    Steps(2);
    ASSERT_TRUE(Shown("IngameWin/BonusWin"));
    const int bullets = igm->bullet;
    WatchVideo("AdBtn");
    EXPECT_FALSE(Shown("IngameWin/BonusWin"));
    EXPECT_TRUE(igm->g_bullet[6]->activeSelf());
    EXPECT_EQ(igm->bullet, bullets);
    StepSeconds(1);
    EXPECT_TRUE(igm->g_bullet[6]->activeSelf());
}

TEST_F(WithAds, ADeclineThatDrawsTheInterstitialShowsOneOverTheResult) {
    RunOutOfBullets();
    Steps(5);
    ResultWin* win = igm->mResultWin.Get();
    Button* decline = win->btn_AdClose.Get();
    ASSERT_NE(decline, nullptr);
    // The draw comes from the seeded random source: decline until one asks for the interstitial.
    bool asked = false;
    for (int i = 0; i < 200 && !asked; ++i) {
        const int before = win->autoAdCount;
        decline->onClick.Invoke();
        asked = before >= 2 && win->autoAdCount == 1;
    }
    ASSERT_TRUE(asked);
    Steps(3);
    EXPECT_EQ(Window(), "interstitial");
    EXPECT_EQ(DumpState(w)["window"], "interstitial");
    CloseAfterCountdown();
    EXPECT_EQ(Window(), "result");
    EXPECT_EQ(w.time().timeScale, 1);
}

}  // namespace
}  // namespace hf::testing
