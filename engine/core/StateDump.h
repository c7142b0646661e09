#pragma once
// The state dump (--dump-state): one JSON object that each module or game system adds its own
// fields to, through a contributor registered by name at start-up.
//
//   hf::RegisterStateDumper("gold", [](World& w, Json& j) { j["gold"] = UserData::I(w)->gold(); });
//
// Only declares the JSON type; a contributor that writes fields includes engine/core/Json.h.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace hf {

class World;

using StateDumper = std::function<void(World&, nlohmann::json&)>;

// Process-wide, like the type registry. Registering a name again replaces that contributor.
void RegisterStateDumper(const std::string& name, StateDumper fn);
void UnregisterStateDumper(const std::string& name);

// A JSON object filled by every contributor, in name order. A contributor that throws is reported
// under "dumpErrors" by name, and the others still run.
nlohmann::json DumpState(World& world);
// The fields of the one contributor registered as `name` (an empty object when there is none).
nlohmann::json DumpStatePart(World& world, const std::string& name);

}  // namespace hf
