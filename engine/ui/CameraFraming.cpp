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

void WindowFraming::Describe(Fields<WindowFraming>& f) {
    f.Field("floors", &WindowFraming::floors)
        .Field("ceiling", &WindowFraming::ceiling)
        .Field("clear", &WindowFraming::clear)
        .Field("margin", &WindowFraming::margin)
        .Field("plainMargin", &WindowFraming::plainMargin);
}

void CameraFraming::Describe(Fields<CameraFraming>& f) {
    f.Field("subject", &CameraFraming::subject).Field("framings", &CameraFraming::framings).Field("seconds", &CameraFraming::seconds);
}

void CameraFraming::Validate(const CameraFraming& c, LoadContext& ctx) {
    for (const WindowFraming& f : c.framings) {
        if (!(f.margin >= 0 && f.margin < 0.5f)) ctx.Fail("margin must be from 0 to below 0.5");
        if (!(f.plainMargin < 0.5f)) ctx.Fail("plainMargin must be below 0.5");
        if (f.floors.empty()) ctx.Fail("a framing needs at least one floor (its window is up while one shows)");
    }
    if (!(c.seconds >= 0 && std::isfinite(c.seconds))) ctx.Fail("seconds must be 0 or more");
}

std::optional<Rect> CameraFraming::SubjectRect(const Camera& camera, const GameObject& subject, int w, int h) {
    // The corners of each mesh's box (each primitive fits the unit cube; a capsule stands 2 tall),
    // drawn: the outline follows the parts as they stand, however the subject turns.
    Vec2 smin(std::numeric_limits<float>::max()), smax(-std::numeric_limits<float>::max());
    bool any = false;
    for (const MeshRenderer* m : subject.GetComponentsInChildren<MeshRenderer>()) {
        const float hy = m->primitive == PrimitiveType::Capsule ? 1.0f : 0.5f;
        const Mat4 toWorld = m->transform().LocalToWorld();
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? hy : -hy, (i & 4) ? 0.5f : -0.5f);
            const Vec3 s = WorldToScreenPoint(camera, Vec3(toWorld * Vec4(corner, 1)), w, h);
            if (!(s.z > 0)) return std::nullopt;  // a corner behind the camera: no outline to keep
            smin = glm::min(smin, Vec2(s.x, s.y));
            smax = glm::max(smax, Vec2(s.x, s.y));
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return Rect{smin, smax - smin};
}

namespace {

bool Inside(const Rect& r, const Rect& in, float slack) {
    return r.min.x >= in.min.x - slack && r.min.y >= in.min.y - slack && r.max().x <= in.max().x + slack &&
           r.max().y <= in.max().y + slack;
}

bool Overlap(const Rect& a, const Rect& b, float slack) {
    return a.min.x < b.max().x - slack && b.min.x < a.max().x - slack && a.min.y < b.max().y - slack && b.min.y < a.max().y - slack;
}

Rect Grown(const Rect& r, float by) { return Rect{r.min - Vec2(by), r.size + Vec2(2 * by)}; }

// The outline as the picture draws it after scaling by `scale` about the screen's centre `half` and
// moving by `shift` (in halves of the screen).
Rect Framed(const Rect& r, float scale, Vec2 shift, Vec2 half) {
    return Rect{half + (r.min - half) * scale + shift * half, r.size * scale};
}

// The outline lies in the band and touches none of the obstacles (each grown by `by`).
bool Clear(const Rect& r, const Rect& band, const std::vector<Rect>& obstacles, float by) {
    constexpr float kSlack = 0.5f;  // pixels: a rounding of the layout is not a touch
    if (!Inside(r, Grown(band, -by), kSlack)) return false;
    for (const Rect& o : obstacles)
        if (Overlap(r, Grown(o, by), kSlack)) return false;
    return true;
}

}  // namespace

const WindowFraming* CameraFraming::Current() const {
    for (const WindowFraming& f : framings)
        for (const Ref<GameObject>& floor : f.floors)
            if (GameObject* g = floor.Get(); g && g->activeInHierarchy()) return &f;
    return nullptr;
}

