#pragma once
// Watches the offer network's own connection at start-up and logs how it went. The network's
// placement loaders (AdControll) wait for the connection themselves; nothing here retries it.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/platform/OfferAds.h"

namespace hf {

class OfferConnect : public Component {
public:
    // The World's registered instance, else one found in it, else a new object named after the class
    // that survives scene changes.
    static OfferConnect* Instance(World& world);

    void Init() {}
    void HandleConnectSuccess();
    void HandleConnectFailure();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void Describe(Fields<OfferConnect>& f);

private:
    OfferAds::Subscription success_ = 0, failure_ = 0;
};

}  // namespace hf
