/*
 * Finds the nearest live collider along a ray. The direction is made unit length, the ColliderSet
 * begins a cast, and each collider whose layer passes is tested with the best distance so far as
 * its limit, so the range shrinks with every hit. BeginCast has to precede PlacementOf, which
 * trusts a remembered placement unchecked only under the current stamp.
 */
#include "engine/physics/Physics.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace hf {
namespace {
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

bool Raycast(World& world, Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance) || maxDistance < 0) return false;
    // Scale by the largest component first so that huge directions do not overflow the length.
    float big = std::max(std::max(std::abs(direction.x), std::abs(direction.y)), std::abs(direction.z));
    if (!(big > 0)) return false;
    direction /= big;
    // For example (3e30, 4e30, 0) is now (0.75, 1, 0) with length 1.25, giving (0.6, 0.8, 0).
    direction /= glm::length(direction);

    ColliderSet* set = world.FindSystem<ColliderSet>();
    if (!set) return false;
    set->BeginCast();
    const Ray ray{origin, direction};
    const unsigned mask = static_cast<unsigned>(layerMask) & ~(1u << layers::kIgnoreRaycast);
    Collider* found = nullptr;
    float best = maxDistance;
    Vec3 bestNormal(0);
    // Colliders of one object or model tend to follow each other, sharing a parent.
    const Transform* lastParent = nullptr;
    const Placement* lastPlaced = nullptr;
    for (Collider* c : set->Live()) {
        int layer = c->gameObject().layer();
        if (layer < 0 || layer > 31 || !(mask & (1u << layer))) continue;
        float t;
        Vec3 n;
        const Transform* parent = c->transform().Parent();
        if (parent && parent != lastParent) {
            lastParent = parent;
            // This reference lasts only until the next PlacementOf call, so just the latest is
            // kept.
            lastPlaced = &set->PlacementOf(*parent);
        }
        if (!c->Intersect(ray, parent ? lastPlaced : nullptr, best, t, n)) continue;
        // A first hit may lie exactly at maxDistance; on a later tie the earlier collider stays.
        if (found ? t < best : t <= best) {
            found = c;
            best = t;
            bestNormal = n;
        }
    }
    if (!found) return false;
    hit.collider = found;
    hit.distance = best;
    hit.point = origin + direction * best;
    hit.normal = bestNormal;
    return true;
}

}  // namespace hf
