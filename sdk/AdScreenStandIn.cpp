/*
 * Holds one full-screen slot and works out its countdown from the clock when asked, with no
 * per-frame step. ShowFullScreen takes the slot; Close and Back free it through End, which tells
 * the ad's owner. Banners live apart from it.
 */
#include "sdk/AdScreenStandIn.h"

#include <algorithm>

#include "engine/core/Settings.h"

namespace hf {

bool AdScreenStandIn::ShowFullScreen(Kind kind, std::string network, Closed closed, std::vector<Offer> offers) {
    // A refused call drops `closed` uncalled, so the caller must act on the false.
    if (kind_ != Kind::None || kind == Kind::None) return false;
    kind_ = kind;
    network_ = std::move(network);
    closed_ = std::move(closed);
    offers_ = kind == Kind::Offers ? std::move(offers) : std::vector<Offer>();
    shownAt_ = world_.time().unscaledTime;
    seconds_ = kind == Kind::Offers ? 0 : std::max(0.0, SettingNumber(world_, "adVideoSeconds"));
    return true;
}

void AdScreenStandIn::SetBanner(const void* owner, const std::string& network, bool shown) {
    auto it = std::find_if(banners_.begin(), banners_.end(), [owner](const auto& b) { return b.first == owner; });
    // Erasing first keeps one entry per owner and moves a banner shown again to the back, where
    // Banner() reads.
    if (it != banners_.end()) banners_.erase(it);
    if (shown) banners_.emplace_back(owner, network);
}

AdScreen::FullScreen AdScreenStandIn::Showing() const {
    if (kind_ == Kind::None) return {};
    // With 5 seconds shown at time 100, time 103 leaves 2.
    const double left = seconds_ - (world_.time().unscaledTime - shownAt_);
    return {kind_, network_, std::max(0.0, left), offers_};
}

std::string AdScreenStandIn::Banner() const { return banners_.empty() ? std::string() : banners_.back().second; }

void AdScreenStandIn::Close() {
    if (kind_ == Kind::None || Showing().secondsLeft > 0) return;
    End(true);
}

void AdScreenStandIn::Back() {
    if (kind_ == Kind::None) return;
    End(Showing().secondsLeft <= 0);
}

void AdScreenStandIn::End(bool finished) {
    // The callback is moved out and the slot emptied first, so an ad it shows is accepted and not
    // wiped afterwards.
    Closed closed = std::move(closed_);
    kind_ = Kind::None;
    network_.clear();
    offers_.clear();
    closed_ = nullptr;
    if (closed) closed(finished);  // may show the next ad
}

}  // namespace hf
