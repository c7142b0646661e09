#pragma once
// The primary ad network: banner views, interstitials and the one shared rewarded-video object.
// Every event passes the object that raised it and runs on the frame thread.
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class PrimaryAds : public Service {
public:
    // A banner view, an interstitial or the shared rewarded-video object. Its events are the
    // handlers set here (one each; the last set wins); a banner or interstitial raises no completed
    // or rewarded event.
    class Ad : public std::enable_shared_from_this<Ad> {
    public:
        virtual ~Ad() = default;
        virtual std::string ToString() const = 0;

        std::function<void(Ad& sender)> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication, OnAdCompleted, OnAdRewarded;
        std::function<void(Ad& sender, const std::string& message)> OnAdFailedToLoad;
    };
    // A default request with nothing added.
    struct AdRequest {};

    // Once, before any load.
    virtual void Initialize(const std::string& appId) = 0;
    // A full-width banner whose height adapts to the screen, at the bottom of the screen.
    virtual std::shared_ptr<Ad> CreateBannerView(const std::string& unitId) = 0;
    virtual std::shared_ptr<Ad> CreateInterstitial(const std::string& unitId) = 0;
    // The network's one rewarded-video object (the same every call).
    virtual std::shared_ptr<Ad> RewardedVideo() = 0;
    // `unitId` is the rewarded video's; a banner view and an interstitial load their own unit.
    virtual void Load(const std::shared_ptr<Ad>& ad, const AdRequest& request, const std::string& unitId = "") = 0;
    virtual void Show(const std::shared_ptr<Ad>& ad) = 0;
    // Banner views only.
    virtual void Hide(const std::shared_ptr<Ad>& ad) = 0;
    // A destroyed object raises no more events.
    virtual void Destroy(const std::shared_ptr<Ad>& ad) = 0;

    // No network: objects are made, nothing ever loads.
    static std::unique_ptr<PrimaryAds> Fallback(World& world);
};

}  // namespace hf
