/*
 * Logs the offer network's connection events from one object per World. OnEnable subscribes to
 * success and failure and stores the two handles, OnDisable gives them back, and OnDestroy
 * releases the singleton slot. The callbacks hold a Ref and check it, so an event that finds the
 * component gone is ignored.
 */
#include "game/ads/OfferConnect.h"

#include <typeindex>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Services.h"

namespace hf {

OfferConnect* OfferConnect::Instance(World& w) {
    return w.Singleton<OfferConnect>([](World& world) -> OfferConnect* {
        GameObject& go = world.CreateObject("OfferConnect");
        world.DontDestroyOnLoad(&go);
        return &go.AddComponent<OfferConnect>();
    });
}

void OfferConnect::HandleConnectSuccess() { log::Write("OfferConnect: connected to the offer network"); }
void OfferConnect::HandleConnectFailure() { log::Write("OfferConnect: the offer network's connection failed"); }

void OfferConnect::OnEnable() {
    OfferAds& offer = Platform(world()).Get<OfferAds>();
    Ref<OfferConnect> self(this);
    // An enable without the disable before it (never, but cheap to keep right) subscribes once.
    if (!success_)
        success_ = offer.Subscribe(OfferAds::Connect::Success, [self] {
            if (OfferConnect* c = self.Get()) c->HandleConnectSuccess();
        });
    if (!failure_)
        failure_ = offer.Subscribe(OfferAds::Connect::Failure, [self] {
            if (OfferConnect* c = self.Get()) c->HandleConnectFailure();
        });
}

void OfferConnect::OnDisable() {
    OfferAds& offer = Platform(world()).Get<OfferAds>();
    if (success_) offer.Unsubscribe(success_);
    if (failure_) offer.Unsubscribe(failure_);
    // Zero stands for "not subscribed": without this reset the next OnEnable would see old handles
    // and skip subscribing.
    success_ = failure_ = 0;
}

void OfferConnect::OnDestroy() {
    Ref<Component>& slot = world().SingletonSlot(typeid(OfferConnect));
    // The slot is cleared just when it holds this object, so destroying a second instance leaves
    // the registered one in place.
    if (slot.Get() == this) slot.Reset();
}

void OfferConnect::Describe(Fields<OfferConnect>& f) { f.Method("Init", &OfferConnect::Init); }

}  // namespace hf