std::optional<Rect> CameraFraming::Band(const WindowFraming& f) const {
    const float w = static_cast<float>(world().input().ScreenWidth()), h = static_cast<float>(world().input().ScreenHeight());
    if (!(w > 0 && h > 0)) return std::nullopt;
    std::optional<float> floorTop;
    for (const Ref<GameObject>& fl : f.floors)
        if (GameObject* lower = fl.Get(); lower && lower->activeInHierarchy())
            if (std::optional<Rect> r = ScreenRect(*lower)) floorTop = std::max(floorTop.value_or(0.0f), r->max().y);
    if (!floorTop) return std::nullopt;
    float top = h;
    if (GameObject* upper = f.ceiling.Get(); upper && upper->activeInHierarchy())
        if (std::optional<Rect> r = ScreenRect(*upper)) top = r->min.y;
    if (!(top > *floorTop)) return std::nullopt;
    return Rect{Vec2(0, *floorTop), Vec2(w, top - *floorTop)};
}

std::vector<Rect> CameraFraming::Obstacles(const WindowFraming& f) const {
    std::vector<Rect> out;
    for (const Ref<GameObject>& c : f.clear)
        if (GameObject* g = c.Get(); g && g->activeInHierarchy())
            if (std::optional<Rect> r = ScreenRect(*g); r && r->width() > 0 && r->height() > 0) out.push_back(*r);
    return out;
}

