/*
 * Defines the audio module's registration function, whose body is empty here.
 */
#include "engine/audio/Types.h"

#include "engine/core/Registry.h"

namespace hf {
void RegisterAudioTypes() {}
}  // namespace hf
