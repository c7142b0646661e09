/*
 * Packs the children greedily into columns, then writes the panel's sizeDelta and each child's
 * anchors, pivot and position. The layout pass calls Arrange just before it lays out the panel's
 * own RectTransform and, after that, the children, so these values take effect in the same pass.
 */
#include "engine/ui/ColumnLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace hf {

void ColumnLayout::Describe(Fields<ColumnLayout>& f) {
    f.Field("padding", &ColumnLayout::padding)
        .Field("spacing", &ColumnLayout::spacing)
        .Field("columnSpacing", &ColumnLayout::columnSpacing)
        .Field("margin", &ColumnLayout::margin)
        .Field("maxHeightFraction", &ColumnLayout::maxHeightFraction)
        .Field("maxPerColumn", &ColumnLayout::maxPerColumn)
        .Field("keep", &ColumnLayout::keep);
}

void ColumnLayout::Validate(const ColumnLayout& c, LoadContext& ctx) {
    // The negated test refuses NaN, which fails >= 0; isfinite refuses infinity.
    for (float side : {c.padding.left, c.padding.top, c.padding.right, c.padding.bottom})
        if (!(side >= 0 && std::isfinite(side))) ctx.Fail("padding must be 0 or more");
    if (!(c.spacing >= 0 && std::isfinite(c.spacing))) ctx.Fail("spacing must be 0 or more");
    if (!(c.columnSpacing >= 0 && std::isfinite(c.columnSpacing))) ctx.Fail("columnSpacing must be 0 or more");
    if (!(c.margin >= 0 && std::isfinite(c.margin))) ctx.Fail("margin must be 0 or more");
    if (!(c.maxHeightFraction > 0 && c.maxHeightFraction <= 1)) ctx.Fail("maxHeightFraction must be above 0 and at most 1");
    if (c.maxPerColumn < 0) ctx.Fail("maxPerColumn must be 0 or more");
}

void ColumnLayout::Arrange(const Rect& parentRect) {
    RectTransform* own = GetComponent<RectTransform>();
    if (!own) return;
    struct Item {
        RectTransform* rt;
        Vec2 size;
    };
    std::vector<Item> items;
    for (Transform* child : transform().Children()) {
        GameObject& go = child->gameObject();
        // Only the child's own switch counts, so a panel hidden by a parent is still arranged in
        // full when its rect is asked for.
        if (!go.activeSelf()) continue;
        if (std::any_of(keep.begin(), keep.end(), [&](const Ref<GameObject>& k) { return k.Get() == &go; })) continue;
        RectTransform* rt = go.GetComponent<RectTransform>();
        if (!rt) continue;
        items.push_back({rt, glm::max(rt->sizeDelta, Vec2(0, 0))});
    }

    // The tallest column the parent leaves room for; a child taller than that still gets a column.
    const float room = std::max(0.0f, parentRect.size.y * maxHeightFraction - 2 * margin - padding.top - padding.bottom);
    struct Column {
        float width = 0, height = 0;
        size_t first = 0, count = 0;
    };
    std::vector<Column> cols;
    for (size_t i = 0; i < items.size(); ++i) {
        const Vec2 s = items[i].size;
        const bool full = maxPerColumn > 0 && cols.size() > 0 && cols.back().count >= static_cast<size_t>(maxPerColumn);
        // With a 1080 high parent and the default fields, room is 1080 - 24 - 80 = 976. Children
        // 300 high fill a column to 300, 624 and 948; a fourth would reach 1272, so it opens the
        // next column.
        if (cols.empty() || full || (cols.back().count > 0 && cols.back().height + spacing + s.y > room)) {
            cols.push_back({});
            cols.back().first = i;
        }
        Column& c = cols.back();
        c.height += (c.count > 0 ? spacing : 0) + s.y;
        c.width = std::max(c.width, s.x);
        ++c.count;
    }
    columns_ = static_cast<int>(cols.size());

    float contentW = 0, contentH = 0;
    for (size_t k = 0; k < cols.size(); ++k) {
        contentW += (k > 0 ? columnSpacing : 0) + cols[k].width;
        contentH = std::max(contentH, cols[k].height);
    }
    const Vec2 size(padding.left + contentW + padding.right, padding.top + contentH + padding.bottom);
    // Inverts RectTransform::Layout, which adds the anchor span back: a panel stretched over a
    // 1920 wide parent with 500 of content gets -1420.
    const Vec2 sizeDelta = size - (own->anchorMax - own->anchorMin) * parentRect.size;
    if (own->sizeDelta != sizeDelta) own->sizeDelta = sizeDelta;

    // Each child hangs from the panel's top left corner: centred in its column, below the last.
    float x = padding.left;
    for (const Column& c : cols) {
        float y = padding.top;
        for (size_t i = c.first; i < c.first + c.count; ++i) {
            // Both anchors meet in one point, so sizeDelta alone is the child's size. With padding
            // 40 and a 200 wide column, the first child's top middle is at (140, -40).
            items[i].rt->Place(Vec2(0, 1), Vec2(0.5f, 1), Vec2(x + c.width * 0.5f, -y));
            y += items[i].size.y + spacing;
        }
        x += c.width + columnSpacing;
    }
}

}  // namespace hf
