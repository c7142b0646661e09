#include "engine/ui/CameraFraming.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Layout.h"

namespace hf {

void CameraFraming::Describe(Fields<CameraFraming>& f) {
    f.Field("subject", &CameraFraming::subject)
        .Field("floors", &CameraFraming::floors)
        .Field("ceiling", &CameraFraming::ceiling)
        .Field("margin", &CameraFraming::margin)
        .Field("seconds", &CameraFraming::seconds);
}

void CameraFraming::Validate(const CameraFraming& c, LoadContext& ctx) {
    if (!(c.margin >= 0 && c.margin < 0.5f)) ctx.Fail("margin must be from 0 to below 0.5");
    if (!(c.seconds >= 0 && std::isfinite(c.seconds))) ctx.Fail("seconds must be 0 or more");
}

std::optional<Rect> CameraFraming::SubjectRect(const Camera& camera, const GameObject& subject, int w, int h) {
    const Mat4 toSubject = subject.transform().WorldToLocal();
    // The box of the meshes in the subject's own axes (each primitive fits the unit cube; a
    // capsule stands 2 tall).
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    bool any = false;
    for (const MeshRenderer* m : subject.GetComponentsInChildren<MeshRenderer>()) {
        const float hy = m->primitive == PrimitiveType::Capsule ? 1.0f : 0.5f;
        const Mat4 toLocal = toSubject * m->transform().LocalToWorld();
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? hy : -hy, (i & 4) ? 0.5f : -0.5f);
            const Vec3 p(toLocal * Vec4(corner, 1));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    const Mat4 toWorld = subject.transform().LocalToWorld();
    Vec2 smin(std::numeric_limits<float>::max()), smax(-std::numeric_limits<float>::max());
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const Vec3 s = WorldToScreenPoint(camera, Vec3(toWorld * Vec4(corner, 1)), w, h);
        if (!(s.z > 0)) return std::nullopt;  // a corner behind the camera: no outline to keep
        smin = glm::min(smin, Vec2(s.x, s.y));
        smax = glm::max(smax, Vec2(s.x, s.y));
    }
    return Rect{smin, smax - smin};
}

std::optional<Rect> CameraFraming::Band() const {
    const float w = static_cast<float>(world().input().ScreenWidth()), h = static_cast<float>(world().input().ScreenHeight());
    if (!(w > 0 && h > 0)) return std::nullopt;
    std::optional<float> floorTop;
    for (const Ref<GameObject>& f : floors)
        if (GameObject* lower = f.Get(); lower && lower->activeInHierarchy())
            if (std::optional<Rect> r = ScreenRect(*lower)) floorTop = std::max(floorTop.value_or(0.0f), r->max().y);
    if (!floorTop) return std::nullopt;
    float top = h;
    if (GameObject* upper = ceiling.Get(); upper && upper->activeInHierarchy())
        if (std::optional<Rect> r = ScreenRect(*upper)) top = r->min.y;
    const float m = margin * h;
    const float bottom = *floorTop + m;
    top -= m;
    if (!(top > bottom)) return std::nullopt;
    return Rect{Vec2(m, bottom), Vec2(w - 2 * m, top - bottom)};
}

void CameraFraming::Update() {
    Camera* camera = gameObject().GetComponent<Camera>();
    if (!camera) return;
    float scale = 1;
    Vec2 shift(0, 0);
    const std::optional<Rect> band = Band();
    const GameObject* what = subject.Get();
    const int w = world().input().ScreenWidth(), h = world().input().ScreenHeight();
    if (band && what) {
        if (!framing_) targetScale_ = 1;
        framing_ = true;
        // The outline as the plain camera draws it.
        const float wasScale = camera->frameScale;
        const Vec2 wasShift = camera->frameShift;
        camera->frameScale = 1;
        camera->frameShift = Vec2(0, 0);
        const std::optional<Rect> r = SubjectRect(*camera, *what, w, h);
        camera->frameScale = wasScale;
        camera->frameShift = wasShift;
        if (r) {
            const bool inside = r->min.x >= band->min.x && r->min.y >= band->min.y && r->max().x <= band->max().x &&
                                r->max().y <= band->max().y;
            if (!inside || targetScale_ < 1) {
                targetScale_ = std::min({targetScale_, band->width() / std::max(r->width(), 1.0f),
                                         band->height() / std::max(r->height(), 1.0f)});
                scale = targetScale_;
                // The outline's centre, scaled about the screen's centre, onto the band's centre.
                const Vec2 half(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
                const Vec2 moved = half + (r->center() - half) * scale;
                shift = (band->center() - moved) / half;
            }
        }
    } else {
        if (framing_) {
            // The window went: back to the plain picture in `seconds`, exactly, by a straight blend.
            returnFrom_ = camera->frameScale;
            returnShift_ = camera->frameShift;
            returned_ = 0;
        }
        framing_ = false;
        if (returned_ < 1) {
            returned_ = seconds > 0 ? std::min(1.0f, returned_ + world().time().unscaledDeltaTime / seconds) : 1.0f;
            camera->frameScale = returnFrom_ + (1 - returnFrom_) * returned_;
            camera->frameShift = returnShift_ * (1 - returned_);
        }
        return;
    }
    // While the window is up the picture follows the subject, reaching a new framing in about `seconds`.
    const float dt = world().time().unscaledDeltaTime;
    const float k = seconds > 0 ? std::clamp(dt / seconds, 0.0f, 1.0f) : 1.0f;
    camera->frameScale += (scale - camera->frameScale) * k;
    camera->frameShift += (shift - camera->frameShift) * k;
}

}  // namespace hf
