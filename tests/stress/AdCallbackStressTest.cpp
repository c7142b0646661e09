// Thousands of house-ad callbacks from threads of their own (as the SDK's Java threads call the
// listener on a phone) while frames run and the other networks' workers answer loads: every
// callback reaches the controller through World::Post, and each reward request pays exactly once.
// Run under ThreadSanitizer (the tsan preset) it also shows that nothing is shared unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/PrimaryAds.h"
#include "engine/platform/Services.h"
#include "game/GameTypes.h"
#include "game/ads/AdControll.h"
#include "sdk/HouseAdSdk.h"
#include "sdk/StandIns.h"

namespace hf {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kRounds = 250;
constexpr int kThreads = 4;
constexpr const char* kUnit = "00000000-0000-4000-8000-000000000003";

TEST(AdCallbackStress, EveryRewardRequestPaysOnceWhileCallbacksComeFromOtherThreads) {
    log::SetEcho(false);
    RegisterEngineTypes();
    RegisterGameTypes();
    World w(5);
    RegisterAdStandIns(w);
    w.SetSetting("adLatencyFrames", "1");
    w.SetSetting("adHalvoRewardBasedVideoId", kUnit);
    w.SetSetting("adRewardBasedVideoId", "primary-video");
    AdControll* ads = AdControll::I(w);
    ASSERT_NE(ads, nullptr);
    // Every show request is taken without showing anything; only the callbacks below pay.
    ads->RewardBasedVideoShowFun = {[] { return true; }, [] { return true; }, [] { return true; }, [] { return true; }};
    HouseAdSdk& sdk = *HouseAdSdk::Of(w);
    PrimaryAds& primary = Platform(w).Get<PrimaryAds>();
    for (int i = 0; i < 5; ++i) w.Step(kFrame);

    std::vector<int> paid(kRounds, 0);
    std::atomic<int> callbacks{0};
    for (int round = 0; round < kRounds; ++round) {
        ads->RewardBasedVideoShow([&paid, round] { ++paid[round]; });
        std::atomic<int> done{0};
        std::vector<std::thread> senders;
        for (int t = 0; t < kThreads; ++t)
            senders.emplace_back([&sdk, &done, &callbacks, t] {
                // Each thread reports the reward (so each round has four for one request) among
                // the other callbacks of a shown video.
                sdk.CallListeners("onCreate", "(IZLjava/lang/String;)V", {JavaValue(2), JavaValue(true), JavaValue("video")});
                sdk.CallListeners("onReward", "(ILjava/lang/String;I)V", {JavaValue(2), JavaValue("gold"), JavaValue(1)});
                sdk.CallListeners("onReady", "(IZLjava/lang/String;)V", {JavaValue(t % 3), JavaValue(true), JavaValue("ready")});
                sdk.CallListeners("onError", "(ILjava/lang/String;Ljava/lang/String;)V", {JavaValue(1), JavaValue("x"), JavaValue("y")});
                sdk.CallListeners("onClose", "(ILjava/lang/String;)V", {JavaValue(2), JavaValue(kUnit)});
                callbacks += 5;
                ++done;
            });
        // Frames run while the callbacks arrive; the primary network's worker answers loads meanwhile.
        primary.Load(primary.RewardedVideo(), PrimaryAds::AdRequest{}, "primary-video");
        while (done.load() < kThreads) w.Step(kFrame);
        for (std::thread& s : senders) s.join();
        w.Step(kFrame);  // the last posts
        w.Step(kFrame);  // the step that performs them
        ASSERT_EQ(paid[round], 1) << "round " << round;
    }
    for (int i = 0; i < 10; ++i) w.Step(kFrame);
    for (int round = 0; round < kRounds; ++round) EXPECT_EQ(paid[round], 1) << "round " << round;
    EXPECT_EQ(callbacks.load(), kRounds * kThreads * 5);
    EXPECT_EQ(w.time().timeScale, 1) << "each close restored game time";
    RecordProperty("callbacks", callbacks.load());
}

}  // namespace
}  // namespace hf
