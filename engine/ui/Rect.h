#pragma once
#include <algorithm>

#include "engine/core/Vec.h"

namespace hf {

// An axis-aligned rectangle: min corner and size (y up).
struct Rect {
    Vec2 min{0, 0};
    Vec2 size{0, 0};

    Vec2 max() const { return min + size; }
    Vec2 center() const { return min + size * 0.5f; }
    float width() const { return size.x; }
    float height() const { return size.y; }
    // Edges count as inside, so that a press on the border of a button is not lost.
    bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
    bool operator==(const Rect&) const = default;
};

}  // namespace hf
