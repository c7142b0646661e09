#pragma once
// Colliders: shapes that ray casts can meet. Each shape is given in its object's local space and
// follows the object's world transform (position, rotation and lossy scale):
//   sphere  - centre moves with the transform; radius scaled by the largest |scale| component;
//   box     - tested in local space through the inverse transform (exact under any scale);
//   capsule - axis along `direction` (0 x, 1 y, 2 z); height scaled by that axis' |scale|,
//             radius by the larger |scale| of the other two axes.
// Only colliders that are enabled on active objects are known to ray casts: they join the world's
// ColliderSet on OnEnable and leave it on OnDisable / OnDestroy.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace hf {

class ColliderSet;

// A ray in world space: unit direction, so that a parameter along it is a distance.
struct Ray {
    Vec3 origin;
    Vec3 direction;
};

// A subclass that overrides OnEnable, OnDisable or OnDestroy calls the base version too.
class Collider : public Component {
public:
    Collider() = default;
    // A copy is a new collider: it joins the set on its own OnEnable.
    Collider(const Collider& o) : Component(o) {}
    ~Collider() override;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Distance along `ray` to where it enters this shape, with the world normal there; false when
    // the ray misses, starts inside (a ray leaving a shape does not hit it), or enters only beyond
    // maxDistance.
    virtual bool Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const = 0;

private:
    friend class ColliderSet;
    void Leave();
    ColliderSet* set_ = nullptr;
    size_t index_ = 0;
};

class SphereCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;

    static void Describe(Fields<SphereCollider>& f) { f.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius); }
    bool Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
};

class BoxCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

    static void Describe(Fields<BoxCollider>& f) { f.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size); }
    bool Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
};

// The axis a capsule lies along; content writes it as 0, 1 or 2.
enum class CapsuleDirection : int { X = 0, Y = 1, Z = 2 };

template <>
struct FieldCodec<CapsuleDirection> {
    static void Load(CapsuleDirection& out, const Json& j, LoadContext& ctx) {
        if (!j.is_number_integer() || j.get<long long>() < 0 || j.get<long long>() > 2)
            ctx.Fail("expected 0 (x), 1 (y) or 2 (z), got " + j.dump());
        out = static_cast<CapsuleDirection>(j.get<int>());
    }
    static Json Save(const CapsuleDirection& v) { return static_cast<int>(v); }
    static void Remap(CapsuleDirection&, const RemapTable&) {}
};

class CapsuleCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included; never less than the diameter
    CapsuleDirection direction = CapsuleDirection::Y;

    static void Describe(Fields<CapsuleCollider>& f) {
        f.Field("center", &CapsuleCollider::center)
            .Field("radius", &CapsuleCollider::radius)
            .Field("height", &CapsuleCollider::height)
            .Field("direction", &CapsuleCollider::direction);
    }
    bool Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
};

// The live colliders of a World (enabled, on active objects), in no particular order.
class ColliderSet : public System {
public:
    ~ColliderSet() override;
    const std::vector<Collider*>& Live() const { return live_; }

private:
    friend class Collider;
    void Add(Collider& c);
    void Remove(Collider& c);
    std::vector<Collider*> live_;
};

}  // namespace hf
