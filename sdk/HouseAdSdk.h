#pragma once
// The house-ad SDK's Java side, simulated: the class "com.halvo.aos_lumit2d_sdk.Lumit2d" in the
// desktop's Java bridge (getInstance, init, readyAd, isReadyAd, createAd, removeBanner,
// createPointWindow, setServer, getServer) and its listener interface. It answers from its worker
// (readiness drawn there, the listener called on the frame thread a latency later) and puts its
// banner, interstitial, video and point window on the shared ad screen. The point window lists
// sample offers (none when "adFill" is "none"); isReadyAd(POINT) says whether it has any, once init
// has been answered. Every listener that init registered hears every answer.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "sdk/AdFill.h"
#include "sdk/AdScreenStandIn.h"
#include "sdk/StandInWorker.h"

namespace hf {

class HouseAdSdk : public std::enable_shared_from_this<HouseAdSdk> {
public:
    static constexpr const char* kClass = "com.halvo.aos_lumit2d_sdk.Lumit2d";
    static constexpr const char* kListener = "com.halvo.aos_lumit2d_sdk.listener.IListenerLumit2d";

    // Defines the class and the interface in `bridge`; the bridge's methods keep the SDK alive.
    static std::shared_ptr<HouseAdSdk> Install(World& world, JavaSimulation& bridge, AdScreenStandIn& screen);
    // The SDK installed in `world`'s stand-ins, if any.
    static HouseAdSdk* Of(World& world);

    HouseAdSdk(World& world, JavaSimulation& bridge, AdScreenStandIn& screen);

    // ---- what the SDK saw, for tests ----
    int InitCalls() const;
    std::vector<int32_t> SetServerCalls() const;
    // The last unit id readyAd got for a product.
    std::string Unit(int product) const;
    bool BannerUp() const;
    // The player closes the house banner (the SDK then reports onClose(BANNER, unit)).
    void CloseBanner();
    // Calls every registered listener now, on the calling thread, as the SDK's own threads do on a
    // phone (stress tests). Thread-safe.
    void CallListeners(const std::string& method, const std::string& signature, std::vector<JavaValue> args) {
        Notify(method, signature, std::move(args));
    }
    // What the point window lists now. Frame thread.
    std::vector<AdScreen::Offer> PointOffers() const;
    // Unanswered requests.
    size_t Pending() const { return worker_.Pending(); }

private:
    static bool Valid(int32_t product) { return product >= 0 && product <= 3; }
    void Notify(const std::string& method, const std::string& signature, std::vector<JavaValue> args);
    void Answer(const std::string& method, const std::string& signature, std::vector<JavaValue> args);

    JavaResult Init(const std::vector<JavaValue>& a);
    JavaResult ReadyAd(const std::vector<JavaValue>& a);
    JavaResult CreateAd(const std::vector<JavaValue>& a);

    [[maybe_unused]] World& world_;  // the World this SDK was installed in
    JavaSimulation& bridge_;
    AdScreenStandIn& screen_;
    JavaRef instance_;
    AdFill fill_;

    mutable std::mutex mutex_;
    std::vector<JavaRef> listeners_;
    std::array<bool, 4> ready_{};
    std::array<std::string, 4> units_;
    int initCalls_ = 0;
    bool initAnswered_ = false;
    int32_t server_ = 1;
    std::vector<int32_t> setServerCalls_;
    bool bannerUp_ = false;
    StandInWorker worker_;  // last: stops before the state it answers from goes
};

}  // namespace hf
