#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Transform.h"

namespace hf {

void FieldCodec<CapsuleDirection>::Load(CapsuleDirection& out, const Json& j, LoadContext& ctx) {
    if (!j.is_number_integer() || j.get<long long>() < 0 || j.get<long long>() > 2)
        ctx.Fail("expected 0 (x), 1 (y) or 2 (z), got " + j.dump());
    out = static_cast<CapsuleDirection>(j.get<int>());
}
namespace {

// An object's own level (scale, then rotation, then position) is applied directly and its
// parent's placement, when it has one, as a matrix: the same map as Transform::LocalToWorld.
inline Vec3 ToWorldPoint(const Transform& t, const Placement* parent, const Vec3& p) {
    Vec3 q = t.LocalRotation() * (t.LocalScale() * p) + t.LocalPosition();
    return parent ? parent->Point(q) : q;
}

inline Vec3 ToWorldVector(const Transform& t, const Placement* parent, const Vec3& v) {
    Vec3 q = t.LocalRotation() * (t.LocalScale() * v);
    return parent ? parent->linear * q : q;
}

inline Vec3 LossyScale(const Transform& t, const Placement* parent) {
    return parent ? parent->lossyScale * t.LocalScale() : t.LocalScale();
}

inline bool HasZero(const Vec3& v) { return v.x == 0 || v.y == 0 || v.z == 0; }

// The ray in the object's local space (through the inverse map, parent first). The direction keeps
// the scale, so a parameter along the local ray is still the world distance. False when a scale
// somewhere up the chain is zero (the shape is flat: nothing to meet). `parentInv` is the inverse
// of the parent's linear map, for the normal on the way back.
bool ToLocalRay(const Transform& t, const Placement* parent, const Ray& ray, glm::mat3& parentInv, Vec3& o,
                Vec3& d) {
    o = ray.origin;
    d = ray.direction;
    if (parent) {
        if (HasZero(parent->lossyScale)) return false;
        parentInv = glm::inverse(parent->linear);
        o = parentInv * (o - parent->position);
        d = parentInv * d;
    }
    Vec3 s = t.LocalScale();
    if (HasZero(s)) return false;
    Quat inv = glm::conjugate(t.LocalRotation());
    o = (inv * (o - t.LocalPosition())) / s;
    d = (inv * d) / s;
    return std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && std::isfinite(d.x) &&
           std::isfinite(d.y) && std::isfinite(d.z);
}

// A local normal to world space: the inverse transpose, own level first.
inline Vec3 ToWorldNormal(const Transform& t, const Placement* parent, const glm::mat3& parentInv, Vec3 n) {
    n = t.LocalRotation() * (n / t.LocalScale());
    if (parent) n = glm::transpose(parentInv) * n;
    return glm::normalize(n);
}

inline float MaxAbs(float a, float b) { return std::max(std::abs(a), std::abs(b)); }

// Cheap rejection by a sphere around the shape: false when the ray cannot come within `r` of `c`
// before maxDistance.
inline bool MayReach(const Ray& ray, const Vec3& c, float r, float maxDistance) {
    r = r * 1.0001f + 1e-6f;  // a margin for rounding: the exact test decides
    Vec3 oc = ray.origin - c;
    float b = glm::dot(oc, ray.direction);
    float cc = glm::dot(oc, oc) - r * r;
    if (cc <= 0) return true;  // the origin is within the bound
    if (b > 0) return false;   // outside and moving away
    float disc = b * b - cc;
    if (disc < 0) return false;
    return -b - std::sqrt(disc) <= maxDistance;
}

// Entry into a sphere from outside; false when the origin is inside or the sphere is behind.
inline bool EnterSphere(const Ray& ray, const Vec3& c, float r, float& t) {
    Vec3 oc = ray.origin - c;
    float b = glm::dot(oc, ray.direction);
    float cc = glm::dot(oc, oc) - r * r;
    if (cc < 0) return false;
    float disc = b * b - cc;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}

}  // namespace

// ---------------------------------------------------------------- placement

Placement Placement::Compose(const Placement* parent, const Transform& t) {
    glm::mat3 l = glm::mat3_cast(t.LocalRotation());
    Vec3 ls = t.LocalScale();
    l[0] *= ls.x;
    l[1] *= ls.y;
    l[2] *= ls.z;
    float grow = std::max(MaxAbs(ls.x, ls.y), std::abs(ls.z));
    Placement out;
    if (!parent) {
        out.linear = l;
        out.position = t.LocalPosition();
        out.lossyScale = ls;
        out.stretch = grow;
        return out;
    }
    out.linear = parent->linear * l;
    out.position = parent->Point(t.LocalPosition());
    out.lossyScale = parent->lossyScale * ls;
    out.stretch = parent->stretch * grow;
    return out;
}

bool Collider::Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    const Transform* parent = transform().Parent();
    if (!parent) return Intersect(ray, nullptr, maxDistance, distance, normal);
    Placement pl = Placement::Of(*parent);
    return Intersect(ray, &pl, maxDistance, distance, normal);
}

