#pragma once
// Rect layout of a UI object inside its parent's rect.
//
// The parent's rect, the anchors (fractions of it) and sizeDelta give the size; the pivot (a
// fraction of the own rect) sits at the anchor point plus anchoredPosition. An object without a
// RectTransform under a canvas fills its parent's rect.
//
// The Transform agrees with the layout: its local x, y is the pivot's offset from the parent's
// pivot, in canvas units (z, rotation and scale are left alone and apply to drawing and presses).
// Whichever moved last wins: if code moved the Transform since the last layout, anchoredPosition
// follows it; otherwise the layout writes the local position from anchoredPosition (so anchored
// elements follow a parent that changes size). An element never laid out yet takes its position
// from anchoredPosition; it is first laid out when it wakes, when it is asked for a rect, and in
// every frame while it is under a canvas.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/core/Vec.h"
#include "engine/ui/Rect.h"

namespace hf {

class RectTransform final : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};
    // The parent's rect, where it stands on the reserved strip at the bottom of the screen (see
    // Canvas), reaches down over the strip for this rect: a window's dimmed backdrop covers the whole
    // screen while its controls stay above the strip.
    bool coversReservedStrip = false;

    static void Describe(Fields<RectTransform>& f);

    void Awake() override;
    void OnEnable() override;

    // Reads the Transform first, so a move made by code is seen.
    Vec2 anchoredPosition();
    void SetAnchoredPosition(Vec2 p);
    // Sets sizeDelta so that the rect has this size in the current parent.
    void SetSizeWithCurrentAnchors(Vec2 size);

    // Puts the rect at a point anchor of the parent with this pivot and position, for the next
    // layout (a layout group placing its children); does not lay out now.
    void Place(Vec2 anchor, Vec2 pivotAt, Vec2 position);
    // The same with anchors that may stretch and a size (a placement chosen by the parent's shape).
    void Place(Vec2 anchorLow, Vec2 anchorHigh, Vec2 pivotAt, Vec2 position, Vec2 size);
    // The anchored position as last laid out, without laying out again.
    Vec2 StoredAnchoredPosition() const { return anchoredPosition_; }

    // Lays out in `parentRect` (the parent's rect in its local space, relative to its pivot) and
    // syncs the Transform; returns the own rect relative to the own pivot.
    Rect Layout(const Rect& parentRect);

private:
    Vec2 anchoredPosition_{0, 0};
    bool laidOut_ = false;
    Vec2 lastLocal_{0, 0};  // the local x, y the last layout wrote
};

}  // namespace hf
