#pragma once
// The platform's services, as the game sees them: one interface per service, held by the World, so
// that a test's fresh World starts clean. The app registers an implementation of each at start-up
// (the desktop's own, or a stand-in from sdk/); a service that nothing registered is its interface's
// fallback, a harmless one that says once in the log that nothing stands behind it.
//
// Adding a service (the Java bridge, an ad network, attribution, permissions, the web view):
//   1. a header here with `class X : public Service { ...; static std::unique_ptr<X> Fallback(World&); };`
//   2. one line where the app registers its services: `Platform(world).Register<X>(std::make_unique<...>(...));`
// and the game calls `Platform(world).Get<X>()`.
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "engine/core/World.h"

namespace hf {

class Service {
public:
    virtual ~Service() = default;
};

class PlatformServices : public System {
public:
    explicit PlatformServices(World& world) : world_(world) {}

    // Makes `impl` the World's service `I` (replacing any other); returns it as its own type.
    template <class I, class Impl>
    Impl& Register(std::unique_ptr<Impl> impl) {
        static_assert(std::is_base_of_v<I, Impl> && std::is_base_of_v<Service, I>);
        Impl& ref = *impl;
        registered_[typeid(I)] = std::move(impl);
        return ref;
    }
    // The registered service, else the interface's fallback (made once per World).
    template <class I>
    I& Get() {
        if (auto it = registered_.find(typeid(I)); it != registered_.end()) return static_cast<I&>(*it->second);
        std::unique_ptr<Service>& slot = fallbacks_[typeid(I)];
        if (!slot) slot = I::Fallback(world_);
        return static_cast<I&>(*slot);
    }
    template <class I>
    bool Has() const {
        return registered_.count(typeid(I)) > 0;
    }

private:
    World& world_;
    std::unordered_map<std::type_index, std::unique_ptr<Service>> registered_, fallbacks_;
};

inline PlatformServices& Platform(World& world) { return world.GetSystem<PlatformServices>(); }

}  // namespace hf