Placement Placement::Of(const Transform& t) {
    const Transform* chain[32];
    std::vector<const Transform*> deep;
    int n = 0;
    for (const Transform* p = &t; p; p = p->Parent()) {
        if (n < 32) chain[n++] = p;
        else deep.push_back(p);
    }
    Placement pl;
    bool root = true;
    auto down = [&](const Transform* p) {
        pl = Compose(root ? nullptr : &pl, *p);
        root = false;
    };
    for (size_t i = deep.size(); i-- > 0;) down(deep[i]);
    for (int i = n; i-- > 0;) down(chain[i]);
    return pl;
}

void ColliderSet::BeginCast() {
    if (++stamp_ == 0) {  // wrapped: old stamps could match again
        for (MemoEntry& e : memo_) e.stamp = 0;
        stamp_ = 1;
    }
}

namespace {
void LocalValues(const Transform& t, float out[10]) {
    Vec3 p = t.LocalPosition(), s = t.LocalScale();
    Quat q = t.LocalRotation();
    const float v[10] = {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
    std::memcpy(out, v, sizeof v);
}
}  // namespace

ColliderSet::MemoEntry* ColliderSet::MemoSet(const Transform* t) {
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t));
    size_t set = static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 40) & (kMemoSets - 1);
    return &memo_[set * kMemoWays];
}

const ColliderSet::MemoEntry* ColliderSet::MemoFind(const Transform* t) {
    MemoEntry* ways = MemoSet(t);
    for (size_t i = 0; i < kMemoWays; ++i)
        if (ways[i].key == t) return &ways[i];
    return nullptr;
}

ColliderSet::MemoEntry& ColliderSet::MemoSlot(const Transform* t, const MemoEntry* keep) {
    MemoEntry* ways = MemoSet(t);
    MemoEntry* oldest = nullptr;
    for (size_t i = 0; i < kMemoWays; ++i) {
        if (ways[i].key == t) return ways[i];
        if (&ways[i] != keep && (!oldest || ways[i].stamp < oldest->stamp)) oldest = &ways[i];
    }
    *oldest = MemoEntry{};
    return *oldest;
}

const Placement& ColliderSet::PlacementOf(const Transform& t) {
    if (const MemoEntry* known = MemoFind(&t); known && known->stamp == stamp_) return known->placed;
    // Up to the nearest ancestor already confirmed in this cast (or the root), then back down,
    // confirming or composing each level.
    chain_.clear();
    const MemoEntry* above = nullptr;
    for (const Transform* p = &t; p; p = p->Parent()) {
        const MemoEntry* m = MemoFind(p);
        if (m && m->stamp == stamp_) {
            above = m;
            break;
        }
        chain_.push_back(p);
    }
    for (size_t i = chain_.size(); i-- > 0;) {
        const Transform& cur = *chain_[i];
        MemoEntry& m = MemoSlot(&cur, above);
        float local[10];
        LocalValues(cur, local);
        bool same = m.key == &cur && m.parent == cur.Parent() && m.version != 0 &&
                    (above ? m.parentVersion == above->version : m.parentVersion == 0) &&
                    std::memcmp(m.local, local, sizeof local) == 0;
        if (!same) {
            m.placed = Placement::Compose(above ? &above->placed : nullptr, cur);
            m.key = &cur;
            m.parent = cur.Parent();
            m.parentVersion = above ? above->version : 0;
            m.version = ++versions_;
            std::memcpy(m.local, local, sizeof local);
        }
        m.stamp = stamp_;
        above = &m;
    }
    return above->placed;
}

// ---------------------------------------------------------------- registration

Collider::~Collider() { Leave(); }

void Collider::OnEnable() {
    if (!set_) world().GetSystem<ColliderSet>().Add(*this);
}

void Collider::OnDisable() { Leave(); }
void Collider::OnDestroy() { Leave(); }

void Collider::Leave() {
    if (set_) set_->Remove(*this);
}

ColliderSet::~ColliderSet() {
    for (Collider* c : live_) c->set_ = nullptr;
}

void ColliderSet::Add(Collider& c) {
    c.set_ = this;
    c.index_ = live_.size();
    live_.push_back(&c);
}

void ColliderSet::Remove(Collider& c) {
    size_t i = c.index_;
    if (i < live_.size() && live_[i] == &c) {
        live_[i] = live_.back();
        live_[i]->index_ = i;
        live_.pop_back();
    }
    c.set_ = nullptr;
}

// ---------------------------------------------------------------- shapes

