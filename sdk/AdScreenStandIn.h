#pragma once
// The screen that the simulated ad networks share: at most one full-screen ad at a time, and the
// banners that are up (by the object that put them there). A full-screen interstitial or video
// counts down "adVideoSeconds" of unscaled time (game time is frozen while it shows) before its
// close button; the back key closes it at once, which its network reports as not finished. A list
// of offers has its close button at once.
// Frame thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/AdScreen.h"

namespace hf {

class AdScreenStandIn : public AdScreen {
public:
    // `finished` is false when the player closed the ad before its countdown ended.
    using Closed = std::function<void(bool finished)>;

    explicit AdScreenStandIn(World& world) : world_(world) {}

    // False (and nothing shown) while another full-screen ad is up. `offers` is the list an Offers
    // screen shows.
    bool ShowFullScreen(Kind kind, std::string network, Closed closed, std::vector<Offer> offers = {});
    void SetBanner(const void* owner, const std::string& network, bool shown);

    FullScreen Showing() const override;
    std::string Banner() const override;
    void Close() override;
    void Back() override;

private:
    void End(bool finished);

    World& world_;
    Kind kind_ = Kind::None;
    std::string network_;
    double shownAt_ = 0, seconds_ = 0;
    Closed closed_;
    std::vector<Offer> offers_;
    std::vector<std::pair<const void*, std::string>> banners_;  // in the order they came up
};

}  // namespace hf
