// AdControll over the simulated networks: the rotation, the banner choice, the per-frame step with
// its sound, time and reward requests, the primary retries, each network's events, the singleton.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "game/ads/AdControll.h"
#include "game/ads/OfferConnect.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UIGamePanel.h"
#include "sdk/OfferAdsStandIn.h"
#include "sdk/PrimaryAdsStandIn.h"
#include "sdk/VideoAdsStandIn.h"
#include "tests/game/AdsFixture.h"

namespace hf {
namespace {

using testing::AdsWorld;

// Drives the ad controller over four simulated networks in the order house, primary, offer and
// video. Make fetches the controller, WaitReady steps until every ad is loaded, and tests then
// either ask it for ads or hand it a network's event directly. Many events leave requests for
// sound, time and reward that the controller carries out in its next frame step, which is why a
// Step stands between such an event and its check; the video network's finish is the exception and
// runs the reward at once. Derived fixtures change the fill or the latency, and parameterised ones
// run one test body over a table of cases.
class Ads : public AdsWorld {
public:
    AdControll& Make() {
        AdControll* c = AdControll::I(w);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    // Covers both full-screen kinds of all four networks plus the house banner. Tests that expect
    // a certain network need all of this, because the rotation passes over a network that is not
    // ready and the sequence would shift.
    bool AllReady(AdControll& c) {
        return c.client->IsReadyAd(Product::VIDEO) && c.client->IsReadyAd(Product::INTERSTITIAL) &&
               c.client->IsReadyAd(Product::BANNER) && c.b_RewardBasedVideoLoaded && c.b_InterstitialLoaded &&
               c.b_RewardedVideoPlacementLoaded && c.b_InterstitialPlacementLoaded && Platform(w).Get<VideoAds>().IsReady("video") &&
               Platform(w).Get<VideoAds>().IsReady("rewardedVideo");
    }
    AdControll& MakeReady() {
        AdControll& c = Make();
        WaitReady(c);
        return c;
    }
    // Steps at most 60 frames and stops as soon as everything is loaded. ASSERT needs a function
    // returning void and leaves only this helper when it fails, so the calling test records the
    // failure but runs on.
    void WaitReady(AdControll& c) {
        for (int i = 0; i < 60 && !AllReady(c); ++i) Step();
        ASSERT_TRUE(AllReady(c));
    }
    PrimaryAdsStandIn& Primary() { return static_cast<PrimaryAdsStandIn&>(Platform(w).Get<PrimaryAds>()); }
    OfferAdsStandIn& Offer() { return static_cast<OfferAdsStandIn&>(Platform(w).Get<OfferAds>()); }
    // A manager in the scene whose Stop and RePlay say so in the log.
    SoundManager& Sound() { return w.CreateObject("SoundManager").AddComponent<SoundManager>(); }
    // Returns lines.size() when nothing matches, so callers first assert that an index is below
    // the size; only then does comparing two indexes say which line came first.
    static size_t IndexOf(const std::vector<std::string>& lines, const std::string& text) {
        auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
        return it == lines.end() ? lines.size() : static_cast<size_t>(it - lines.begin());
    }
};

// ---- the rotation, over tables of attempts that only say whether their network took it ----

struct RotationCase {
    const char* name;
    bool reward;  // else an interstitial
    // Indexed like the controller's tables: 0 house, 1 primary, 2 offer, 3 video network.
    std::array<bool, 4> ready;
    int start;
    std::vector<int> tried;
    // Where adIndex stands afterwards: one past the network that took the request, wrapping from 3
    // to 0, or the start value again when four attempts find no taker.
    int end;
    bool noAd;
};

class AdsRotation : public Ads, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(AdsRotation, TriesFromAdIndexAndEndsOnePastTheTaker) {
    const RotationCase& rc = GetParam();
    AdControll& c = Make();
    std::vector<int> tried;
    std::array<AdControll::FunFunctionDelegate, 4> table;
    // Each entry records its index and answers from the case. i is captured by value because the
    // loop changes it; the references stay valid since both objects outlive the show call below.
    for (int i = 0; i < 4; ++i) table[i] = [&tried, &rc, i] {
        tried.push_back(i);
        return rc.ready[i];
    };
    (rc.reward ? c.RewardBasedVideoShowFun : c.InterstitialShowFun) = table;
    c.adIndex = rc.start;
    LogCapture cap;
    bool granted = false;
    if (rc.reward) c.RewardBasedVideoShow([&] { granted = true; });
    else c.InterstitialShow();
    EXPECT_EQ(tried, rc.tried);
    EXPECT_EQ(c.adIndex, rc.end);
    EXPECT_EQ(cap.Contains("광고 없음"), rc.noAd);
    EXPECT_EQ(cap.Count("adIndex "), rc.reward ? rc.tried.size() : 0u);
    if (rc.reward) {
        EXPECT_TRUE(cap.Contains("adIndex " + std::to_string(rc.start)));
    }
    Step(3);
    // Taking the request is not the reward: the action waits for a network's event, and these
    // table entries raise none.
    EXPECT_FALSE(granted) << "no network reported a reward";
}

// In the second case the search starts at 1, networks 1 and 2 refuse, 3 takes it and adIndex
// becomes 0. In the third nobody takes it: 2, 3, 0 and 1 are tried and adIndex is back at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdsRotation,
    ::testing::Values(RotationCase{"EveryNetworkReadyHouseTakesIt", true, {true, true, true, true}, 0, {0}, 1, false},
                      RotationCase{"OnlyVideoReadyFromPrimary", true, {false, false, false, true}, 1, {1, 2, 3}, 0, false},
                      RotationCase{"NoNetworkFourAttempts", true, {false, false, false, false}, 2, {2, 3, 0, 1}, 2, true},
                      RotationCase{"InterstitialWrapsToHouse", false, {true, false, false, false}, 3, {3, 0}, 1, false},
                      RotationCase{"InterstitialNoNetwork", false, {false, false, false, false}, 1, {1, 2, 3, 0}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ads, WithEveryNetworkReadyRequestsOfEitherKindGoRoundTheNetworks) {
    AdControll& c = MakeReady();
    int rewards = 0;
    // Both kinds share one adIndex, so each request moves on to the next network whichever kind it
    // is, and the fifth comes back to the house network.
    const struct {
        bool reward;
        const char* network;
    } steps[] = {{true, "House ad"}, {false, "Primary network"}, {true, "Offer network"}, {false, "Video network"}, {true, "House ad"}};
    int expectRewards = 0;
    for (const auto& s : steps) {
        // An ad that was shown has to be loaded again; without this wait a network could be passed
        // over and later rounds would meet the wrong one.
        WaitReady(c);
        if (s.reward) {
            ASSERT_TRUE(c.IsRewardBasedVide());
            c.RewardBasedVideoShow([&] { ++rewards; });
            ++expectRewards;
        } else {
            c.InterstitialShow();
        }
        Step(3);
        EXPECT_EQ(Screen().Showing().network, s.network);
        EXPECT_EQ(w.time().timeScale, 0) << s.network << ": game time frozen while it shows";
        Screen().Close();
        Step(5);
        EXPECT_EQ(Screen().Showing().kind, AdScreen::Kind::None);
        EXPECT_EQ(w.time().timeScale, 1) << s.network;
        EXPECT_EQ(rewards, expectRewards) << s.network;
    }
}

class AdsNoFill : public Ads {
    void Configure() override { w.SetSetting("adFill", "none"); }
};

TEST_F(AdsNoFill, NoNetworkMeansFourAttemptsTheNoAdLineAndNothingGranted) {
    AdControll& c = Make();
    // Gives the refusals time to arrive, so the flags are false because of an answer and not
    // because none has come yet.
    Step(20);
    EXPECT_FALSE(c.IsRewardBasedVide());
    LogCapture cap;
    bool granted = false;
    c.RewardBasedVideoShow([&] { granted = true; });
    EXPECT_EQ(cap.Count("adIndex "), 4u);
    EXPECT_TRUE(cap.Contains("광고 없음"));
    EXPECT_EQ(c.adIndex, 0);
    Step(20);
    EXPECT_FALSE(granted);
    EXPECT_FALSE(static_cast<bool>(c.RewardBasedVideoAdAction)) << "no video took it: nothing is left to pay later";
}

// ---- rewards ----

TEST_F(Ads, TwoRewardEventsForOneRequestRunTheActionOnce) {
    AdControll& c = MakeReady();
    const struct {
        const char* name;
        std::function<void(AdControll&)> reward;
    } sources[] = {
        {"house", [](AdControll& a) { a.OnReward(2, "gold", 1); }},
        {"primary", [](AdControll& a) { a.HandleOnAdRewarded(*a.mRewardBasedVideoAd); }},
        {"offer", [](AdControll& a) { a.HandlePlacementEvent({OfferAds::Event::ContentShow, a.mRewardedVideoPlacement.get()}); }},
    };
    for (const auto& s : sources) {
        // Stubs that accept at once: the action is kept only if some network takes the request,
        // and no screen or event of a real show disturbs the count.
        c.RewardBasedVideoShowFun = {[] { return true; }, [] { return true; }, [] { return true; }, [] { return true; }};
        int runs = 0;
        c.RewardBasedVideoShow([&] { ++runs; });
        // Both events come before the step. They only set a flag, so the step finds one request to
        // pay, runs the action and clears it; a third event afterwards has nothing to run.
        s.reward(c);
        s.reward(c);
        Step();
        EXPECT_EQ(runs, 1) << s.name;
        s.reward(c);
        Step();
        EXPECT_EQ(runs, 1) << s.name << ": a later event finds no action";
        c.OnAdEnd();
        Step();
    }
}

TEST_F(Ads, TheVideoNetworksFinishRunsTheActionInItsCallbackAndAFinishWithoutOneOnlyRestores) {
    AdControll& c = Make();
    int runs = 0;
    c.RewardBasedVideoAdAction = [&] { ++runs; };
    // Starting an ad through OnAdStart leaves the pending action in place; the finish below still
    // finds it.
    c.OnAdStart();
    Step();
    c.OnAdsShowResultCallBack(VideoAds::ShowResult::Finished);
    EXPECT_EQ(runs, 1) << "at once, not in the frame step";
    EXPECT_FALSE(static_cast<bool>(c.RewardBasedVideoAdAction));
    Step();
    EXPECT_EQ(w.time().timeScale, 1);
    c.OnAdStart();
    Step();
    c.OnAdsShowResultCallBack(VideoAds::ShowResult::Finished);
    Step();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(w.time().timeScale, 1);
    c.RewardBasedVideoAdAction = [&] { ++runs; };
    c.OnAdsShowResultCallBack(VideoAds::ShowResult::Skipped);
    Step();
    EXPECT_EQ(runs, 1) << "a skipped video pays nothing";
}

TEST_F(Ads, AVideoClosedEarlyByTheBackKeyIsSkippedWithNoReward) {
    // Five seconds leave more than four on the countdown after the three steps, so both the
    // refused Close and the Back happen during it.
    w.SetSetting("adVideoSeconds", "5");
    AdControll& c = MakeReady();
    const struct {
        const char* network;
        bool paid;  // the offer network pays when its content shows
    } cases[] = {{"House ad", false}, {"Primary network", false}, {"Offer network", true}, {"Video network", false}};
    for (const auto& k : cases) {
        WaitReady(c);
        int runs = 0;
        c.RewardBasedVideoShow([&] { ++runs; });
        Step(3);
        ASSERT_EQ(Screen().Showing().network, k.network);
        EXPECT_GT(Screen().Showing().secondsLeft, 4);
        Screen().Close();  // no close button during the countdown
        EXPECT_EQ(Screen().Showing().network, k.network);
        Screen().Back();
        Step(5);
        // The offer network's reward was reported when its content appeared, before Back, so the
        // early close does not take it away. The other three had reported none by then.
        EXPECT_EQ(runs, k.paid ? 1 : 0) << k.network;
        EXPECT_EQ(w.time().timeScale, 1) << k.network;
    }
}

// ---- sound and time ----

TEST_F(Ads, SoundOffAndOnRaisedBeforeOneStepStopThenReplayAndEndAtScaleOne) {
    AdControll& c = Make();
    Sound();
    Step();
    LogCapture cap;
    // Both requests are pending when the step runs. It has to do the stop before the replay; the
    // other way round the sound would stay off and the time scale would stay at 0 after the ad had
    // ended.
    c.OnAdStart();
    c.OnAdEnd();
    Step();
    const std::vector<std::string> lines = cap.Lines();
    const size_t stop = IndexOf(lines, "Stop()"), replay = IndexOf(lines, "RePlay()");
    ASSERT_LT(stop, lines.size());
    ASSERT_LT(replay, lines.size());
    EXPECT_LT(stop, replay);
    EXPECT_EQ(w.time().timeScale, 1);
    c.OnAdStart();
    Step();
    EXPECT_EQ(w.time().timeScale, 0);
}

TEST_F(Ads, WithoutASoundManagerTheStepStillSetsTheTimeScale) {
    AdControll& c = Make();
    c.OnAdStart();
    Step();
    EXPECT_EQ(w.time().timeScale, 0);
    c.OnAdEnd();
    Step();
    EXPECT_EQ(w.time().timeScale, 1);
}

// ---- banners ----

TEST_F(Ads, BannerLoadsAlternateAndWhileTheHouseBannerShowsOnlyFlip) {
    // bannerRandom flips with every BannerLoad and picks the network: false the primary, true the
    // house. The three calls give false, true, false, and the third loads nothing because the
    // house banner is still up.
    AdControll& c = MakeReady();
    c.BannerLoad();
    EXPECT_FALSE(c.bannerRandom);
    EXPECT_FALSE(c.b_Lumit2BannerShowing) << "the first banner of a run is the primary network's";
    ASSERT_TRUE(c.mBannerView);
    EXPECT_TRUE(c.b_BannerShow);
    Step(3);
    EXPECT_TRUE(c.b_PrimeBannerShowing);
    EXPECT_EQ(Screen().Banner(), "Primary");

    std::shared_ptr<PrimaryAds::Ad> view = c.mBannerView;
    c.BannerLoad();
    EXPECT_TRUE(c.bannerRandom);
    EXPECT_TRUE(c.b_Lumit2BannerShowing);
    EXPECT_EQ(c.mBannerView, view) << "the house path makes no view";
    // The primary banner is hidden within the call, without waiting for the house banner, which is
    // looked for only after further steps.
    EXPECT_FALSE(Primary().Visible(*view));
    Step(3);
    EXPECT_TRUE(Sdk().BannerUp());
    EXPECT_EQ(Screen().Banner(), "House");

    c.BannerLoad();
    EXPECT_FALSE(c.bannerRandom);
    EXPECT_TRUE(c.b_Lumit2BannerShowing);
    EXPECT_EQ(c.mBannerView, view);
}

TEST_F(Ads, BannerHideWithNothingShowingLogsHideAndClearsTheWish) {
    AdControll& c = Make();
    c.b_BannerShow = true;
    LogCapture cap;
    c.BannerHide();
    EXPECT_EQ(cap.Lines(), std::vector<std::string>{"Hide"});
    EXPECT_FALSE(c.b_BannerShow);
    EXPECT_FALSE(c.b_Lumit2BannerShowing);
}

TEST_F(Ads, TheHouseBannersCloseReadiesItAgainWithoutTouchingSound) {
    AdControll& c = MakeReady();
    c.BannerLoad();
    c.BannerLoad();
    ASSERT_TRUE(c.b_Lumit2BannerShowing);
    Step(3);
    EXPECT_FALSE(c.client->IsReadyAd(Product::BANNER));
    LogCapture cap;
    Sdk().CloseBanner();
    Step(4);
    EXPECT_FALSE(c.b_Lumit2BannerShowing);
    EXPECT_FALSE(cap.Contains("OnAdEnd"));
    EXPECT_FALSE(cap.Contains("Stop()"));
    EXPECT_TRUE(cap.Contains(std::string("OnClose : 0 : ") + kHouseBanner));
    EXPECT_TRUE(cap.Contains("OnReady : 0 : True"));
    EXPECT_TRUE(c.client->IsReadyAd(Product::BANNER));
    EXPECT_EQ(w.time().timeScale, 1);
}

TEST_F(Ads, HouseCreatesStopSoundOnlyForFullScreenProducts) {
    AdControll& c = Make();
    const struct {
        int product;
        bool success;
        float scale;
    } cases[] = {{0, true, 1}, {1, false, 1}, {1, true, 0}, {2, true, 0}};
    for (const auto& k : cases) {
        c.OnCreate(k.product, k.success, "m");
        Step();
        EXPECT_EQ(w.time().timeScale, k.scale) << k.product << " " << k.success;
        // Runs after each case, including those that froze nothing, so that the next one starts at
        // scale 1.
        c.OnAdEnd();
        Step();
    }
}

// ---- whether a rewarded video is on its way ----

// Each network's readying of a rewarded video counts from its request until its answer.
struct LoadingCase {
    const char* name;
    std::function<void(AdControll&, AdScreen&)> ask;
};
class AdsLoading : public Ads, public ::testing::WithParamInterface<LoadingCase> {
    // Five frames of latency are more than the one step after the request and fewer than the
    // twelve that follow, so the test sees both the loading state and its end.
    void Configure() override { w.SetSetting("adLatencyFrames", "5"); }
};

TEST_P(AdsLoading, ARewardedVideoLoadsFromItsRequestUntilItsAnswer) {
    AdControll& c = Make();
    EXPECT_FALSE(c.IsRewardBasedVide());
    EXPECT_TRUE(c.RewardBasedVideoLoading()) << "every network is asked at once";
    WaitReady(c);
    Step(10);
    ASSERT_FALSE(c.RewardBasedVideoLoading()) << "all answered";
    GetParam().ask(c, Screen());
    Step(1);
    EXPECT_TRUE(c.RewardBasedVideoLoading());
    Step(12);
    EXPECT_FALSE(c.RewardBasedVideoLoading());
    EXPECT_TRUE(c.IsRewardBasedVide());
}
INSTANTIATE_TEST_SUITE_P(
    Networks, AdsLoading,
    ::testing::Values(LoadingCase{"HouseAfterAClose", [](AdControll& c, AdScreen&) { c.OnClose(2, AdsWorld::kHouseVideo); }},
                      LoadingCase{"PrimaryReload", [](AdControll& c, AdScreen&) { c.RewardBasedVideoLoad(); }},
                      LoadingCase{"OfferAfterAFailure",
                                  [](AdControll& c, AdScreen&) {
                                      c.HandlePlacementEvent({OfferAds::Event::RequestFailure, c.mRewardedVideoPlacement.get(), "no fill"});
                                  }},
                      LoadingCase{"VideoNetworkAfterAShow",
                                  [](AdControll& c, AdScreen& screen) {
                                      ASSERT_TRUE(c.RewardBasedVideoShowVideoNet());
                                      screen.Close();
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsNoFill, WithNothingToFillNoVideoIsLoadingEither) {
    AdControll& c = Make();
    Step(20);
    EXPECT_FALSE(c.IsRewardBasedVide());
    // A refusal ends the loading just as an ad does, so not loading and not ready together tell
    // the caller that no video is coming.
    EXPECT_FALSE(c.RewardBasedVideoLoading());
    EXPECT_FALSE(c.PointWindowReady()) << "nor has the house network offers";
}

// ---- the house reward's badges ----

TEST_F(Ads, TheFirstHouseVideoRewardSetsViewLumatAndTheBadgesLaterOnesDoNot) {
    GameObject& a1 = w.CreateObject("Alarm01");
    GameObject& a2 = w.CreateObject("Alarm02");
    a1.SetActive(false);
    a2.SetActive(false);
    UIGamePanel& panel = w.CreateObject("Panel").AddComponent<UIGamePanel>();
    panel.g_AD_Alarm01 = &a1;
    panel.g_AD_Alarm02 = &a2;
    AdControll& c = Make();
    Step();
    c.OnReward(1, "gold", 1);
    EXPECT_EQ(w.prefs().GetInt("viewLumat", 0), 0) << "only a video's reward counts";
    EXPECT_FALSE(c.b_RewardBasedVideoAdAction);
    c.OnReward(2, "gold", 1);
    EXPECT_TRUE(c.b_RewardBasedVideoAdAction);
    EXPECT_EQ(w.prefs().GetInt("viewLumat", 0), 1);
    EXPECT_TRUE(a1.activeSelf());
    EXPECT_TRUE(a2.activeSelf());
    a1.SetActive(false);
    a2.SetActive(false);
    // With a value already stored, the reward neither overwrites it nor switches on the badges; 2
    // is used because a rewrite to 1 would be visible.
    w.prefs().SetInt("viewLumat", 2);
    c.OnReward(2, "gold", 1);
    EXPECT_EQ(w.prefs().GetInt("viewLumat", 0), 2);
    EXPECT_FALSE(a1.activeSelf());
    EXPECT_FALSE(a2.activeSelf());
}

// ---- primary network: close and retries ----

TEST_F(Ads, AClosedPrimaryInterstitialIsReplacedAndLoadingAtOnceAndTheNextStepRestores) {
    AdControll& c = MakeReady();
    std::shared_ptr<PrimaryAds::Ad> old = c.mInterstitialAd;
    const int loads = Primary().Loads();
    c.OnAdStart();
    Step();
    c.HandleOnAdClosed(*old);
    EXPECT_NE(c.mInterstitialAd, old);
    EXPECT_FALSE(c.b_InterstitialLoaded);
    EXPECT_EQ(Primary().Loads(), loads + 1);
    Step();
    EXPECT_EQ(w.time().timeScale, 1);
    Step(3);
    EXPECT_TRUE(c.b_InterstitialLoaded);
}

TEST_F(Ads, RetriesComeThirtySecondsOfGameTimeApartOldestFirst) {
    AdControll& c = MakeReady();
    c.BannerLoad();
    Step(3);
    LogCapture cap;
    // The banner fails at 0 s and the interstitial at 10 s, which restarts the 30 s wait. The
    // banner is retried at about 40 s, and the interstitial, second in the queue, waits a further
    // 30 s, until about 70 s. The checks stand just before and just after each of these times.
    c.HandleOnAdFailedToLoad(*c.mBannerView, "no fill");
    StepSeconds(10);
    c.HandleOnAdFailedToLoad(*c.mInterstitialAd, "no fill");
    EXPECT_TRUE(cap.Contains(" HandleFailedToReceiveAd event received with message: no fill"));
    StepSeconds(29.9f);
    EXPECT_FALSE(cap.Contains("BannerLoad")) << "the second failure restarted the wait";
    StepSeconds(0.2f);
    EXPECT_EQ(cap.Count("BannerLoad"), 1u);
    EXPECT_FALSE(cap.Contains("InterstitialLoad"));
    StepSeconds(29.9f);
    EXPECT_FALSE(cap.Contains("InterstitialLoad"));
    StepSeconds(0.2f);
    EXPECT_EQ(cap.Count("InterstitialLoad"), 1u);
    EXPECT_TRUE(c.PrimeReTry.empty());
}

TEST_F(Ads, ARetryOfAReplacedObjectIsDroppedWithoutALoad) {
    AdControll& c = MakeReady();
    // The queue remembers the ad object that failed. Once the close has put a new one in its
    // place, the entry matches nothing and is removed when its turn comes.
    c.HandleOnAdFailedToLoad(*c.mInterstitialAd, "no fill");
    c.HandleOnAdClosed(*c.mInterstitialAd);  // replaced by a new one
    Step(3);
    // Counted after the replacement's own load, so a further load could come only from the retry.
    const int loads = Primary().Loads();
    StepSeconds(30.2f);
    EXPECT_TRUE(c.PrimeReTry.empty());
    EXPECT_EQ(Primary().Loads(), loads);
}

TEST_F(Ads, TheRetryWaitStandsStillWhileGameTimeIsFrozen) {
    AdControll& c = MakeReady();
    const int loads = Primary().Loads();
    c.HandleOnAdFailedToLoad(*c.mRewardBasedVideoAd, "no fill");
    c.OnAdStart();
    Step();
    // 45 seconds would be more than enough for the 30 second wait, but with the time scale at 0
    // none of it counts.
    StepSeconds(45);
    EXPECT_EQ(Primary().Loads(), loads);
    EXPECT_FALSE(c.PrimeReTry.empty());
    c.OnAdEnd();
    Step();
    StepSeconds(30.2f);
    EXPECT_EQ(Primary().Loads(), loads + 1);
    EXPECT_TRUE(c.PrimeReTry.empty());
}

// ---- offer network ----

TEST_F(Ads, OfferContentShownForTheInterstitialPaysNoRewardAndStopsSound) {
    AdControll& c = MakeReady();
    bool granted = false;
    c.RewardBasedVideoAdAction = [&] { granted = true; };  // left by a video that was not watched
    // The handler tells the two placements apart by pointer: the interstitial's must not set the
    // reward flag even with an action pending.
    c.HandlePlacementEvent({OfferAds::Event::ContentShow, c.mInterstitialPlacement.get()});
    EXPECT_FALSE(c.b_RewardBasedVideoAdAction);
    Step();
    EXPECT_FALSE(granted);
    EXPECT_EQ(w.time().timeScale, 0);
}

// A completion action belongs to the one video it was asked for: it goes when that video closes
// unpaid or another ad starts, and stays when the reward was reported before the close.
struct DropCase {
    const char* name;
    bool rewardFirst;  // the network reported the reward before the event
    void (*event)(AdControll&);
    bool paid;
};
class PendingReward : public Ads, public ::testing::WithParamInterface<DropCase> {};
TEST_P(PendingReward, BelongsToItsOwnVideo) {
    AdControll& c = MakeReady();
    bool granted = false;
    c.RewardBasedVideoAdAction = [&] { granted = true; };
    // Stands for a reward event that arrived first: with the flag set, the close leaves the action
    // for the next step to run.
    if (GetParam().rewardFirst) c.b_RewardBasedVideoAdAction = true;
    GetParam().event(c);
    Step(3);
    EXPECT_EQ(granted, GetParam().paid);
}
INSTANTIATE_TEST_SUITE_P(
    Events, PendingReward,
    ::testing::Values(DropCase{"ClosedUnpaid", false, [](AdControll& c) { c.OnAdEnd(); }, false},
                      DropCase{"ClosedAfterTheReward", true, [](AdControll& c) { c.OnAdEnd(); }, true},
                      DropCase{"AnInterstitialStarts", false, [](AdControll& c) { c.InterstitialShow(); }, false},
                      DropCase{"VideoNetworkSkipped", false,
                               [](AdControll& c) { c.OnAdsShowResultCallBack(VideoAds::ShowResult::Skipped); }, false},
                      DropCase{"VideoNetworkFinished", false,
                               [](AdControll& c) { c.OnAdsShowResultCallBack(VideoAds::ShowResult::Finished); }, true}),
    [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.name); });

TEST_F(Ads, AnOfferRequestFailingWhileDisconnectedWaitsForTheConnection) {
    AdControll& c = MakeReady();
    Offer().SetConnected(false);
    std::shared_ptr<OfferAds::Placement> old = c.mRewardedVideoPlacement;
    const int requests = Offer().Requests();
    c.HandlePlacementEvent({OfferAds::Event::RequestFailure, old.get(), "lost"});
    EXPECT_FALSE(c.b_RewardedVideoPlacementLoaded);
    // The failed placement stays in use until the connection returns; only then is a new one made
    // and requested, exactly once.
    Step(10);
    EXPECT_EQ(Offer().Requests(), requests);
    EXPECT_EQ(c.mRewardedVideoPlacement, old);
    Offer().SetConnected(true);
    Step(2);
    EXPECT_EQ(Offer().Requests(), requests + 1);
    EXPECT_NE(c.mRewardedVideoPlacement, old);
    Step(3);
    EXPECT_TRUE(c.b_RewardedVideoPlacementLoaded);
}

TEST_F(Ads, OfferConnectReenabledKeepsOneSubscriptionAndLogsFailureThenSuccess) {
    OfferConnect* oc = OfferConnect::Instance(w);
    ASSERT_NE(oc, nullptr);
    EXPECT_EQ(OfferConnect::Instance(w), oc);
    // Disabling drops the subscriptions and enabling adds them again, so two rounds must still end
    // with one for each event; a leftover would log every change twice.
    oc->SetEnabled(false);
    EXPECT_EQ(Offer().ConnectSubscribers(OfferAds::Connect::Success), 0u);
    oc->SetEnabled(true);
    oc->SetEnabled(false);
    oc->SetEnabled(true);
    EXPECT_EQ(Offer().ConnectSubscribers(OfferAds::Connect::Success), 1u);
    EXPECT_EQ(Offer().ConnectSubscribers(OfferAds::Connect::Failure), 1u);
    LogCapture cap;
    Offer().SetConnected(false);
    Offer().SetConnected(true);
    const std::vector<std::string> lines = cap.Lines();
    const size_t failed = IndexOf(lines, "connection failed"), ok = IndexOf(lines, "connected to the offer network");
    ASSERT_LT(failed, lines.size());
    ASSERT_LT(ok, lines.size());
    EXPECT_LT(failed, ok);
    EXPECT_EQ(cap.Count("OfferConnect"), 2u);
}

// ---- the singleton ----

TEST_F(Ads, ASecondControllerDestroysItselfAndTheFirstStays) {
    AdControll& first = Make();
    GameObject& later = w.CreateObject("LaterScene");
    // The newcomer finds a controller in place and does not take over. Its whole object is gone
    // after the next step, so neither second nor later may be used beyond that point.
    AdControll& second = later.AddComponent<AdControll>();
    EXPECT_EQ(AdControll::I(w), &first);
    EXPECT_FALSE(second.client) << "it did not initialise";
    Step();
    EXPECT_EQ(w.Find("LaterScene"), nullptr);
    EXPECT_EQ(AdControll::I(w), &first);
    EXPECT_EQ(Sdk().InitCalls(), 1);
    w.UnloadScene();
    EXPECT_EQ(AdControll::I(w), &first) << "it survives scene changes";
}

}  // namespace
}  // namespace hf
