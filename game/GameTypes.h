#pragma once

namespace hf {
// Registers every game component type with the registry under the names content uses.
void RegisterGameTypes();
}  // namespace hf
