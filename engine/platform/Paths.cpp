#include "engine/platform/Paths.h"

#include "engine/platform/desktop/DesktopPaths.h"

namespace hf {

std::unique_ptr<Paths> Paths::Fallback(World&) { return std::make_unique<DesktopPaths>(); }

}  // namespace hf
