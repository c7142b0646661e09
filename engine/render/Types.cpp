#include "engine/render/Types.h"

#include "engine/core/Registry.h"

namespace hf {
void RegisterRenderTypes() {}
}  // namespace hf
