// The simulated ad networks: fill from "adFill" drawn from the World's seed (the same seed, the
// same fills), latency in frames, the shared ad screen's countdown, one full-screen ad at a time,
// and no events from an object destroyed while its answer was on the way.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/core/Settings.h"
#include "engine/core/World.h"
#include "engine/platform/Services.h"
#include "sdk/AdFill.h"
#include "sdk/AdScreenStandIn.h"
#include "sdk/OfferAdsStandIn.h"
#include "sdk/PrimaryAdsStandIn.h"
#include "sdk/StandIns.h"
#include "sdk/VideoAdsStandIn.h"

namespace hf {
namespace {

// Sixty steps add up to one second, which is what the countdown test converts its frame counts
// with.
constexpr float kFrame = 1.0f / 60;

// One simulated world per network setup, with no state shared between two of them, so tests can
// compare seeds and fills side by side. The constructor initialises the primary network alone; a
// test that uses video ads calls Initialize on them itself. The latency of 3 frames set here is
// what the step counts in the tests are measured against.
struct Net {
    explicit Net(uint64_t seed, const char* fill = "all") : w(seed) {
        RegisterAdStandIns(w);
        w.SetSetting("adFill", fill);
        w.SetSetting("adLatencyFrames", "3");
        primary().Initialize("app");
    }
    // The static casts rest on RegisterAdStandIns having put the simulated services into the
    // world; nothing checks the type at run time.
    PrimaryAdsStandIn& primary() { return static_cast<PrimaryAdsStandIn&>(Platform(w).Get<PrimaryAds>()); }
    OfferAdsStandIn& offer() { return static_cast<OfferAdsStandIn&>(Platform(w).Get<OfferAds>()); }
    VideoAdsStandIn& video() { return static_cast<VideoAdsStandIn&>(Platform(w).Get<VideoAds>()); }
    AdScreenStandIn& screen() { return static_cast<AdScreenStandIn&>(Platform(w).Get<AdScreen>()); }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) w.Step(kFrame);
    }
    // Loads `n` interstitials one after another; whether each filled.
    std::vector<bool> Fills(int n) {
        std::vector<bool> out;
        for (int i = 0; i < n; ++i) {
            auto ad = primary().CreateInterstitial("unit");
            // The handlers write to this local by reference, so the answer has to arrive within
            // this pass of the loop. An empty value after the steps means that neither handler
            // ran; it fails the expectation and is then counted as not filled.
            std::optional<bool> filled;
            ad->OnAdLoaded = [&](PrimaryAds::Ad&) { filled = true; };
            ad->OnAdFailedToLoad = [&](PrimaryAds::Ad&, const std::string&) { filled = false; };
            primary().Load(ad, {}, "");
            Step(3);
            EXPECT_TRUE(filled.has_value()) << "answered after the latency";
            out.push_back(filled.value_or(false));
        }
        return out;
    }
    World w;
};

TEST(AdStandIns, FlakyFillIsTheSameForTheSameSeedAndAboutHalf) {
    Net a(11, "flaky"), b(11, "flaky"), c(12, "flaky");
    const std::vector<bool> fa = a.Fills(40), fb = b.Fills(40), fc = c.Fills(40);
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa, fc);
    // With 40 loads, about half is 20, and the bounds accept 9 to 31. The seeds are fixed, so the
    // wide margin allows for the draw of this seed and not for variation between runs.
    const auto filled = std::count(fa.begin(), fa.end(), true);
    EXPECT_GT(filled, 8);
    EXPECT_LT(filled, 32);
}

TEST(AdStandIns, FillAllAndNone) {
    Net all(1, "all"), none(1, "none");
    EXPECT_EQ(all.Fills(5), std::vector<bool>(5, true));
    EXPECT_EQ(none.Fills(5), std::vector<bool>(5, false));
    none.video().Initialize("1000000", false);
    none.Step(10);
    EXPECT_FALSE(none.video().IsReady("rewardedVideo"));
    // The handler is attached before the five steps, and a count of exactly 1 shows that the
    // failure is raised once, not again on each frame.
    int failures = 0;
    none.offer().Subscribe(OfferAds::Connect::Failure, [&] { ++failures; });
    EXPECT_FALSE(none.offer().IsConnected());
    none.Step(5);
    EXPECT_FALSE(none.offer().IsConnected());
    EXPECT_EQ(failures, 1);
}

TEST(AdStandIns, AdFillTakesItsThreeWordsOnly) {
    DeclareAdStandInSettings();
    for (const char* ok : {"all", "none", "flaky"}) EXPECT_EQ(CheckSetting("adFill", ok), "") << ok;
    const std::string why = CheckSetting("adFill", "some");
    EXPECT_NE(why.find("\"some\" is not \"all\", \"none\" or \"flaky\""), std::string::npos) << why;
}

