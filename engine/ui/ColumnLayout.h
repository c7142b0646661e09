#pragma once
// Arranges a panel's children in columns, top to bottom, and sizes the panel to hold them: where the
// screen is tall enough everything stands in one column; on a short screen the next child that does
// not fit starts a new column beside the last. So a window keeps its controls at their size and
// reflows instead of running off the screen.
//
// The panel (the object carrying this) is sized around its content and keeps its own anchor point
// and position; its children, in child order and active, are placed each at the top of its slot,
// centred in its column, at its own sizeDelta. Children listed in `keep` (a title, a corner close
// button, a background) are left where their own RectTransform puts them.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Vec.h"
#include "engine/ui/Rect.h"

namespace hf {

// The room between a panel's edge and its content; written in content as [left, top, right, bottom].
struct Padding {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Padding&) const = default;
};

template <>
struct FieldCodec<Padding> {
    static void Load(Padding& out, const Json& j, LoadContext& ctx) {
        float f[4];
        detail::ReadFloats(j, ctx, f, 4);
        out = {f[0], f[1], f[2], f[3]};
    }
    static void Save(const Padding& p, Json& out) {
        const float f[4] = {p.left, p.top, p.right, p.bottom};
        detail::PutFloats(out, f, 4);
    }
    static void Remap(Padding&, const RemapTable&) {}
};

class ColumnLayout final : public Component {
public:
    Padding padding{40, 40, 40, 40};
    float spacing = 24;            // between children in a column
    float columnSpacing = 40;      // between columns
    float margin = 12;             // kept free between the panel and its parent's top and bottom
    // The share of the parent's height the panel may take: a small group (a corner's buttons)
    // stacks where the screen is tall and stands in a row where it is short.
    float maxHeightFraction = 1;
    // At most this many children in one column (0: as many as fit): four cards stand two by two
    // on a tall screen rather than three and one.
    int maxPerColumn = 0;
    std::vector<Ref<GameObject>> keep;

    static void Describe(Fields<ColumnLayout>& f);
    static void Validate(const ColumnLayout& c, LoadContext& ctx);

    // Places the children and sizes the panel for a parent rect (its parent's local rect); the
    // layout of RectTransforms then does the rest.
    void Arrange(const Rect& parentRect);
    // Columns in the last arrangement.
    int Columns() const { return columns_; }

private:
    int columns_ = 0;
};

}  // namespace hf
