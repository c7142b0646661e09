/*
 * Registers the three collider shapes with the shared Registry, each under its class name as a
 * string.
 */
#include "engine/physics/Types.h"

#include "engine/core/Registry.h"
#include "engine/physics/Collider.h"

namespace hf {
void RegisterPhysicsTypes() {
    Registry& r = Registry::Get();
    r.Register<SphereCollider>("SphereCollider");
    r.Register<BoxCollider>("BoxCollider");
    r.Register<CapsuleCollider>("CapsuleCollider");
}
}  // namespace hf
