/*
 * Simulates an ad network whose ad objects carry their own callbacks. The usual path is
 * Initialize, create, Load, then Show once OnAdLoaded has run. Calls update the flags in SimAd at
 * once, while callbacks travel through Later to the frame thread. Interstitials and videos use up
 * their load when shown; a banner keeps it and can be hidden and shown again.
 */
#include "sdk/PrimaryAdsStandIn.h"

#include "engine/core/Log.h"

namespace hf {

class PrimaryAdsStandIn::SimAd : public Ad {
public:
    SimAd(Format f, std::string unit, int id) : format(f), unitId(std::move(unit)), id(id) {}
    std::string ToString() const override {
        const char* kind = format == Format::Banner ? "BannerView" : format == Format::Interstitial ? "InterstitialAd" : "RewardBasedVideoAd";
        return std::string(kind) + "#" + std::to_string(id);
    }
    Format format;
    std::string unitId;
    int id;
    bool loaded = false, visible = false, destroyed = false, showing = false;
};

void PrimaryAdsStandIn::Initialize(const std::string& appId) {
    appId_ = appId;
    initialized_ = true;
}

// One counter numbers all formats: a banner made first is "BannerView#1", an interstitial made
// next "InterstitialAd#2".
std::shared_ptr<PrimaryAds::Ad> PrimaryAdsStandIn::Make(Format format, const std::string& unitId) {
    return std::make_shared<SimAd>(format, unitId, ++made_);
}

std::shared_ptr<PrimaryAds::Ad> PrimaryAdsStandIn::CreateBannerView(const std::string& unitId) { return Make(Format::Banner, unitId); }
std::shared_ptr<PrimaryAds::Ad> PrimaryAdsStandIn::CreateInterstitial(const std::string& unitId) {
    return Make(Format::Interstitial, unitId);
}
// Created on first use and then shared by all callers, so its callbacks are shared as well.
std::shared_ptr<PrimaryAds::Ad> PrimaryAdsStandIn::RewardedVideo() {
    if (!rewarded_) rewarded_ = Make(Format::RewardedVideo, "");
    return rewarded_;
}

// Checks twice at delivery: the weak pointer covers an ad released meanwhile, the destroyed flag
// one that is still held but was given up.
void PrimaryAdsStandIn::Later(const std::shared_ptr<Ad>& ad, std::function<void(SimAd&)> raise) {
    worker_.SetLatency(fill_.Latency());
    std::weak_ptr<Ad> weak = ad;
    worker_.Request([weak, raise = std::move(raise)]() -> std::function<void()> {
        return [weak, raise] {
            std::shared_ptr<Ad> a = weak.lock();
            auto* sim = static_cast<SimAd*>(a.get());
            if (sim && !sim->destroyed) raise(*sim);
        };
    });
}

void PrimaryAdsStandIn::Load(const std::shared_ptr<Ad>& ad, const AdRequest&, const std::string& unitId) {
    auto* sim = dynamic_cast<SimAd*>(ad.get());
    // A null, foreign or destroyed ad is ignored: no callback, and the load is not counted.
    if (!sim || sim->destroyed) return;
    ++loads_;
    // Only the shared video takes its unit from here; banners and interstitials keep the one they
    // were created with.
    if (sim->format == Format::RewardedVideo) sim->unitId = unitId;
    std::string failure;
    // The first reason that applies is the one reported, and the fill is asked only when the other
    // two do not. The result is fixed now, not when the reply runs.
    if (!initialized_) failure = "the network is not initialised";
    else if (sim->unitId.empty()) failure = "no ad-unit id";
    else if (!fill_.Fills()) failure = "No fill";
    Later(ad, [failure](SimAd& a) {
        if (!failure.empty()) {
            if (a.OnAdFailedToLoad) a.OnAdFailedToLoad(a, failure);
            return;
        }
        // Set before the callback, so OnAdLoaded may call Show directly.
        a.loaded = true;
        if (a.OnAdLoaded) a.OnAdLoaded(a);
    });
}

void PrimaryAdsStandIn::Show(const std::shared_ptr<Ad>& ad) {
    auto* sim = dynamic_cast<SimAd*>(ad.get());
    if (!sim || sim->destroyed || !sim->loaded) return;
    if (sim->format == Format::Banner) {
        sim->visible = true;
        // The ad's own address identifies the banner on the strip; Hide passes the same one to
        // take it off.
        screen_.SetBanner(sim, "Primary", true);
        return;
    }
    const bool video = sim->format == Format::RewardedVideo;
    std::weak_ptr<Ad> weak = ad;
    // The weak pointer means an ad released while on screen gets no closing events.
    if (!screen_.ShowFullScreen(video ? AdScreen::Kind::Video : AdScreen::Kind::Interstitial, "Primary network", [this, weak, video](bool finished) {
            std::shared_ptr<Ad> a = weak.lock();
            if (!a) return;
            Later(a, [video, finished](SimAd& s) {
                s.showing = false;
                // A finished video raises completed, rewarded, closed, in that order. One left
                // early, like an interstitial, raises closed alone.
                if (video && finished) {
                    if (s.OnAdCompleted) s.OnAdCompleted(s);
                    if (s.OnAdRewarded) s.OnAdRewarded(s);
                }
                if (s.OnAdClosed) s.OnAdClosed(s);
            });
        })) {
        // The load is kept and no callback runs, so the caller can show the same ad later.
        log::Write("PrimaryAds: " + sim->ToString() + " not shown: another ad is on screen");
        return;
    }
    sim->loaded = false;  // one show per load
    sim->showing = true;
    Later(ad, [](SimAd& s) {
        if (s.OnAdOpening) s.OnAdOpening(s);
    });
}

void PrimaryAdsStandIn::Hide(const std::shared_ptr<Ad>& ad) {
    auto* sim = dynamic_cast<SimAd*>(ad.get());
    if (!sim || sim->format != Format::Banner) return;
    sim->visible = false;
    screen_.SetBanner(sim, "", false);
}

void PrimaryAdsStandIn::Destroy(const std::shared_ptr<Ad>& ad) {
    auto* sim = dynamic_cast<SimAd*>(ad.get());
    if (!sim) return;
    // The strip was handed a raw pointer, so a banner has to come off before its owner may release
    // the ad.
    Hide(ad);
    sim->destroyed = true;
    sim->loaded = false;
}

// Raises the closed event only; the banner stays visible until Hide or Destroy.
void PrimaryAdsStandIn::CloseBanner(const std::shared_ptr<Ad>& banner) {
    auto* sim = dynamic_cast<SimAd*>(banner.get());
    if (!sim || sim->format != Format::Banner || sim->destroyed) return;
    Later(banner, [](SimAd& s) {
        if (s.OnAdClosed) s.OnAdClosed(s);
    });
}

bool PrimaryAdsStandIn::Loaded(const Ad& ad) const {
    auto* sim = dynamic_cast<const SimAd*>(&ad);
    return sim && sim->loaded;
}
bool PrimaryAdsStandIn::Visible(const Ad& ad) const {
    auto* sim = dynamic_cast<const SimAd*>(&ad);
    return sim && sim->visible;
}

}  // namespace hf
