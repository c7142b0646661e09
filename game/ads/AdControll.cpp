#include "game/ads/AdControll.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf {

namespace {
constexpr int kNetworks = 4;
}

AdControll* AdControll::I() {
    World* w = World::Current();
    if (!w) return nullptr;
    return w->Singleton<AdControll>([](World& world) -> AdControll* {
        GameObject& go = world.CreateObject("AdControll");
        world.DontDestroyOnLoad(&go);
        return &go.AddComponent<AdControll>();
    });
}

bool AdControll::IsRewardBasedVide() const { return false; }

void AdControll::RewardBasedVideoShow(std::function<void()> action) {
    RewardBasedVideoAdAction = std::move(action);
    // Every network is asked in turn; none has a video, so the rotation ends where it started.
    for (int i = 0; i < kNetworks; ++i) {
        log::Write("adIndex " + std::to_string(adIndex));
        adIndex = (adIndex + 1) % kNetworks;
    }
    log::Write("광고 없음");
}

void AdControll::InterstitialShow() {
    log::Write("InterstitialShow False False");
    log::Write("광고 없음");
}

bool AdControll::InterstitialShowPrime() {
    log::Write("InterstitialShowPrime: no interstitial loaded");
    return false;
}

void AdControll::BannerLoad() {
    log::Write("BannerLoad");
    b_BannerShow = true;
}

void AdControll::BannerHide() {
    log::Write("Hide");
    b_BannerShow = false;
}

void AdControll::ADSetting() { log::Write("ADSetting: no point window without the house network"); }

void AdControll::Describe(Fields<AdControll>& f) {
    f.Field("adIndex", &AdControll::adIndex)
        .Field("b_BannerShow", &AdControll::b_BannerShow)
        .Method("InterstitialShow", &AdControll::InterstitialShow)
        .Method("BannerLoad", &AdControll::BannerLoad)
        .Method("BannerHide", &AdControll::BannerHide)
        .Method("ADSetting", &AdControll::ADSetting);
}

}  // namespace hf
