#pragma once
// The sway of a zoomed view, shared by the in-game, practice and tutorial controllers: while `zoomed`
// holds, the camera drifts towards a random offset of up to `speed` degrees on each axis, eased in over
// half-second segments. The routine belongs to `owner` and reads its fields through the references.
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace hf {

class Component;
class Transform;

Routine AimSway(Component& owner, const Ref<Transform>& camera, const bool& zoomed, float speed);

}  // namespace hf
