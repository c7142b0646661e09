#pragma once
// The root of a user interface tree. A top-level canvas covers the whole screen and scales its
// children from a reference resolution (1920x1080 unless set) to the screen's pixels.
//
// The Transform of a canvas object that has no parent is kept at the screen's centre with the
// canvas scale, so that world positions of UI objects under it are screen pixels (origin bottom
// left, y up). Under a parent it is left alone; screen rects are right either way.
// A Canvas on an object inside another canvas only groups: switching it off hides its subtree.
//
// The platform may reserve a strip at the bottom of the screen (an ad banner: UISystem's
// reservedBottom). A top-level canvas lays out in the screen above it, so that no window puts a
// button under the strip, unless it draws the strip itself (coversReservedStrip); a rect that
// only shades (a window's dimmed backdrop) reaches down over it with RectTransform's
// coversReservedStrip.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/NamedEnum.h"
#include "engine/ui/Rect.h"

namespace hf {

class Canvas final : public Component {
public:
    // Overlay is drawn over everything; Camera is drawn after the 3D view but below overlays.
    // Both lay out in screen space.
    enum class RenderMode { Overlay, Camera };
    // ConstantPixelSize: scaleFactor as it is. ScaleWithScreenSize: from referenceResolution.
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    // MatchWidthOrHeight: blends the width and height ratios (0 width, 1 height) on a log scale.
    // Fit: the smaller ratio, so the reference area always fits on screen. Fill: the larger one.
    enum class MatchMode { MatchWidthOrHeight, Fit, Fill };

    RenderMode renderMode = RenderMode::Overlay;
    int sortingOrder = 0;  // higher draws on top and takes presses first
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1920, 1080};
    MatchMode screenMatchMode = MatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1;
    // Lays out over the whole screen, the reserved strip included (the canvas that draws it).
    bool coversReservedStrip = false;
    // The smallest size of one canvas unit in density-independent pixels (dp, 1/160 inch at the
    // screen's dpi; 0: no floor). On a small or dense screen the scale from the reference resolution
    // would shrink controls below what a finger can hit; the scale never goes below this, and the
    // canvas then has fewer units to lay out in.
    float minDpPerUnit = 0;

    static void Describe(Fields<Canvas>& f);
    static void Validate(const Canvas& c, LoadContext& ctx);

    void OnEnable() override;

    // Screen pixels per canvas unit for a screen of this size and dots per inch (dpi 0: no floor).
    float ScaleFor(int screenWidth, int screenHeight, float dpi = 0) const;
    // For the World's current screen.
    float Scale() const;
    // True when no Canvas sits above this one.
    bool IsRoot() const;
    // The scale from the reference resolution and match mode alone.
    float MatchScale(int screenWidth, int screenHeight) const;
    // The canvas's own rect in canvas units around its pivot (the screen centre): the screen, less
    // the reserved strip at the bottom for a top-level canvas that does not cover it.
    Rect LocalRect() const;
};

HF_NAMED_ENUM_CODEC(Canvas::RenderMode, "Overlay", "Camera");
HF_NAMED_ENUM_CODEC(Canvas::ScaleMode, "ConstantPixelSize", "ScaleWithScreenSize");
HF_NAMED_ENUM_CODEC(Canvas::MatchMode, "MatchWidthOrHeight", "Fit", "Fill");

}  // namespace hf
