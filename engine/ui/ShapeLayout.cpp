/*
 * Fits a panel's children to the panel's current rect by picking one case from a list and applying
 * its placements to the targets. Arrange is the entry: it compares the pick with current_ and, on
 * a change, undoes the previous case through Restore before applying the new one. SavedFor records
 * a target's own values before a case first touches it, and the records stay in saved_ for later
 * switches.
 */
#include "engine/ui/ShapeLayout.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/ColumnLayout.h"
#include "engine/ui/RectTransform.h"

namespace hf {

void ShapePlacement::Describe(Fields<ShapePlacement>& f) {
    f.Field("target", &ShapePlacement::target)
        .Field("anchorMin", &ShapePlacement::anchorMin)
        .Field("anchorMax", &ShapePlacement::anchorMax)
        .Field("pivot", &ShapePlacement::pivot)
        .Field("anchoredPosition", &ShapePlacement::anchoredPosition)
        .Field("sizeDelta", &ShapePlacement::sizeDelta)
        .Field("scale", &ShapePlacement::scale)
        .Field("hidden", &ShapePlacement::hidden)
        .Field("shown", &ShapePlacement::shown)
        .Field("maxPerColumn", &ShapePlacement::maxPerColumn);
}

void ShapeCase::Describe(Fields<ShapeCase>& f) {
    f.Field("maxWidth", &ShapeCase::maxWidth).Field("maxHeight", &ShapeCase::maxHeight).Field("placements", &ShapeCase::placements);
}

void ShapeLayout::Describe(Fields<ShapeLayout>& f) { f.Field("cases", &ShapeLayout::cases); }

void ShapeLayout::Validate(const ShapeLayout& s, LoadContext& ctx) {
    for (const ShapeCase& c : s.cases) {
        // Written as a negated range test so that NaN fails too, since a comparison with NaN is
        // false.
        if (!(c.maxWidth >= 0 && std::isfinite(c.maxWidth))) ctx.Fail("maxWidth must be 0 or more");
        if (!(c.maxHeight >= 0 && std::isfinite(c.maxHeight))) ctx.Fail("maxHeight must be 0 or more");
        for (const ShapePlacement& p : c.placements) {
            if (!(p.scale > 0 && std::isfinite(p.scale))) ctx.Fail("scale must be above 0");
            if (p.hidden && p.shown) ctx.Fail("a placement is hidden or shown, not both");
            if (p.maxPerColumn < -1) ctx.Fail("maxPerColumn must be -1 (the target's own), 0 (any) or more");
        }
    }
}

// The record is taken once per object and must come before the first Place, or the case's values
// would be kept as the scene's. The result points into saved_ and holds only until that vector
// grows; it is null for an object without a RectTransform.
ShapeLayout::Saved* ShapeLayout::SavedFor(GameObject& go) {
    for (Saved& s : saved_)
        if (s.target.Get() == &go) return &s;
    RectTransform* rt = go.GetComponent<RectTransform>();
    if (!rt) return nullptr;
    const ColumnLayout* columns = go.GetComponent<ColumnLayout>();
    saved_.push_back({Ref<GameObject>(go), rt->anchorMin, rt->anchorMax, rt->pivot, rt->StoredAnchoredPosition(), rt->sizeDelta,
                      go.transform().LocalScale(), columns ? columns->maxPerColumn : 0});
    return &saved_.back();
}

void ShapeLayout::Restore(Saved& s) {
    GameObject* go = s.target.Get();
    if (!go) return;
    if (RectTransform* rt = go->GetComponent<RectTransform>())
        rt->Place(s.anchorMin, s.anchorMax, s.pivot, s.anchoredPosition, s.sizeDelta);
    go->transform().SetLocalScale(s.scale);
    if (ColumnLayout* columns = go->GetComponent<ColumnLayout>()) columns->maxPerColumn = s.maxPerColumn;
    if (s.hidByUs) {
        s.hidByUs = false;
        go->SetActive(true);  // its layout on waking arranges this again: current_ is already set
    }
    if (s.shownByUs) {
        s.shownByUs = false;
        go->SetActive(false);
    }
}

void ShapeLayout::Arrange(const Rect& ownRect) {
    int chosen = -1;
    // The first match wins, so tighter bounds belong first: with maxWidth 600 and then 900, a
    // width of 500 takes case 0, 700 takes case 1 and 1000 leaves -1.
    for (size_t i = 0; i < cases.size(); ++i) {
        const ShapeCase& c = cases[i];
        if ((c.maxWidth <= 0 || ownRect.width() <= c.maxWidth) && (c.maxHeight <= 0 || ownRect.height() <= c.maxHeight)) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    // With the same pick nothing is written, so a change game code makes to a target stays until
    // the case changes.
    if (chosen == current_) return;
    current_ = chosen;
    // Back to the scene's own placements first, so that a target the new case leaves alone has them.
    for (size_t i = 0; i < saved_.size(); ++i) Restore(saved_[i]);
    if (chosen < 0) return;
    for (const ShapePlacement& p : cases[static_cast<size_t>(chosen)].placements) {
        GameObject* go = p.target.Get();
        if (!go) continue;
        Saved* s = SavedFor(*go);
        if (!s) continue;
        go->GetComponent<RectTransform>()->Place(p.anchorMin, p.anchorMax, p.pivot, p.anchoredPosition, p.sizeDelta);
        // Only x and y take the case's scale: 0.5 on a saved (1, 1, 2) gives (0.5, 0.5, 2).
        const Vec3 scale = s->scale;
        go->transform().SetLocalScale(Vec3(p.scale, p.scale, scale.z));
        if (p.maxPerColumn >= 0)
            if (ColumnLayout* columns = go->GetComponent<ColumnLayout>()) columns->maxPerColumn = p.maxPerColumn;
        // The flag is set only when this switch changes something, so Restore does not switch on a
        // target that was already off.
        if (p.hidden && go->activeSelf()) {
            s->hidByUs = true;
            go->SetActive(false);
        } else if (p.shown && !go->activeSelf()) {
            s->shownByUs = true;
            go->SetActive(true);
        }
    }
}

}  // namespace hf
