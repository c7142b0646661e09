#pragma once
// The primary ad network, simulated: banner views, interstitials and the shared rewarded-video
// object. Loads fill as "adFill" says and answer from the worker; a shown banner goes on the shared
// ad screen's strip, a shown interstitial or video full screen, and its events follow the player's
// close. Every event runs on the frame thread, skipped for an object destroyed meanwhile.
#include <memory>
#include <string>

#include "engine/platform/PrimaryAds.h"
#include "sdk/AdFill.h"
#include "sdk/AdScreenStandIn.h"
#include "sdk/StandInWorker.h"

namespace hf {

class PrimaryAdsStandIn : public PrimaryAds {
public:
    enum class Format { Banner, Interstitial, RewardedVideo };

    PrimaryAdsStandIn(World& world, AdScreenStandIn& screen) : screen_(screen), fill_(world, 0x5052), worker_(world) {}

    void Initialize(const std::string& appId) override;
    std::shared_ptr<Ad> CreateBannerView(const std::string& unitId) override;
    std::shared_ptr<Ad> CreateInterstitial(const std::string& unitId) override;
    std::shared_ptr<Ad> RewardedVideo() override;
    void Load(const std::shared_ptr<Ad>& ad, const AdRequest& request, const std::string& unitId) override;
    void Show(const std::shared_ptr<Ad>& ad) override;
    void Hide(const std::shared_ptr<Ad>& ad) override;
    void Destroy(const std::shared_ptr<Ad>& ad) override;

    // ---- for tests ----
    const std::string& AppId() const { return appId_; }
    int Loads() const { return loads_; }
    bool Loaded(const Ad& ad) const;
    bool Visible(const Ad& ad) const;
    size_t Pending() const { return worker_.Pending(); }
    // The player closes a banner view (after leaving for its page): its closed event.
    void CloseBanner(const std::shared_ptr<Ad>& banner);

private:
    class SimAd;
    std::shared_ptr<Ad> Make(Format format, const std::string& unitId);
    // `raise` runs on the frame thread a latency later, unless the ad was destroyed.
    void Later(const std::shared_ptr<Ad>& ad, std::function<void(SimAd&)> raise);

    AdScreenStandIn& screen_;
    AdFill fill_;
    std::string appId_;
    bool initialized_ = false;
    int made_ = 0, loads_ = 0;
    std::shared_ptr<Ad> rewarded_;
    StandInWorker worker_;  // last
};

}  // namespace hf
