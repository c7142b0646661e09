#include "engine/core/LogOnce.h"

#include <string>
#include <unordered_set>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace hf {

namespace {
// The lines a World has written through LogOnce; it goes with the World, so a fresh one logs again.
struct LoggedOnce : System {
    std::unordered_set<std::string> lines;
};
}  // namespace

bool LogOnce(World& world, std::string_view line) {
    if (!world.GetSystem<LoggedOnce>().lines.emplace(line).second) return false;
    log::Write(line);
    return true;
}

void LogMissingReference(const Component& owner, std::string_view field) {
    const TypeInfo* info = owner.Type();
    const std::string type = info && !info->name.empty() ? info->name : std::string("component");
    LogOnce(owner.world(), type + " " + owner.gameObject().Path() + ": " + std::string(field) +
                               " is not set (or its target is gone)");
}

}  // namespace hf
