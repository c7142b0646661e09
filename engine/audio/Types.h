#pragma once

namespace hf {
// Registers this module's component types with the registry under the names content uses.
void RegisterAudioTypes();
}  // namespace hf
