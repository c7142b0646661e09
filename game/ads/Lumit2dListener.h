#pragma once
// The game's object behind the SDK's Java listener interface: each Java method arrives by name and
// goes, unchanged, to the same operation of the target. The target is held weakly, so a client that
// is gone while the SDK still holds its listener drops the calls instead of reaching freed memory.
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "game/ads/ILumit2d.h"

namespace hf {

class Lumit2dListener {
public:
    static constexpr const char* kInterface = "com.halvo.aos_lumit2d_sdk.listener.IListenerLumit2d";
    // The listener's Java methods and their signatures, in the interface's order.
    static const std::vector<std::pair<std::string, std::string>>& Methods();

    explicit Lumit2dListener(std::weak_ptr<ILumit2d> target) : iLumit2d(std::move(target)) {}

    // One Java call; false for a method the interface does not have.
    bool Handle(const std::string& method, const std::vector<JavaValue>& args) const;
    // The proxy that the SDK holds (an error when the bridge has no such interface).
    static JavaResult MakeProxy(JavaBridge& bridge, std::weak_ptr<ILumit2d> target);

    std::weak_ptr<ILumit2d> iLumit2d;
};

}  // namespace hf
