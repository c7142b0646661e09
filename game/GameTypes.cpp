#include "game/GameTypes.h"

#include "engine/core/Registry.h"

namespace hf {
void RegisterGameTypes() {}
}  // namespace hf
