#pragma once
// Colliders: shapes that ray casts can meet. Each shape is given in its object's local space and
// follows the object's world transform (position, rotation and lossy scale):
//   sphere  - centre moves with the transform; radius scaled by the largest |scale| component;
//   box     - tested in local space through the inverse transform (exact under any scale);
//   capsule - axis along `direction` (0 x, 1 y, 2 z); height scaled by that axis' |scale|,
//             radius by the larger |scale| of the other two axes.
// Only colliders that are enabled on active objects are known to ray casts: they join the world's
// ColliderSet on OnEnable and leave it on OnDisable / OnDestroy.
#include <cstdint>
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

// Where an object stands in the world: its local-to-world map (the parent chain composed, exact
// under any scale and shear) and the product of the local scales along the chain.
struct Placement {
    glm::mat3 linear{1};
    Vec3 position{0, 0, 0};
    Vec3 lossyScale{1, 1, 1};
    float stretch = 1;  // no vector grows by more under `linear` (the levels' largest |scale| multiplied)

    static Placement Of(const Transform& t);  // walks the whole parent chain
    // The placement of `t` given its parent's (null for a root object).
    static Placement Compose(const Placement* parent, const Transform& t);
    Vec3 Point(const Vec3& p) const { return linear * p + position; }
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
    bool Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const;
    // The same with the placement of the object's parent already known (null for a root object):
    // a ray cast works out each parent's placement once, and the colliders of a model share them.
    virtual bool Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                           Vec3& normal) const = 0;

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
    using Collider::Intersect;
    bool Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                   Vec3& normal) const override;
};

class BoxCollider : public Collider {
public:
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};

    static void Describe(Fields<BoxCollider>& f) { f.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size); }
    using Collider::Intersect;
    bool Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                   Vec3& normal) const override;
};

// The axis a capsule lies along; content writes it as 0, 1 or 2.
enum class CapsuleDirection : int { X = 0, Y = 1, Z = 2 };

template <>
struct FieldCodec<CapsuleDirection> {
    static void Load(CapsuleDirection& out, const Json& j, LoadContext& ctx);
    static void Save(const CapsuleDirection& v, Json& out) { detail::PutInt(out, static_cast<int>(v)); }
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
    using Collider::Intersect;
    bool Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                   Vec3& normal) const override;
};

// The live colliders of a World (enabled, on active objects), in no particular order.
class ColliderSet : public System {
public:
    ~ColliderSet() override;
    const std::vector<Collider*>& Live() const { return live_; }

    // Placements of the colliders' parents, remembered across ray casts. A placement depends only
    // on the local position, rotation and scale of each level up the chain, so a remembered one is
    // used only while every level still holds the very values (bit for bit) and the very parent it
    // was composed from; each level is checked once per cast (colliders of one model share their
    // parents). A transform moved, turned or re-parented between two casts is always seen.
    // Frame thread only.
    void BeginCast();  // before the first placement of each cast
    // Valid until the next call.
    const Placement& PlacementOf(const Transform& t);

private:
    friend class Collider;
    void Add(Collider& c);
    void Remove(Collider& c);
    std::vector<Collider*> live_;

    struct MemoEntry {
        const Transform* key = nullptr;
        const Transform* parent = nullptr;
        uint32_t stamp = 0;        // the cast that last confirmed it
        uint64_t version = 0;      // new whenever `placed` is composed again
        uint64_t parentVersion = 0;
        float local[10] = {};      // position, rotation, scale it was composed from
        Placement placed;
    };
    // Four ways per set; a new entry takes the way confirmed longest ago.
    static constexpr size_t kMemoWays = 4;
    static constexpr size_t kMemoSets = 64;  // a power of two
    MemoEntry* MemoSet(const Transform* t);
    const MemoEntry* MemoFind(const Transform* t);  // null when not held
    // Held, or a cleared way for it (never `keep`, the level above).
    MemoEntry& MemoSlot(const Transform* t, const MemoEntry* keep);

    std::vector<MemoEntry> memo_ = std::vector<MemoEntry>(kMemoWays * kMemoSets);
    std::vector<const Transform*> chain_;
    uint32_t stamp_ = 0;
    uint64_t versions_ = 0;
};

}  // namespace hf
