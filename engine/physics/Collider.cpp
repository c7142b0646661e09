#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace hf {
namespace {

// The object's local-to-world transform as a 3x3 linear part and a translation: the same product
// as Transform::LocalToWorld, without building 4x4 matrices on every ray.
struct Affine {
    glm::mat3 m;
    Vec3 t;
    Vec3 lossyScale;
};

inline glm::mat3 LinearPart(const Transform& tr) {
    glm::mat3 r = glm::mat3_cast(tr.LocalRotation());
    Vec3 s = tr.LocalScale();
    r[0] *= s.x;
    r[1] *= s.y;
    r[2] *= s.z;
    return r;
}

inline Affine WorldAffine(const Transform& tr) {
    Affine a{LinearPart(tr), tr.LocalPosition(), tr.LocalScale()};
    for (const Transform* p = tr.Parent(); p; p = p->Parent()) {
        glm::mat3 pm = LinearPart(*p);
        a.t = pm * a.t + p->LocalPosition();
        a.m = pm * a.m;
        a.lossyScale *= p->LocalScale();
    }
    return a;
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
    Affine a = WorldAffine(transform());
    Vec3 c = a.m * center + a.t;
    float r = std::max(radius, 0.0f) * MaxAbs(MaxAbs(a.lossyScale.x, a.lossyScale.y), a.lossyScale.z);
    if (!(r > 0)) return false;
    float t;
    if (!EnterSphere(ray, c, r, t) || t > maxDistance) return false;
    distance = t;
    normal = (ray.origin + ray.direction * t - c) / r;
    return true;
}

bool BoxCollider::Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    Affine a = WorldAffine(transform());
    Vec3 half = glm::abs(size) * 0.5f;
    float bound = half.x * glm::length(a.m[0]) + half.y * glm::length(a.m[1]) + half.z * glm::length(a.m[2]);
    if (!MayReach(ray, a.m * center + a.t, bound, maxDistance)) return false;
    float det = glm::determinant(a.m);
    if (!(std::abs(det) > 1e-18f)) return false;  // scaled flat: nothing to meet
    glm::mat3 inv = glm::inverse(a.m);
    Vec3 lo = inv * (ray.origin - a.t);
    Vec3 ld = inv * ray.direction;  // not unit: a parameter along it is still the world distance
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
    normal = glm::normalize(glm::transpose(inv) * n);
    return true;
}

bool CapsuleCollider::Intersect(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    Affine a = WorldAffine(transform());
    int ax = std::clamp(static_cast<int>(direction), 0, 2);
    Vec3 s = a.lossyScale;
    float r = std::max(radius, 0.0f) * MaxAbs(s[(ax + 1) % 3], s[(ax + 2) % 3]);
    if (!(r > 0)) return false;
    float halfLen = std::max(std::abs(height * s[ax]) * 0.5f - r, 0.0f);
    Vec3 c = a.m * center + a.t;
    if (!MayReach(ray, c, halfLen + r, maxDistance)) return false;
    Vec3 axisDir = a.m[ax];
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
