/*
 * Each frame projects a point on the lobby's monster to the screen and, when it falls outside this
 * object's rectangle or behind the camera, places the arrow on the edge in that direction. The
 * test runs in screen pixels and the placement in canvas units, so both rectangles are needed. If
 * anything needed is missing, the arrow is hidden.
 */
#include "game/ingame/TargetPointer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/MainUI.h"

namespace hf {

namespace {
void Show(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = r.Get(); g && g->activeSelf() != on) g->SetActive(on);
}
}  // namespace

// Update no longer runs once disabled, so a visible arrow would stay behind.
void TargetPointer::OnDisable() { Show(g_Arrow, false); }

void TargetPointer::Update() {
    GameObject* arrow = g_Arrow.Get();
    Camera* cam = mCam.Get();
    MainUI* lobby = MainUI::I(world());
    GameObject* monster = lobby ? lobby->g_monster.Get() : nullptr;
    std::optional<Rect> screen = ScreenRect(gameObject());
    std::optional<Rect> local = LocalRect(gameObject());
    if (!arrow || !cam || !monster || monster->destroyRequested() || !monster->activeInHierarchy() || !screen ||
        !local || !(screen->width() > 0)) {
        Show(g_Arrow, false);
        return;
    }
    const Input& in = world().input();
    // The middle of the monster's body, a little above its feet.
    const Vec3 at = monster->transform().Position() + Vec3(0, 0.6f, 0);
    const Vec3 p = WorldToScreenPoint(*cam, at, in.ScreenWidth(), in.ScreenHeight());
    const Vec2 centre = screen->center();
    Vec2 v = Vec2(p.x, p.y) - centre;
    const Vec2 half = screen->size * 0.5f;
    const bool inView = p.z > 0 && std::fabs(v.x) <= half.x && std::fabs(v.y) <= half.y;
    if (inView) {
        Show(g_Arrow, false);
        return;
    }
    if (p.z <= 0) v = -v;  // behind the camera: the projection is mirrored
    // A monster almost exactly behind gives no usable direction, so the arrow points down.
    if (glm::length(v) < 1e-3f) v = Vec2(0, -1);
    // Onto the edge of the screen less the margin, in canvas units.
    const float unitsPerPixel = local->width() / screen->width();
    const Vec2 inner = glm::max(local->size * 0.5f - Vec2(margin), Vec2(1));
    const Vec2 u = v * unitsPerPixel;
    // The smaller ratio meets the nearer edge. On a 1920 × 1080 canvas with margin 90, inner is
    // (870, 450); u = (2000, 500) gives t = min(0.435, 0.9), so the arrow stands at (870, 217.5).
    const float t = std::min(inner.x / std::max(std::fabs(u.x), 1e-4f), inner.y / std::max(std::fabs(u.y), 1e-4f));
    const Vec2 pos = u * t;
    Show(g_Arrow, true);
    if (RectTransform* rt = arrow->GetComponent<RectTransform>()) rt->SetAnchoredPosition(pos);
    arrow->transform().SetLocalEulerAngles(Vec3(0, 0, std::atan2(v.y, v.x) * kRad2Deg));
}

void TargetPointer::Describe(Fields<TargetPointer>& f) {
    f.Field("mCam", &TargetPointer::mCam).Field("g_Arrow", &TargetPointer::g_Arrow).Field("margin", &TargetPointer::margin);
}

}  // namespace hf
