#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Layout.h"

namespace hf {

void RectTransform::Describe(Fields<RectTransform>& f) {
    f.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition_)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("coversReservedStrip", &RectTransform::coversReservedStrip);
}

void RectTransform::Awake() { LocalRect(gameObject()); }

// The frame's layout passes over inactive objects, so an object shown again takes up its place at once,
// in the parent's rectangle as it is now (the screen may have changed while it was hidden).
void RectTransform::OnEnable() { LocalRect(gameObject()); }

Vec2 RectTransform::anchoredPosition() {
    LocalRect(gameObject());
    return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
    anchoredPosition_ = p;
    laidOut_ = false;  // the new value drives the next layout, even over a move of the Transform
    LocalRect(gameObject());
}

void RectTransform::SetSizeWithCurrentAnchors(Vec2 size) {
    Vec2 parentSize(0, 0);
    if (Transform* p = transform().Parent())
        if (auto r = LocalRect(p->gameObject())) parentSize = r->size;
    sizeDelta = size - (anchorMax - anchorMin) * parentSize;
}

void RectTransform::Place(Vec2 anchor, Vec2 pivotAt, Vec2 position) {
    if (anchorMin == anchor && anchorMax == anchor && pivot == pivotAt && anchoredPosition_ == position && laidOut_) return;
    anchorMin = anchorMax = anchor;
    pivot = pivotAt;
    anchoredPosition_ = position;
    laidOut_ = false;  // the placement wins over a move of the Transform
}

void RectTransform::Place(Vec2 anchorLow, Vec2 anchorHigh, Vec2 pivotAt, Vec2 position, Vec2 size) {
    if (anchorMin == anchorLow && anchorMax == anchorHigh && pivot == pivotAt && anchoredPosition_ == position &&
        sizeDelta == size && laidOut_)
        return;
    anchorMin = anchorLow;
    anchorMax = anchorHigh;
    pivot = pivotAt;
    anchoredPosition_ = position;
    sizeDelta = size;
    laidOut_ = false;
}

Rect RectTransform::Layout(const Rect& parentRect) {
    Vec2 aMin = parentRect.min + anchorMin * parentRect.size;
    Vec2 aMax = parentRect.min + anchorMax * parentRect.size;
    Vec2 size = aMax - aMin + sizeDelta;
    Vec2 anchorRef = aMin + (aMax - aMin) * pivot;

    Transform& t = transform();
    Vec3 local = t.LocalPosition();
    Vec2 pos;
    if (laidOut_ && (local.x != lastLocal_.x || local.y != lastLocal_.y)) {
        pos = Vec2(local.x, local.y);  // moved by code: the layout follows
        anchoredPosition_ = pos - anchorRef;
    } else {
        pos = anchorRef + anchoredPosition_;
        if (local.x != pos.x || local.y != pos.y) t.SetLocalPosition(Vec3(pos.x, pos.y, local.z));
    }
    lastLocal_ = pos;
    laidOut_ = true;
    return Rect{-pivot * size, size};
}

}  // namespace hf