std::optional<Rect> CameraFraming::FreeArea(const Rect& band, const std::vector<Rect>& obstacles, float margin, const Rect& outline) {
    const Rect region = Grown(band, -margin);
    if (!(region.width() > 0 && region.height() > 0)) return std::nullopt;
    std::vector<Rect> grown;
    std::vector<float> ys{region.min.y, region.max().y};
    for (const Rect& o : obstacles) {
        const Rect g = Grown(o, margin);
        if (!Overlap(g, region, 0)) continue;
        grown.push_back(g);
        ys.push_back(std::clamp(g.min.y, region.min.y, region.max().y));
        ys.push_back(std::clamp(g.max().y, region.min.y, region.max().y));
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Every free rect that reaches from one edge height to another and is as wide as the obstacles
    // across those heights let it be: the largest free rects are among them.
    std::optional<Rect> best;
    float bestScale = 0, bestDistance = 0;
    const float ow = std::max(outline.width(), 1.0f), oh = std::max(outline.height(), 1.0f);
    std::vector<std::pair<float, float>> blocked;
    for (size_t i = 0; i < ys.size(); ++i)
        for (size_t j = i + 1; j < ys.size(); ++j) {
            const float y0 = ys[i], y1 = ys[j];
            blocked.clear();
            for (const Rect& g : grown)
                if (g.min.y < y1 && g.max().y > y0) blocked.emplace_back(g.min.x, g.max().x);
            std::sort(blocked.begin(), blocked.end());
            float x = region.min.x;
            auto consider = [&](float x0, float x1) {
                if (!(x1 > x0)) return;
                const Rect r{Vec2(x0, y0), Vec2(x1 - x0, y1 - y0)};
                const float scale = std::min({1.0f, r.width() / ow, r.height() / oh});
                const float distance = glm::length(r.center() - outline.center());
                if (!best || scale > bestScale * 1.001f || (scale >= bestScale * 0.999f && distance < bestDistance)) {
                    best = r;
                    bestScale = scale;
                    bestDistance = distance;
                }
            };
            for (const auto& [b0, b1] : blocked) {
                consider(x, std::min(b0, region.max().x));
                x = std::max(x, b1);
            }
            consider(x, region.max().x);
        }
    return best;
}

void CameraFraming::Update() {
    Camera* camera = gameObject().GetComponent<Camera>();
    if (!camera) return;
    const WindowFraming* f = Current();
    const std::optional<Rect> band = f ? Band(*f) : std::nullopt;
    const GameObject* what = subject.Get();
    const int w = world().input().ScreenWidth(), h = world().input().ScreenHeight();
    if (!started_ || w != width_ || h != height_) settling_ = 0;
    else settling_ += world().time().unscaledDeltaTime;
    started_ = true;
    const bool atOnce = settling_ < seconds;
    std::optional<Rect> r;
    if (band && what) {
        // The outline as the plain camera draws it.
        const float wasScale = camera->frameScale;
        const Vec2 wasShift = camera->frameShift;
        camera->frameScale = 1;
        camera->frameShift = Vec2(0, 0);
        r = SubjectRect(*camera, *what, w, h);
        camera->frameScale = wasScale;
        camera->frameShift = wasShift;
    }
    if (!r) {
        // No window up: back to the plain picture.
        framing_ = nullptr;
        width_ = w;
        height_ = h;
        BlendTo(*camera, 1, Vec2(0, 0), atOnce);
        return;
    }
    const std::vector<Rect> obstacles = Obstacles(*f);
    const Transform& t = camera->transform();
    // A new window, screen, camera place or layout starts afresh; the subject turning does not.
    const bool fresh = framing_ != f || width_ != w || height_ != h || t.Position() != cameraPosition_ ||
                       t.Rotation() != cameraRotation_ || *band != band_ || obstacles != obstacles_;
    framing_ = f;
    width_ = w;
    height_ = h;
    cameraPosition_ = t.Position();
    cameraRotation_ = t.Rotation();
    band_ = *band;
    obstacles_ = obstacles;
    if (fresh) {
        targetScale_ = 1;
        targetShift_ = Vec2(0, 0);
    }
    const Vec2 half(static_cast<float>(w) * 0.5f, static_cast<float>(h) * 0.5f);
    const float m = f->margin * static_cast<float>(h);
    const bool plain = targetScale_ == 1 && targetShift_ == Vec2(0, 0);
    // The plain picture stands while it shows the subject clear by `plainMargin`; a framing stands
    // while the subject keeps out of the margin's outer edge (it may turn into the margin).
    const float plainBy = (f->plainMargin < 0 ? f->margin : f->plainMargin) * static_cast<float>(h);
    const bool stands = plain ? Clear(*r, *band, obstacles, plainBy) : Clear(Framed(*r, targetScale_, targetShift_, half), *band, obstacles, 0);
    if (!stands) {
        // Where the margin leaves no room, a quarter of it.
        std::optional<Rect> area = FreeArea(*band, obstacles, m, *r);
        if (!area) area = FreeArea(*band, obstacles, m * 0.25f, *r);
        if (area) {
            targetScale_ = std::min({targetScale_, area->width() / std::max(r->width(), 1.0f), area->height() / std::max(r->height(), 1.0f)});
            // The outline's centre, scaled about the screen's centre, onto the area's centre.
            const Vec2 moved = half + (r->center() - half) * targetScale_;
            targetShift_ = (area->center() - moved) / half;
        } else {
            targetScale_ = 1;
            targetShift_ = Vec2(0, 0);
        }
    }
    BlendTo(*camera, targetScale_, targetShift_, atOnce);
}

void CameraFraming::BlendTo(Camera& camera, float scale, Vec2 shift, bool atOnce) {
    // A new target starts a straight blend from the picture as it is; it gets there in `seconds`,
    // exactly, so that a still window draws the same picture every frame after it.
    if (atOnce) {
        blendScale_ = fromScale_ = camera.frameScale = scale;
        blendShift_ = fromShift_ = camera.frameShift = shift;
        blended_ = 1;
        return;
    }
    if (scale != blendScale_ || shift != blendShift_) {
        fromScale_ = camera.frameScale;
        fromShift_ = camera.frameShift;
        blendScale_ = scale;
        blendShift_ = shift;
        blended_ = 0;
    }
    if (blended_ >= 1) return;
    blended_ = seconds > 0 ? std::min(1.0f, blended_ + world().time().unscaledDeltaTime / seconds) : 1.0f;
    camera.frameScale = blended_ >= 1 ? scale : fromScale_ + (scale - fromScale_) * blended_;
    camera.frameShift = blended_ >= 1 ? shift : fromShift_ + (shift - fromShift_) * blended_;
}

}  // namespace hf
