/*
 * Plays the offer network's side of the conversation. Requests decide their outcome at once, but
 * their events go through Later, so handlers hear them on the frame thread after the simulated
 * latency. A placement goes from CreatePlacement through RequestContent to ShowContent, and a
 * successful request pays for one show. When the full-screen ad closes, its callback queues the
 * reward and the dismissal. The two subscriber maps share one id counter.
 */
#include "sdk/OfferAdsStandIn.h"

#include <vector>

#include "engine/core/Log.h"

namespace hf {

class OfferAdsStandIn::SimPlacement : public Placement {
public:
    explicit SimPlacement(std::string n) : name(std::move(n)) {}
    std::string Name() const override { return name; }
    std::string name;
    bool loaded = false;
};

// A query with a side effect: the first call starts the connection and still returns false.
// connecting_ stays set afterwards, so a failed attempt is not repeated by later calls.
bool OfferAdsStandIn::IsConnected() {
    if (!connected_ && !connecting_) {
        connecting_ = true;
        const bool ok = !fill_.Never();
        worker_.SetLatency(fill_.Latency());
        worker_.Request([this, ok]() -> std::function<void()> {
            return [this, ok] {
                connected_ = ok;
                RaiseConnect(ok ? Connect::Success : Connect::Failure);
            };
        });
    }
    return connected_;
}

void OfferAdsStandIn::SetConnected(bool connected) {
    connecting_ = true;  // no connection of its own from now on
    connected_ = connected;
    RaiseConnect(connected ? Connect::Success : Connect::Failure);
}

std::shared_ptr<OfferAds::Placement> OfferAdsStandIn::CreatePlacement(const std::string& name) {
    return std::make_shared<SimPlacement>(name);
}

// Queues fn for the placement without keeping it alive: if the last owner lets go before the reply
// is due, fn is dropped. The static_cast relies on callers having checked the type with
// dynamic_cast first.
void OfferAdsStandIn::Later(const std::shared_ptr<Placement>& p, std::function<void(SimPlacement&)> fn) {
    worker_.SetLatency(fill_.Latency());
    std::weak_ptr<Placement> weak = p;
    worker_.Request([weak, fn = std::move(fn)]() -> std::function<void()> {
        return [weak, fn] {
            if (std::shared_ptr<Placement> s = weak.lock()) fn(static_cast<SimPlacement&>(*s));
        };
    });
}

void OfferAdsStandIn::RequestContent(const std::shared_ptr<Placement>& placement) {
    if (!dynamic_cast<SimPlacement*>(placement.get())) return;
    ++requests_;
    // Settled at request time, so a connection lost before the reply changes nothing. The fill is
    // not consulted while disconnected.
    const std::string failure = !connected_ ? "not connected" : !fill_.Fills() ? "no fill" : "";
    Later(placement, [this, failure](SimPlacement& p) {
        if (!failure.empty()) {
            Raise({Event::RequestFailure, &p, failure});
            return;
        }
        // Set before the events, so a handler of either one can call ShowContent straight away. A
        // failed request leaves the flag as it was.
        p.loaded = true;
        Raise({Event::RequestSuccess, &p});
        Raise({Event::ContentReady, &p});
    });
}

void OfferAdsStandIn::ShowContent(const std::shared_ptr<Placement>& placement) {
    auto* p = dynamic_cast<SimPlacement*>(placement.get());
    if (!p || !p->loaded) return;
    // Case-sensitive: "RewardedCoins" plays as a video, "rewardedCoins" as an interstitial.
    const bool video = p->name.find("Rewarded") != std::string::npos;
    std::weak_ptr<Placement> weak = placement;
    const bool shown = screen_.ShowFullScreen(video ? AdScreen::Kind::Video : AdScreen::Kind::Interstitial, "Offer network",
                                              [this, weak, video](bool finished) {
                                                  std::shared_ptr<Placement> s = weak.lock();
                                                  if (!s) return;
                                                  // Interstitials take a number too: if one closes
                                                  // first and a video second, the video's reward
                                                  // carries action 2.
                                                  const int action = ++actions_;
                                                  Later(s, [this, video, finished, action](SimPlacement& q) {
                                                      // The reward comes before the dismissal; a video
                                                      // left early brings the dismissal alone.
                                                      if (video && finished)
                                                          Raise({Event::RewardRequest, &q, "", ActionRequest{action}, "gold", 1});
                                                      Raise({Event::ContentDismiss, &q});
                                                  });
                                              });
    if (!shown) {
        log::Write("OfferAds: " + p->name + " not shown: another ad is on screen");
        return;
    }
    // Spent only once the screen has accepted the ad, so a refused show can be tried again without
    // a new request.
    p->loaded = false;
    Later(placement, [this](SimPlacement& q) { Raise({Event::ContentShow, &q}); });
}

void OfferAdsStandIn::CompleteActionRequest(const ActionRequest&) { ++completed_; }

OfferAds::Subscription OfferAdsStandIn::Subscribe(std::function<void(const PlacementEvent&)> handler) {
    placementHandlers_[++next_] = std::move(handler);
    return next_;
}

OfferAds::Subscription OfferAdsStandIn::Subscribe(Connect event, std::function<void()> handler) {
    connectHandlers_[++next_] = {event, std::move(handler)};
    return next_;
}

// An id sits in at most one of the maps, so erasing it from both is enough.
void OfferAdsStandIn::Unsubscribe(Subscription s) {
    placementHandlers_.erase(s);
    connectHandlers_.erase(s);
}

size_t OfferAdsStandIn::ConnectSubscribers(Connect event) const {
    size_t n = 0;
    for (const auto& [id, h] : connectHandlers_) n += h.first == event;
    return n;
}

// Calls copies of the handlers, in subscription order, so a handler may subscribe or unsubscribe
// without disturbing the loop. One removed during an event still receives that event.
void OfferAdsStandIn::Raise(PlacementEvent e) {
    std::vector<std::function<void(const PlacementEvent&)>> handlers;
    for (const auto& [id, h] : placementHandlers_) handlers.push_back(h);
    for (const auto& h : handlers)
        if (h) h(e);
}

void OfferAdsStandIn::RaiseConnect(Connect event) {
    std::vector<std::function<void()>> handlers;
    for (const auto& [id, h] : connectHandlers_)
        if (h.first == event) handlers.push_back(h.second);
    for (const auto& h : handlers)
        if (h) h();
}

}  // namespace hf
