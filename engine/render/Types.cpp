/*
 * Enters the camera, mesh renderer and light types in the one registry, each under the string name
 * passed with it.
 */
#include "engine/render/Types.h"

#include "engine/core/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"

namespace hf {
void RegisterRenderTypes() {
    Registry& r = Registry::Get();
    r.Register<Camera>("Camera");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<Light>("Light");
}
}  // namespace hf
