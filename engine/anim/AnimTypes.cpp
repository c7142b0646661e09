/*
 * Registers the three animation component types, each under its class name as a string, in the
 * registry that Registry::Get returns.
 */
#include "engine/anim/Types.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"

namespace hf {
void RegisterAnimTypes() {
    Registry& r = Registry::Get();
    r.Register<Animator>("Animator");
    r.Register<Animation>("Animation");
    r.Register<ParticleSystem>("ParticleSystem");
}
}  // namespace hf
