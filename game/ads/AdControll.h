#pragma once
// The one place through which the game shows advertisements. For now no network is connected: no
// rewarded video is ever ready, so every window that offers one takes its no-video path; the
// interstitial, banner and point-window requests are answered with a log line and nothing shown.
// The public operations are the ones the windows call, so the networks can come in behind them.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

class AdControll : public Component {
public:
    // Shared by interstitials and rewarded videos: where the next show request starts.
    int adIndex = 0;
    bool b_BannerShow = false;
    // The completion action of the latest rewarded-video request; run once when a network pays.
    std::function<void()> RewardBasedVideoAdAction;

    // The live controller of the current World, else one found in it, else a new object with one.
    static AdControll* I();

    // Whether some network can show a rewarded video now.
    bool IsRewardBasedVide() const;
    // Keeps `action` (replacing an earlier one) and asks the networks in turn for a video.
    void RewardBasedVideoShow(std::function<void()> action);
    // An interstitial through the rotation over the networks.
    void InterstitialShow();
    // The primary network's interstitial alone; true when it was shown.
    bool InterstitialShowPrime();
    void BannerLoad();
    void BannerHide();
    // The house network's point window.
    void ADSetting();

    static void Describe(Fields<AdControll>& f);
};

}  // namespace hf
