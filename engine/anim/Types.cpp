/*
 * Holds a registration function with an empty body: calling it registers nothing.
 */
#include "engine/anim/Types.h"

#include "engine/core/Registry.h"

namespace hf {
void RegisterAnimTypes() {}
}  // namespace hf
