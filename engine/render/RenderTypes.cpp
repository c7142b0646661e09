/*
 * Registers the render components under their type names, and declares the settings that a window
 * backend reads. The registry can create or load these types by name only after this has run.
 */
#include "engine/render/Types.h"

#include "engine/core/Registry.h"
#include "engine/core/Settings.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"

namespace hf {
void RegisterRenderTypes() {
    Registry& r = Registry::Get();
    r.Register<Camera>("Camera");
    r.Register<MeshRenderer>("MeshRenderer");
    r.Register<Light>("Light");
    // How a window backend draws the scene.
    DeclareSetting(SettingDecl::Int("msaa", 0, 16, "auto", "multisampling: a sample count, or auto (4 on a graphics card, none on a software renderer)")
                       .Or("auto"));
    // The default is left unset, so absence stays distinct from an explicit off and the choice can
    // follow the hardware.
    DeclareSetting(SettingDecl::Bool("shadows", std::nullopt, "shadows on or off; absent: on with a graphics card, off on a software renderer"));
    DeclareSetting(SettingDecl::Bool("frameOverlay", false, "the frame-time overlay (F3) shows from the start"));
}
}  // namespace hf
