#include "engine/ui/Layout.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ColumnLayout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ShapeLayout.h"

namespace hf {

namespace {

Vec2 ScreenSize(const World& w) {
    return Vec2(static_cast<float>(std::max(w.input().ScreenWidth(), 1)),
                static_cast<float>(std::max(w.input().ScreenHeight(), 1)));
}

// A top-level canvas's Transform sits at the screen centre with the canvas scale, so that world
// positions below it are screen pixels.
void PlaceCanvas(Canvas& c) {
    Transform& t = c.transform();
    if (t.Parent()) return;
    Vec2 half = ScreenSize(c.world()) * 0.5f;
    float s = c.Scale();
    float z = t.LocalPosition().z;
    if (t.LocalPosition() != Vec3(half, z)) t.SetLocalPosition(Vec3(half, z));
    if (t.LocalScale() != Vec3(s, s, 1)) t.SetLocalScale(Vec3(s, s, 1));
}

// The parent's rect as a rect that covers the reserved strip sees it: when the parent's bottom edge
// is its canvas's (the top of the strip), it reaches down to the screen's bottom edge.
Rect OverReservedStrip(Transform& parent, const Rect& pr) {
    Canvas* root = RootCanvas(parent.gameObject());
    if (!root || root->coversReservedStrip || !(pr.height() > 0)) return pr;
    const float scale = root->Scale();
    const Vec2 screen = ScreenSize(root->world());
    const float stripTop = screen.y * 0.5f + root->LocalRect().min.y * scale;
    if (!(stripTop > 0.5f)) return pr;
    const std::optional<Rect> onScreen = ScreenRect(parent.gameObject());
    if (!onScreen || !(onScreen->height() > 0) || std::abs(onScreen->min.y - stripTop) > 0.5f) return pr;
    const float down = onScreen->min.y * pr.height() / onScreen->height();
    return Rect{Vec2(pr.min.x, pr.min.y - down), Vec2(pr.size.x, pr.size.y + down)};
}

std::optional<Rect> LocalRectOf(Transform& t) {
    GameObject& go = t.gameObject();
    if (Canvas* c = go.GetComponent<Canvas>(); c && c->IsRoot()) {
        PlaceCanvas(*c);
        return c->LocalRect();
    }
    Transform* parent = t.Parent();
    if (!parent) return std::nullopt;
    std::optional<Rect> pr = LocalRectOf(*parent);
    if (!pr) return std::nullopt;
    if (ShapeLayout* sl = parent->gameObject().GetComponent<ShapeLayout>()) sl->Arrange(*pr);
    if (ColumnLayout* cl = go.GetComponent<ColumnLayout>()) cl->Arrange(*pr);
    if (RectTransform* rt = go.GetComponent<RectTransform>())
        return rt->Layout(rt->coversReservedStrip ? OverReservedStrip(*parent, *pr) : *pr);
    return pr;
}

// Inactive objects are left as they are: most of the UI is hidden at any time (the other screens and
// windows), and a RectTransform lays itself out again when its object is shown (OnEnable); a query
// (LocalRect) lays out the object asked about whether it is shown or not.
void LayoutSubtree(Transform& t, const Rect& parentRect) {
    GameObject& go = t.gameObject();
    if (!go.activeInHierarchy()) return;
    if (ColumnLayout* cl = go.GetComponent<ColumnLayout>()) cl->Arrange(parentRect);
    RectTransform* rt = go.GetComponent<RectTransform>();
    Rect r = !rt                        ? parentRect
             : rt->coversReservedStrip ? rt->Layout(OverReservedStrip(*t.Parent(), parentRect))
                                        : rt->Layout(parentRect);
    if (ShapeLayout* sl = go.GetComponent<ShapeLayout>()) sl->Arrange(r);
    for (Transform* child : t.Children()) LayoutSubtree(*child, r);
}

}  // namespace

void LayoutCanvasTree(Canvas& canvas) {
    if (!canvas.gameObject().activeInHierarchy()) return;
    PlaceCanvas(canvas);
    Rect r = canvas.LocalRect();
    if (ShapeLayout* sl = canvas.GetComponent<ShapeLayout>()) sl->Arrange(r);
    for (Transform* child : canvas.transform().Children()) LayoutSubtree(*child, r);
}

Canvas* RootCanvas(const GameObject& go) {
    Canvas* found = nullptr;
    for (const Transform* t = &go.transform(); t; t = t->Parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

std::optional<Rect> LocalRect(GameObject& go) { return LocalRectOf(go.transform()); }

std::optional<std::array<Vec2, 4>> ScreenCorners(GameObject& go) {
    std::optional<Rect> r = LocalRect(go);
    if (!r) return std::nullopt;
    Canvas* root = RootCanvas(go);
    Mat4 m(1.0f);
    for (Transform* t = &go.transform(); t && &t->gameObject() != &root->gameObject(); t = t->Parent())
        m = t->LocalMatrix() * m;
    Vec2 half = ScreenSize(go.world()) * 0.5f;
    float s = root->Scale();
    Mat4 canvasToScreen = glm::scale(glm::translate(Mat4(1.0f), Vec3(half, 0)), Vec3(s, s, 1));
    m = canvasToScreen * m;
    Vec2 lo = r->min, hi = r->max();
    std::array<Vec2, 4> local{Vec2(lo.x, lo.y), Vec2(lo.x, hi.y), Vec2(hi.x, hi.y), Vec2(hi.x, lo.y)};
    std::array<Vec2, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = Vec2(m * Vec4(local[i], 0, 1));
    return out;
}

std::optional<Rect> ScreenRect(GameObject& go) {
    auto c = ScreenCorners(go);
    if (!c) return std::nullopt;
    Vec2 lo = (*c)[0], hi = (*c)[0];
    for (const Vec2& p : *c) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return Rect{lo, hi - lo};
}

}  // namespace hf
