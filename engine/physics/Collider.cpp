#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace hf {
namespace {

// The object's local-to-world transform applied level by level (scale, then rotation, then
// position, up to the root): the same as Transform::LocalToWorld, exact under any scale and
// shear, without building matrices on every ray.
inline Vec3 ToWorldPoint(const Transform& tr, Vec3 p) {
    for (const Transform* t = &tr; t; t = t->Parent()) p = t->LocalRotation() * (t->LocalScale() * p) + t->LocalPosition();
    return p;
}

inline Vec3 LossyScale(const Transform& tr) {
    Vec3 s(1);
    for (const Transform* t = &tr; t; t = t->Parent()) s *= t->LocalScale();
    return s;
}

// The ray in the object's local space (through the inverse, root first). The direction keeps the
// scale, so a parameter along the local ray is still the world distance. False when a scale
// component is zero somewhere up the chain (the shape is flat: nothing to meet).
bool ToLocalRay(const Transform& tr, const Ray& ray, Vec3& o, Vec3& d) {
    const Transform* chain[32];
    std::vector<const Transform*> deep;
    int n = 0;
    for (const Transform* t = &tr; t; t = t->Parent()) {
        if (n < 32) chain[n++] = t;
        else deep.push_back(t);
    }
    o = ray.origin;
    d = ray.direction;
    auto step = [&](const Transform* t) {
        Vec3 s = t->LocalScale();
        if (s.x == 0 || s.y == 0 || s.z == 0) return false;
        Quat inv = glm::conjugate(t->LocalRotation());
        o = (inv * (o - t->LocalPosition())) / s;
        d = (inv * d) / s;
        return true;
    };
    for (size_t i = deep.size(); i-- > 0;)
        if (!step(deep[i])) return false;
    for (int i = n; i-- > 0;)
        if (!step(chain[i])) return false;
    return true;
}

// A local normal to world space: the inverse transpose, leaf first.
inline Vec3 ToWorldNormal(const Transform& tr, Vec3 n) {
    for (const Transform* t = &tr; t; t = t->Parent()) n = t->LocalRotation() * (n / t->LocalScale());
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

bool SphereCollider::Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    const Transform& tr = transform();
    Vec3 c = ToWorldPoint(tr, center);
    Vec3 s = LossyScale(tr);
    float r = std::max(radius, 0.0f) * MaxAbs(MaxAbs(s.x, s.y), s.z);
    if (!(r > 0)) return false;
    float t;
    if (!EnterSphere(ray, c, r, t) || t > maxDistance) return false;
    distance = t;
    normal = (ray.origin + ray.direction * t - c) / r;
    return true;
}

bool BoxCollider::Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    const Transform& tr = transform();
    Vec3 lo, ld;
    if (!ToLocalRay(tr, ray, lo, ld)) return false;
    Vec3 half = glm::abs(size) * 0.5f;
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
    normal = ToWorldNormal(tr, n);
    return true;
}

bool CapsuleCollider::Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    int ax = std::clamp(static_cast<int>(direction), 0, 2);
    Vec3 c = center, axisDir(0);
    axisDir[ax] = 1;
    Vec3 s(1);
    for (const Transform* t = &transform(); t; t = t->Parent()) {
        Quat q = t->LocalRotation();
        Vec3 ls = t->LocalScale();
        c = q * (ls * c) + t->LocalPosition();
        axisDir = q * (ls * axisDir);
        s *= ls;
    }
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
