/*
 * Derives world placement by walking the parent chain on each call. Nothing is cached, so a
 * parent's change shows at the next read and the cost grows with depth. World setters convert into
 * the parent's space and store only local values. SetParent therefore has to recompute those when
 * world placement must survive a new parent.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace hf {

void Transform::SetActive(bool on) { gameObject().SetActive(on); }

void Transform::Describe(Fields<Transform>& f) { f.Method("SetActive", &Transform::SetActive); }

Mat4 Transform::LocalMatrix() const {
    Mat4 m = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

Mat4 Transform::LocalToWorld() const {
    Mat4 m = LocalMatrix();
    // Each ancestor multiplies from the left, so the child's own transform applies first: local x
    // 1 under a parent at x 10 with scale 2 lands at 12.
    for (const Transform* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
    return m;
}

Vec3 Transform::Position() const {
    if (!parent_) return localPosition_;
    return Vec3(parent_->LocalToWorld() * Vec4(localPosition_, 1));
}

void Transform::SetPosition(const Vec3& p) {
    if (!parent_) localPosition_ = p;
    else localPosition_ = Vec3(parent_->WorldToLocal() * Vec4(p, 1));
}

Quat Transform::Rotation() const {
    Quat q = localRotation_;
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

void Transform::SetRotation(const Quat& q) {
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * q) : glm::normalize(q);
}

// A per-axis product that ignores rotation, so it is only approximate when a rotated child sits
// under a non-uniformly scaled parent.
Vec3 Transform::LossyScale() const {
    Vec3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    // Refusing itself and its descendants keeps the chain free of cycles, on which the parent
    // walks would never end.
    if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) return;
    // Read before relinking, while the old chain still defines the world values.
    Vec3 pos = Position();
    Quat rot = Rotation();
    Vec3 scale = LossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1);
        // World scale 6 under parent scale 2 gives local 3; a zero parent axis keeps the world
        // value instead of dividing.
        localScale_ = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                           ps.z != 0 ? scale.z / ps.z : scale.z);
    }
    // Joining an inactive (or active) parent changes the object's active-in-hierarchy.
    gameObject().world().RefreshActiveFromParent(gameObject());
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// An empty path returns this transform. The first child with a matching name is taken without
// backtracking, so a later namesake is not searched.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* ch : cur->children_)
            if (ch->gameObject().name() == part) {
                next = ch;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

// A transform counts as its own child here; a null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

}  // namespace hf