TEST(AdStandIns, AnAdDestroyedBeforeItsAnswerRaisesNothing) {
    Net n(1);
    auto ad = n.primary().CreateInterstitial("unit");
    int events = 0;
    ad->OnAdLoaded = [&](PrimaryAds::Ad&) { ++events; };
    n.primary().Load(ad, {}, "");
    // The test still holds the pointer after Destroy, so the silence has to come from Destroy
    // itself. Five steps outlast the latency of 3 frames.
    n.primary().Destroy(ad);
    n.Step(5);
    EXPECT_EQ(events, 0);
    auto late = n.primary().CreateInterstitial("unit");
    late->OnAdLoaded = [&](PrimaryAds::Ad&) { ++events; };
    n.primary().Load(late, {}, "");
    // Destroy is not called here: letting go of the pointer has to be enough while the load is
    // still pending.
    late.reset();  // dropped by its holder
    n.Step(5);
    EXPECT_EQ(events, 0);
}

TEST(AdStandIns, TheScreenCountsDownInUnscaledTimeAndShowsOneAdAtATime) {
    Net n(1);
    n.w.SetSetting("adVideoSeconds", "2");
    std::vector<bool> closed;
    auto record = [&](bool finished) { closed.push_back(finished); };
    ASSERT_TRUE(n.screen().ShowFullScreen(AdScreen::Kind::Video, "V", record));
    // The refused ad's callback must not run either: the list is still empty at the first Close
    // and later holds a single entry.
    EXPECT_FALSE(n.screen().ShowFullScreen(AdScreen::Kind::Interstitial, "I", record)) << "one at a time";
    n.w.time().timeScale = 0;  // game time frozen, as under a real ad
    // 60 frames take one second off the two, leaving 1.0 even with the time scale at 0. The
    // tolerance of 0.02 is a little over one frame.
    n.Step(60);
    EXPECT_NEAR(n.screen().Showing().secondsLeft, 1.0, 0.02);
    n.screen().Close();
    EXPECT_TRUE(closed.empty()) << "no close button during the countdown";
    // 60 + 61 is 121 frames, one more than the 120 that two seconds need, so rounding in the
    // summed frame times cannot leave a remainder.
    n.Step(61);
    EXPECT_EQ(n.screen().Showing().secondsLeft, 0);
    n.screen().Close();
    EXPECT_EQ(closed, std::vector<bool>{true});
    EXPECT_EQ(n.screen().Showing().kind, AdScreen::Kind::None);

    ASSERT_TRUE(n.screen().ShowFullScreen(AdScreen::Kind::Video, "V", record));
    n.Step(10);
    // Ten frames into a countdown of 120, Back does what Close refused to do above: it ends the
    // ad, and the callback gets false.
    n.screen().Back();
    EXPECT_EQ(closed, (std::vector<bool>{true, false})) << "closed early: not finished";

    ASSERT_TRUE(n.screen().ShowFullScreen(AdScreen::Kind::Offers, "W", record));
    EXPECT_EQ(n.screen().Showing().secondsLeft, 0) << "a web page has no countdown";
    n.screen().Close();
    EXPECT_EQ(closed.size(), 3u);
}

TEST(AdStandIns, AShownVideoPlacementStaysReadyUntilItEndsThenLoadsAgain) {
    Net n(1);
    // With a video of no length, the Close below works at once, without stepping through a
    // countdown.
    n.w.SetSetting("adVideoSeconds", "0");
    n.video().Initialize("1000000", false);
    n.Step(4);
    ASSERT_TRUE(n.video().IsReady("rewardedVideo"));
    std::vector<VideoAds::ShowResult> results;
    n.video().Show("rewardedVideo", {[&](VideoAds::ShowResult r) { results.push_back(r); }});
    EXPECT_TRUE(n.video().IsReady("rewardedVideo"));
    n.screen().Close();
    // Closing uses up the loaded video, and the placement is ready again after a new load, which
    // the four steps cover.
    EXPECT_FALSE(n.video().IsReady("rewardedVideo"));
    n.Step(4);
    EXPECT_EQ(results, std::vector<VideoAds::ShowResult>{VideoAds::ShowResult::Finished});
    EXPECT_TRUE(n.video().IsReady("rewardedVideo"));
    // The list already ends in Finished, so the last entry becomes Failed only if this unknown
    // placement reports back.
    n.video().Show("nothing", {[&](VideoAds::ShowResult r) { results.push_back(r); }});
    n.Step(4);
    EXPECT_EQ(results.back(), VideoAds::ShowResult::Failed);
}

}  // namespace
}  // namespace hf
