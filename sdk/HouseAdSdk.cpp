/*
 * Plays the part of a Java ad SDK behind the simulated bridge. Install registers the Java methods;
 * init adds a listener, readyAd loads an ad after a latency and marks it ready, and createAd
 * spends that mark to put the ad on the shared screen. Results return as listener calls, either at
 * once through Notify or delayed through Answer. mutex_ guards the flags, unit ids and listeners,
 * and is released before a call goes out to the bridge or the screen, since a listener may call
 * straight back in.
 */
#include "sdk/HouseAdSdk.h"

#include "engine/core/Log.h"

namespace hf {

namespace {

// These values arrive from the Java side as plain ints and also index ready_ and units_.
[[maybe_unused]] constexpr int32_t kBanner = 0, kInterstitial = 1, kVideo = 2, kPoint = 3;  // ad kinds, not all used here
constexpr const char* kOnInit = "(ZLjava/lang/String;)V";
constexpr const char* kOnError = "(ILjava/lang/String;Ljava/lang/String;)V";
constexpr const char* kOnReady = "(IZLjava/lang/String;)V";
constexpr const char* kOnReward = "(ILjava/lang/String;I)V";
constexpr const char* kOnClose = "(ILjava/lang/String;)V";
// readyAd judges a unit id by this length alone; the characters are not examined.
constexpr size_t kUnitLength = 36;

// The SDK of one World.
struct InstalledHouseAdSdk : System {
    // Weak, so this slot does not prolong the SDK's life and Of gives null once its owners have
    // let go.
    std::weak_ptr<HouseAdSdk> sdk;
};

// The empty error marks success; without an argument this serves as the return of a void method.
JavaResult Ok(JavaValue v = {}) { return {std::move(v), {}}; }

// What the point window lists: offers of the network's other apps, paid in its own points.
const std::vector<AdScreen::Offer>& SampleOffers() {
    static const std::vector<AdScreen::Offer> offers = {
        {"SAMPLE PUZZLE", "Install it and clear 10 levels", "+300 points"},
        {"SAMPLE RACER", "Win your first 3 races", "+500 points"},
        {"SAMPLE FARM", "Play on 3 different days", "+800 points"},
    };
    return offers;
}

}  // namespace

HouseAdSdk::HouseAdSdk(World& world, JavaSimulation& bridge, AdScreenStandIn& screen)
    : world_(world), bridge_(bridge), screen_(screen), instance_(JavaSimulation::NewObject(kClass)), fill_(world, 0x4853), worker_(world) {}

std::shared_ptr<HouseAdSdk> HouseAdSdk::Install(World& world, JavaSimulation& bridge, AdScreenStandIn& screen) {
    auto sdk = std::make_shared<HouseAdSdk>(world, bridge, screen);
    world.GetSystem<InstalledHouseAdSdk>().sdk = sdk;
    using Args = const std::vector<JavaValue>&;
    std::weak_ptr<HouseAdSdk> weak = sdk;
    // The bridge owns the methods and the methods own the SDK.
    auto def = [&](const char* name, const char* sig, bool isStatic, std::function<JavaResult(HouseAdSdk&, Args)> body) {
        // The receiver is ignored, so a call on whatever object the Java side holds reaches this
        // one SDK.
        bridge.DefineMethod(kClass, name, sig, isStatic, [sdk, body](const JavaRef&, Args a) { return body(*sdk, a); });
    };
    def("getInstance", "()Lcom/halvo/aos_lumit2d_sdk/Lumit2d;", true, [](HouseAdSdk& s, Args) { return Ok(JavaValue(s.instance_)); });
    def("init", "(Landroid/app/Activity;Lcom/halvo/aos_lumit2d_sdk/listener/IListenerLumit2d;)V", false,
        [](HouseAdSdk& s, Args a) { return s.Init(a); });
    def("readyAd", "(ILjava/lang/String;)V", false, [](HouseAdSdk& s, Args a) { return s.ReadyAd(a); });
    def("isReadyAd", "(I)Z", false, [](HouseAdSdk& s, Args a) {
        std::lock_guard lock(s.mutex_);
        // readyAd refuses the point product, so its ready_ flag is never set; its answer comes
        // from the init state and the offers instead.
        const int32_t p = a[0].Int();
        // POINT: whether the point window has offers to show.
        if (p == kPoint) return Ok(JavaValue(s.initAnswered_ && !s.PointOffers().empty()));
        return Ok(JavaValue(Valid(p) && s.ready_[p]));
    });
    def("createAd", "(I)V", false, [](HouseAdSdk& s, Args a) { return s.CreateAd(a); });
    def("removeBanner", "()V", false, [](HouseAdSdk& s, Args) {
        {
            std::lock_guard lock(s.mutex_);
            // With the flag down, a later CloseBanner returns early, so a banner the game removed
            // sends no onClose.
            s.bannerUp_ = false;
        }
        // The key is the SDK's address, the same one CreateAd passes as `this`.
        s.screen_.SetBanner(&s, "", false);
        return Ok();
    });
    def("createPointWindow", "()V", false, [](HouseAdSdk& s, Args) {
        // No close callback is given, so closing the offers tells the listeners nothing. A refusal
        // is reported at once, before createPointWindow returns.
        if (!s.screen_.ShowFullScreen(AdScreen::Kind::Offers, "House ad", nullptr, s.PointOffers()))
            s.Notify("onError", kOnError, {JavaValue(kPoint), JavaValue("createPointWindow"), JavaValue("another ad is on screen")});
        return Ok();
    });
    def("setServer", "(I)V", false, [](HouseAdSdk& s, Args a) {
        std::lock_guard lock(s.mutex_);
        s.server_ = a[0].Int();
        // server_ holds the latest value, the list the calls in order, repeats included.
        s.setServerCalls_.push_back(s.server_);
        return Ok();
    });
    def("getServer", "()I", false, [](HouseAdSdk& s, Args) {
        std::lock_guard lock(s.mutex_);
        return Ok(JavaValue(s.server_));
    });
    // The signatures are the constants that Notify and Answer send with, so the declaration and
    // the calls change together.
    bridge.DefineInterface(kListener, {{"onInit", kOnInit},
                                       {"onSuccess", kOnError},
                                       {"onError", kOnError},
                                       {"onReady", kOnReady},
                                       {"onCreate", kOnReady},
                                       {"onReward", kOnReward},
                                       {"onClose", kOnClose}});
    return sdk;
}

HouseAdSdk* HouseAdSdk::Of(World& world) {
    InstalledHouseAdSdk* slot = world.FindSystem<InstalledHouseAdSdk>();
    // The temporary shared_ptr ends with this statement: the raw pointer keeps nothing alive, so
    // use it at once rather than store it.
    return slot ? slot->sdk.lock().get() : nullptr;
}

// Frame thread: the listeners hear it at once.
void HouseAdSdk::Notify(const std::string& method, const std::string& signature, std::vector<JavaValue> args) {
    std::vector<JavaRef> listeners;
    {
        std::lock_guard lock(mutex_);
        // Calling from a copy frees the lock and lets a listener call init meanwhile without
        // disturbing the loop.
        listeners = listeners_;
    }
    // A failing listener is logged and the remaining ones are still called.
    for (const JavaRef& l : listeners)
        if (JavaResult r = bridge_.Call(l, method, signature, args); !r) log::Write("Lumit2d SDK: " + r.error);
}

// The listeners hear it from the worker, a latency later.
void HouseAdSdk::Answer(const std::string& method, const std::string& signature, std::vector<JavaValue> args) {
    // Read again for each answer, so a changed latency setting counts from the next one.
    worker_.SetLatency(fill_.Latency());
    std::weak_ptr<HouseAdSdk> weak = weak_from_this();
    // The SDK is held weakly: an answer still pending when it is gone does nothing.
    worker_.Request([weak, method, signature, args = std::move(args)]() -> std::function<void()> {
        return [weak, method, signature, args] {
            if (auto s = weak.lock()) s->Notify(method, signature, args);
        };
    });
}

JavaResult HouseAdSdk::Init(const std::vector<JavaValue>& a) {
    JavaRef listener = a[1].Object();
    // Fails before anything is counted or stored.
    if (!listener) return JavaResult::Fail("NullPointerException: init without a listener");
    {
        std::lock_guard lock(mutex_);
        ++initCalls_;
        // Registered now, not when onInit arrives, so the listener can already hear other answers.
        // A listener passed twice is stored twice.
        listeners_.push_back(listener);
    }
    // Only the listener that asked hears its init.
    worker_.SetLatency(fill_.Latency());
    std::weak_ptr<HouseAdSdk> weak = weak_from_this();
    worker_.Request([weak, listener]() -> std::function<void()> {
        return [weak, listener] {
            auto s = weak.lock();
            if (!s) return;
            {
                std::lock_guard lock(s->mutex_);
                // Set before onInit goes out, so a listener that asks isReadyAd about points
                // inside onInit sees the SDK as initialised.
                s->initAnswered_ = true;
            }
            if (JavaResult r = s->bridge_.Call(listener, "onInit", kOnInit, {JavaValue(true), JavaValue("init ok")}); !r)
                log::Write("Lumit2d SDK: " + r.error);
        };
    });
    return Ok();
}

JavaResult HouseAdSdk::ReadyAd(const std::vector<JavaValue>& a) {
    const int32_t p = a[0].Int();
    const std::string unit = a[1].String();
    // Refusals reach the listeners as onError; the Java call itself still succeeds.
    if (!Valid(p) || p == kPoint) {
        Answer("onError", kOnError, {JavaValue(p), JavaValue("readyAd"), JavaValue("no such product")});
        return Ok();
    }
    if (unit.size() != kUnitLength) {
        Answer("onError", kOnError, {JavaValue(p), JavaValue("readyAd"), JavaValue("unknown unit id: " + unit)});
        return Ok();
    }
    // Drawn at the request, not in the delayed part, so the fills follow the order of readyAd
    // calls whatever the latency. The refusals above use up no draw.
    const bool fills = fill_.Fills();
    worker_.SetLatency(fill_.Latency());
    std::weak_ptr<HouseAdSdk> weak = weak_from_this();
    worker_.Request([weak, p, unit, fills]() -> std::function<void()> {
        return [weak, p, unit, fills] {
            auto s = weak.lock();
            if (!s) return;
            // A load without a fill leaves an ad that was ready earlier still ready.
            if (!fills) {
                s->Notify("onError", kOnError, {JavaValue(p), JavaValue("readyAd"), JavaValue("no fill")});
                return;
            }
            {
                std::lock_guard lock(s->mutex_);
                // Flag and unit change under one lock and before onReady, so a listener can call
                // createAd from inside that callback.
                s->ready_[p] = true;
                s->units_[p] = unit;
            }
            s->Notify("onReady", kOnReady, {JavaValue(p), JavaValue(true), JavaValue("ready")});
        };
    });
    return Ok();
}

JavaResult HouseAdSdk::CreateAd(const std::vector<JavaValue>& a) {
    const int32_t p = a[0].Int();
    std::string unit;
    {
        std::lock_guard lock(mutex_);
        // An empty unit stands for "not ready" below. A loaded unit cannot be empty, as readyAd
        // checked its length.
        if (!Valid(p) || !ready_[p]) {
            unit.clear();
        } else {
            unit = units_[p];
        }
    }
    if (unit.empty()) {
        Answer("onCreate", kOnReady, {JavaValue(p), JavaValue(false), JavaValue("not ready")});
        return Ok();
    }
    if (p == kBanner) {
        {
            std::lock_guard lock(mutex_);
            // Showing spends the ad: the next createAd needs another readyAd first.
            ready_[p] = false;
            bannerUp_ = true;
        }
        screen_.SetBanner(this, "House", true);
        Answer("onCreate", kOnReady, {JavaValue(p), JavaValue(true), JavaValue("banner")});
        return Ok();
    }
    std::weak_ptr<HouseAdSdk> weak = weak_from_this();
    // Banners have returned above and points are never ready, so what is left is a video or an
    // interstitial. The callback keeps its own copy of the unit, so a later readyAd cannot change
    // what onClose reports.
    const bool shown = screen_.ShowFullScreen(p == kVideo ? AdScreen::Kind::Video : AdScreen::Kind::Interstitial, "House ad",
                                              [weak, p, unit](bool finished) {
                                                  auto s = weak.lock();
                                                  if (!s) return;
                                                  // The reward is requested ahead of the close. A
                                                  // video ended early by the back key gets onClose
                                                  // alone.
                                                  if (p == kVideo && finished) s->Answer("onReward", kOnReward, {JavaValue(p), JavaValue("gold"), JavaValue(1)});
                                                  s->Answer("onClose", kOnClose, {JavaValue(p), JavaValue(unit)});
                                              });
    // The ready flag is still set here, so a refused ad can be created later without a new load.
    if (!shown) {
        Answer("onCreate", kOnReady, {JavaValue(p), JavaValue(false), JavaValue("another ad is on screen")});
        return Ok();
    }
    {
        std::lock_guard lock(mutex_);
        ready_[p] = false;
    }
    Answer("onCreate", kOnReady, {JavaValue(p), JavaValue(true), JavaValue(p == kVideo ? "video" : "interstitial")});
    return Ok();
}

// Takes the banner down as removeBanner does, but also reports onClose with its unit.
void HouseAdSdk::CloseBanner() {
    std::string unit;
    {
        std::lock_guard lock(mutex_);
        // Test and reset share one lock, so a repeated call sends no second onClose.
        if (!bannerUp_) return;
        bannerUp_ = false;
        unit = units_[kBanner];
    }
    screen_.SetBanner(this, "", false);
    Answer("onClose", kOnClose, {JavaValue(kBanner), JavaValue(unit)});
}

// Frame thread (the fill setting is the World's).
std::vector<AdScreen::Offer> HouseAdSdk::PointOffers() const {
    // Under "flaky" the offers are still listed, and no draw is made, so asking does not shift the
    // fills.
    if (fill_.Never()) return {};
    return SampleOffers();
}

int HouseAdSdk::InitCalls() const {
    std::lock_guard lock(mutex_);
    return initCalls_;
}
std::vector<int32_t> HouseAdSdk::SetServerCalls() const {
    // The copy is made under the lock, so the caller can read it without one.
    std::lock_guard lock(mutex_);
    return setServerCalls_;
}
std::string HouseAdSdk::Unit(int product) const {
    std::lock_guard lock(mutex_);
    // Showing an ad clears ready_ but not units_, so the last loaded id can still be read
    // afterwards.
    return Valid(product) ? units_[product] : std::string();
}
bool HouseAdSdk::BannerUp() const {
    std::lock_guard lock(mutex_);
    return bannerUp_;
}

}  // namespace hf
