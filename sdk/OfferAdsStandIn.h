#pragma once
// The offer network, simulated: it connects by itself on first use (fails with "adFill" none),
// placements by name whose content is requested (fill from "adFill") and shown full screen (a name
// with "Rewarded" shows as a video), with events for every placement to every subscriber, on the
// frame thread.
#include <map>
#include <memory>
#include <string>

#include "engine/platform/OfferAds.h"
#include "sdk/AdFill.h"
#include "sdk/AdScreenStandIn.h"
#include "sdk/StandInWorker.h"

namespace hf {

class OfferAdsStandIn : public OfferAds {
public:
    OfferAdsStandIn(World& world, AdScreenStandIn& screen) : screen_(screen), fill_(world, 0x4F46), worker_(world) {}

    bool IsConnected() override;
    std::shared_ptr<Placement> CreatePlacement(const std::string& name) override;
    void RequestContent(const std::shared_ptr<Placement>& placement) override;
    void ShowContent(const std::shared_ptr<Placement>& placement) override;
    void CompleteActionRequest(const ActionRequest& request) override;
    Subscription Subscribe(std::function<void(const PlacementEvent&)> handler) override;
    Subscription Subscribe(Connect event, std::function<void()> handler) override;
    void Unsubscribe(Subscription s) override;

    // ---- for tests ----
    // Drops or makes the connection at once (a lost connection, a late one), raising its event.
    void SetConnected(bool connected);
    size_t PlacementSubscribers() const { return placementHandlers_.size(); }
    size_t ConnectSubscribers(Connect event) const;
    int CompletedActions() const { return completed_; }
    int Requests() const { return requests_; }
    size_t Pending() const { return worker_.Pending(); }

private:
    class SimPlacement;
    void Raise(PlacementEvent e);
    void RaiseConnect(Connect event);
    void Later(const std::shared_ptr<Placement>& p, std::function<void(SimPlacement&)> fn);

    AdScreenStandIn& screen_;
    AdFill fill_;
    bool connected_ = false, connecting_ = false;
    Subscription next_ = 0;
    int completed_ = 0, requests_ = 0, actions_ = 0;
    std::map<Subscription, std::function<void(const PlacementEvent&)>> placementHandlers_;
    std::map<Subscription, std::pair<Connect, std::function<void()>>> connectHandlers_;
    StandInWorker worker_;  // last
};

}  // namespace hf
