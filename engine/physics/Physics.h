#pragma once
// Ray casts against the colliders of a World.
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/physics/Collider.h"

namespace hf {

// Every layer but layers::kIgnoreRaycast.
inline constexpr int kAllLayers = ~0;
inline constexpr int kDefaultRaycastLayers = ~(1 << layers::kIgnoreRaycast);

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};  // unit, world space, facing the ray's origin side
    float distance = 0;

    // The hit collider's transform and object; null when nothing was hit.
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
    GameObject* gameObject() const { return collider ? &collider->gameObject() : nullptr; }
};

// The nearest collider that the ray meets within maxDistance (inclusive); `hit` is filled only on
// true. `direction` is normalised here; a zero, infinite or NaN direction (or origin) meets nothing.
// A collider meets the ray when its object's layer is in layerMask; objects on
// layers::kIgnoreRaycast are never met, whatever the mask, and so are layers outside 0..31.
// Disabled colliders and colliders on inactive objects are never met. A ray that starts inside a
// shape does not meet that shape (it may meet others further on). Frame thread only: the world's
// ColliderSet remembers parents' placements from one cast to the next.
bool Raycast(World& world, Vec3 origin, Vec3 direction, RaycastHit& hit,
             float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kDefaultRaycastLayers);

}  // namespace hf