bool SphereCollider::Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                               Vec3& normal) const {
    const Transform& tr = transform();
    Vec3 c = ToWorldPoint(tr, parent, center);
    Vec3 s = LossyScale(tr, parent);
    float r = std::max(radius, 0.0f) * MaxAbs(MaxAbs(s.x, s.y), s.z);
    if (!(r > 0)) return false;
    float t;
    if (!EnterSphere(ray, c, r, t) || t > maxDistance) return false;
    distance = t;
    normal = (ray.origin + ray.direction * t - c) / r;
    return true;
}

bool BoxCollider::Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                            Vec3& normal) const {
    const Transform& tr = transform();
    Vec3 half = glm::abs(size) * 0.5f;
    {
        // A sphere around the box, however the chain turns, scales or shears it.
        Vec3 ls = tr.LocalScale();
        float stretch = std::max(MaxAbs(ls.x, ls.y), std::abs(ls.z)) * (parent ? parent->stretch : 1.0f);
        if (!MayReach(ray, ToWorldPoint(tr, parent, center), glm::length(half) * stretch, maxDistance)) return false;
    }
    glm::mat3 parentInv(1);
    Vec3 lo, ld;
    if (!ToLocalRay(tr, parent, ray, parentInv, lo, ld)) return false;
    Vec3 bmin = center - half, bmax = center + half;
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
        if (ld[i] == 0) {
            if (lo[i] < bmin[i] || lo[i] > bmax[i]) return false;
            continue;
        }
        float t1 = (bmin[i] - lo[i]) / ld[i];
        float t2 = (bmax[i] - lo[i]) / ld[i];
        float s = -1;  // entering through the min face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = i;
            side = s;
        }
        tmax = std::min(tmax, t2);
    }
    // Missed, starts inside or behind, or too far.
    if (axis < 0 || tmin > tmax || tmin < 0 || tmin > maxDistance) return false;
    Vec3 n(0);
    n[axis] = side;
    distance = tmin;
    normal = ToWorldNormal(tr, parent, parentInv, n);
    return true;
}

bool CapsuleCollider::Intersect(const Ray& ray, const Placement* parent, float maxDistance, float& distance,
                                Vec3& normal) const {
    const Transform& tr = transform();
    int ax = std::clamp(static_cast<int>(direction), 0, 2);
    Vec3 c = ToWorldPoint(tr, parent, center);
    Vec3 unitAxis(0);
    unitAxis[ax] = 1;
    Vec3 axisDir = ToWorldVector(tr, parent, unitAxis);
    Vec3 s = LossyScale(tr, parent);
    float r = std::max(radius, 0.0f) * MaxAbs(s[(ax + 1) % 3], s[(ax + 2) % 3]);
    if (!(r > 0)) return false;
    float halfLen = std::max(std::abs(height * s[ax]) * 0.5f - r, 0.0f);
    if (!MayReach(ray, c, halfLen + r, maxDistance)) return false;
    float axisLen = glm::length(axisDir);
    axisDir = axisLen > 0 ? axisDir / axisLen : Vec3(0);
    Vec3 A = c - axisDir * halfLen, B = c + axisDir * halfLen;
    Vec3 ba = B - A, oa = ray.origin - A;
    float baba = glm::dot(ba, ba);

    // Starting inside: closer to the segment than the radius.
    float k = baba > 0 ? std::clamp(glm::dot(oa, ba) / baba, 0.0f, 1.0f) : 0.0f;
    Vec3 off = oa - ba * k;
    if (glm::dot(off, off) < r * r) return false;

    // The entry into the union of the side and the two end spheres is the nearest of the three.
    bool found = false;
    float best = 0;
    Vec3 bestN;
    if (baba > 0) {
        float bard = glm::dot(ba, ray.direction), baoa = glm::dot(ba, oa);
        float qa = baba - bard * bard;
        if (qa > 1e-9f * baba) {
            float qb = baba * glm::dot(oa, ray.direction) - baoa * bard;
            float qc = baba * glm::dot(oa, oa) - baoa * baoa - r * r * baba;
            float h = qb * qb - qa * qc;
            if (h >= 0) {
                float t = (-qb - std::sqrt(h)) / qa;
                float y = baoa + t * bard;
                if (t >= 0 && y > 0 && y < baba) {
                    found = true;
                    best = t;
                    Vec3 p = ray.origin + ray.direction * t;
                    bestN = (p - (A + ba * (y / baba))) / r;
                }
            }
        }
    }
    for (const Vec3& e : {A, B}) {
        float t;
        if (EnterSphere(ray, e, r, t) && (!found || t < best)) {
            found = true;
            best = t;
            bestN = (ray.origin + ray.direction * t - e) / r;
        }
        if (baba == 0) break;
    }
    if (!found || best > maxDistance) return false;
    distance = best;
    normal = bestN;
    return true;
}

}  // namespace hf
