/*
 * Works out how many pixels one canvas unit takes and, from that, the canvas's rect in its own
 * units. Scale feeds the current screen size and dpi to ScaleFor, which raises the result of
 * MatchScale to a physical minimum where one is set. LocalRect divides the screen by that scale
 * and takes the reserved strip off a root canvas. Nothing is cached, so a new screen size shows in
 * the next call.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/UISystem.h"

namespace hf {

void Canvas::Describe(Fields<Canvas>& f) {
    f.Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("scaleMode", &Canvas::scaleMode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("screenMatchMode", &Canvas::screenMatchMode)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("coversReservedStrip", &Canvas::coversReservedStrip)
        .Field("minDpPerUnit", &Canvas::minDpPerUnit);
}

// The comparisons are negated so that NaN fails them too.
void Canvas::Validate(const Canvas& c, LoadContext& ctx) {
    if (!(c.referenceResolution.x > 0 && c.referenceResolution.y > 0))
        ctx.Fail("referenceResolution must be above 0 in both directions");
    if (!(c.matchWidthOrHeight >= 0 && c.matchWidthOrHeight <= 1)) ctx.Fail("matchWidthOrHeight must be within 0..1");
    if (!(c.scaleFactor > 0)) ctx.Fail("scaleFactor must be above 0");
    if (!(c.minDpPerUnit >= 0 && c.minDpPerUnit <= 10)) ctx.Fail("minDpPerUnit must be within 0..10");
}

void Canvas::OnEnable() { world().GetSystem<UISystem>(); }

float Canvas::ScaleFor(int screenWidth, int screenHeight, float dpi) const {
    const float s = MatchScale(screenWidth, screenHeight);
    if (!(minDpPerUnit > 0) || !(dpi > 0) || !std::isfinite(dpi)) return s;
    // A dp is one pixel at 160 dpi. With minDpPerUnit 0.5 at 320 dpi the floor is 1 pixel per
    // unit, so a match scale of 0.8 becomes 1.
    return std::max(s, minDpPerUnit * dpi / 160.0f);
}

float Canvas::MatchScale(int screenWidth, int screenHeight) const {
    // A minimised window reports 0; keep the scale finite.
    float w = static_cast<float>(std::max(screenWidth, 1));
    float h = static_cast<float>(std::max(screenHeight, 1));
    if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 && std::isfinite(scaleFactor) ? scaleFactor : 1.0f;
    float rw = referenceResolution.x > 0 ? referenceResolution.x : 1920.0f;
    float rh = referenceResolution.y > 0 ? referenceResolution.y : 1080.0f;
    float fx = w / rw, fy = h / rh;
    switch (screenMatchMode) {
        case MatchMode::Fit: return std::min(fx, fy);
        case MatchMode::Fill: return std::max(fx, fy);
        case MatchMode::MatchWidthOrHeight:
        default: {
            float m = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
            // Blending logarithms makes doubling and halving cancel: fx 2 and fy 0.5 at m 0.5 give
            // 1, where a plain average gives 1.25. An m of 0 follows the width, 1 the height.
            return std::exp2(std::log2(fx) + (std::log2(fy) - std::log2(fx)) * m);
        }
    }
}

float Canvas::Scale() const {
    return ScaleFor(world().input().ScreenWidth(), world().input().ScreenHeight(), world().input().Dpi());
}

bool Canvas::IsRoot() const {
    for (Transform* t = transform().Parent(); t; t = t->Parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

Rect Canvas::LocalRect() const {
    float s = Scale();
    // A 2400x1080 screen at scale 1.25 gives 1920x864 units, with the origin at the centre.
    Vec2 size(static_cast<float>(std::max(world().input().ScreenWidth(), 1)) / s,
              static_cast<float>(std::max(world().input().ScreenHeight(), 1)) / s);
    Rect r{-size * 0.5f, size};
    if (coversReservedStrip || !IsRoot()) return r;
    const UISystem* ui = world().FindSystem<UISystem>();
    // Never more than half the screen: a window must keep somewhere to stand.
    const float strip = ui ? std::clamp(ui->reservedBottom / s, 0.0f, size.y * 0.5f) : 0.0f;
    // Raising the bottom and shrinking the height by the same amount keeps the top edge in place,
    // so the rect is no longer centred on the origin. 100 reserved pixels at scale 2 take 50
    // units.
    r.min.y += strip;
    r.size.y -= strip;
    return r;
}

}  // namespace hf
