/*
 * Defines RegisterPhysicsTypes with an empty body, so calling it registers nothing.
 */
#include "engine/physics/Types.h"

#include "engine/core/Registry.h"

namespace hf {
void RegisterPhysicsTypes() {}
}  // namespace hf
