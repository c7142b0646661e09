#pragma once

namespace hf {
// Registers this module's component types with the registry under the names content uses
// ("AudioSource"), and the loader that makes clips from audio/<name>.json recipes.
void RegisterAudioTypes();
}  // namespace hf
