#pragma once
// Other placements of a panel's children for other shapes of the panel: a window laid out for a
// wide or tall screen moves a few of its parts elsewhere when its rect (the screen, less the banner
// strip, in canvas units) is narrow or short, and puts them back when it is not.
//
// The object carrying this lists cases in order; the first whose bounds hold the object's own rect
// (at most maxWidth wide and maxHeight tall; 0: any) applies: each of its placements sets the
// target's anchors, pivot, position and size, its scale (and for a column layout how many children a
// column holds), and may hide it or show it. With no case holding, every
// target has what the scene gave it. The layout of the frame applies it before laying out the
// children, so the placement is never a frame late.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Vec.h"
#include "engine/ui/Rect.h"

namespace hf {

struct ShapePlacement {
    Ref<GameObject> target;  // a child (or deeper) of the object carrying the layout
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    float scale = 1;      // the Transform's x and y scale
    bool hidden = false;  // the target is switched off while the case holds
    bool shown = false;   // the target (off in the scene) is switched on while the case holds
    // For a target that arranges its children (ColumnLayout): at most this many in a column while the
    // case holds (1: a row); -1 keeps the target's own.
    int maxPerColumn = -1;

    static void Describe(Fields<ShapePlacement>& f);
};

struct ShapeCase {
    float maxWidth = 0;   // canvas units; 0: any width
    float maxHeight = 0;  // canvas units; 0: any height
    std::vector<ShapePlacement> placements;

    static void Describe(Fields<ShapeCase>& f);
};

class ShapeLayout final : public Component {
public:
    std::vector<ShapeCase> cases;

    static void Describe(Fields<ShapeLayout>& f);
    static void Validate(const ShapeLayout& s, LoadContext& ctx);

    // Chooses the case for the object's own rect and places the targets.
    void Arrange(const Rect& ownRect);
    // The case that applies since the last arrangement; -1: none (the scene's own placements).
    int Current() const { return current_; }

private:
    struct Saved {
        Ref<GameObject> target;
        Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Vec3 scale;
        int maxPerColumn = 0;
        bool hidByUs = false, shownByUs = false;
    };
    Saved* SavedFor(GameObject& go);
    void Restore(Saved& s);

    int current_ = -1;
    std::vector<Saved> saved_;
};

}  // namespace hf
