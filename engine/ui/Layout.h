#pragma once
// Where UI objects are on screen. Screen pixels: origin at the bottom left, y up.
#include <array>
#include <optional>

#include "engine/ui/Rect.h"

namespace hf {

class Canvas;
class GameObject;

// The top-level canvas above `go` (or on it); null when it is not in a UI tree.
Canvas* RootCanvas(const GameObject& go);
// The object's rect in its own local space (relative to its pivot), laying out its parents first.
// Null when it is not under a canvas.
std::optional<Rect> LocalRect(GameObject& go);
// The four corners on screen (bottom left, top left, top right, bottom right), scale and rotation
// of the Transforms included. Null when it is not under a canvas.
std::optional<std::array<Vec2, 4>> ScreenCorners(GameObject& go);
// The smallest screen rect that holds the corners.
std::optional<Rect> ScreenRect(GameObject& go);
// Lays out every object under a top-level canvas, inactive ones too.
void LayoutCanvasTree(Canvas& canvas);

}  // namespace hf
