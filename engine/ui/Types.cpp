#include "engine/ui/Types.h"

#include "engine/core/Registry.h"

namespace hf {
void RegisterUiTypes() {}
}  // namespace hf
