#pragma once
// The offer network: named placements whose content is requested and shown, with events raised for
// every placement, and the SDK's own connection at start-up. Events run on the frame thread.
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class OfferAds : public Service {
public:
    class Placement {
    public:
        virtual ~Placement() = default;
        virtual std::string Name() const = 0;
    };
    // The network asks the game to complete a reward action.
    struct ActionRequest {
        int id = 0;
    };
    enum class Event { RequestSuccess, RequestFailure, ContentReady, ContentShow, ContentDismiss, RewardRequest };
    struct PlacementEvent {
        Event event = Event::RequestSuccess;
        Placement* placement = nullptr;
        std::string error;         // RequestFailure
        ActionRequest request;     // RewardRequest
        std::string itemId;        // RewardRequest
        int quantity = 0;          // RewardRequest
    };
    enum class Connect { Success, Failure };
    using Subscription = int;

    // The SDK connects by itself at start-up; placements are requested only once it is connected.
    virtual bool IsConnected() = 0;
    virtual std::shared_ptr<Placement> CreatePlacement(const std::string& name) = 0;
    virtual void RequestContent(const std::shared_ptr<Placement>& placement) = 0;
    virtual void ShowContent(const std::shared_ptr<Placement>& placement) = 0;
    virtual void CompleteActionRequest(const ActionRequest& request) = 0;

    virtual Subscription Subscribe(std::function<void(const PlacementEvent&)> handler) = 0;
    virtual Subscription Subscribe(Connect event, std::function<void()> handler) = 0;
    virtual void Unsubscribe(Subscription s) = 0;

    // No network: never connected.
    static std::unique_ptr<OfferAds> Fallback(World& world);
};

}  // namespace hf
