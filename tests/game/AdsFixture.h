#pragma once
// A World with the simulated ad networks (and the house-ad SDK behind the Java bridge), answering one
// frame after each request, with the deployment's ids set.
#include <gtest/gtest.h>

#include <string>

#include "backend/headless/HeadlessRunner.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/Services.h"
#include "game/GameTypes.h"
#include "sdk/HouseAdSdk.h"
#include "sdk/StandIns.h"

namespace hf::testing {

class AdsWorld : public ::testing::Test {
public:
    static constexpr float kFrame = HeadlessRunner::kDefaultFrameTime;
    static constexpr const char* kHouseBanner = "00000000-0000-4000-8000-000000000001";
    static constexpr const char* kHouseInterstitial = "00000000-0000-4000-8000-000000000002";
    static constexpr const char* kHouseVideo = "00000000-0000-4000-8000-000000000003";

    void SetUp() override {
        log::SetEcho(false);
        RegisterEngineTypes();
        RegisterGameTypes();
        RegisterAdStandIns(w);
        const std::pair<const char*, const char*> settings[] = {
            {"appId", "primary-app"},          {"adBannerId", "primary-banner"},
            {"adInterstitialId", "primary-interstitial"}, {"adRewardBasedVideoId", "primary-video"},
            {"adHalvoBannerId", kHouseBanner},  {"adHalvoInterstitialId", kHouseInterstitial},
            {"adHalvoRewardBasedVideoId", kHouseVideo}, {"videoNetGameID", "1000000"},
            {"adLatencyFrames", "1"},          {"adVideoSeconds", "0"},
        };
        for (const auto& [k, v] : settings) w.SetSetting(k, v);
        Configure();
    }
    // Settings a test wants before anything asks the networks.
    virtual void Configure() {}

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) w.Step(kFrame);
    }
    // Adding a half before the cast rounds to the nearest whole frame: with 1/60 s frames, 0.99 s
    // is 59.4 frames and runs 59.
    void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }
    // The pointer is dereferenced unchecked, so call this only while w has an SDK.
    HouseAdSdk& Sdk() { return *HouseAdSdk::Of(w); }
    AdScreen& Screen() { return Platform(w).Get<AdScreen>(); }

    // GoogleTest builds a new fixture object for each test, so settings never carry over.
    World w;
};

}  // namespace hf::testing
