#pragma once
// Routes pointer events to the UI (frame step 3) and keeps layout and button looks current
// (step 7). Made by the first Canvas that is enabled; game code may also ask for it.
//
// Topmost: the canvas with the highest sortingOrder (ties: the one made later), then the graphic
// drawn last in that canvas (depth first, children after their parent, in child order).
// Candidates are enabled Graphics with raycastTarget on active objects under an enabled
// top-level canvas, not under a switched-off nested Canvas. Routing reads the frame's input events
// and leaves Input as it is: a press on a button is also a press for game code.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Rect.h"

namespace hf {

class Canvas;
class Graphic;

struct UiDrawItem {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;        // the top-level canvas it is drawn with
    std::array<Vec2, 4> corners{};   // on screen: bottom left, top left, top right, bottom right
    Rect rect;                       // the screen rect that holds the corners
};

// A button that would take a click at its centre now.
struct ClickableButton {
    GameObject* object = nullptr;
    std::string name;  // the object's name
    Vec2 center{0, 0};  // screen pixels, origin bottom left, y up (replay coordinates)
};

class UISystem : public System {
public:
    void RoutePointer(World& world) override;
    void Advance(World& world) override;

    // Every graphic to draw, bottom first.
    std::vector<UiDrawItem> DrawList(World& world) const;
    // The topmost raycast target at a screen point; null when none.
    GameObject* Raycast(World& world, Vec2 screenPoint) const;
    // Top-level canvases, enabled and active, bottom first.
    std::vector<Canvas*> Canvases(World& world) const;

    // Every button that would take a click at its centre now, in drawing order: interactable, and
    // the object that a press at that point goes to (no other target lies on top of it there).
    // Lays the canvases out first, so it answers for the screen as it stands.
    std::vector<ClickableButton> ClickableButtons(World& world);

    // Screen pixels at the bottom that the platform covers with a strip of its own (an ad banner);
    // top-level canvases lay out above it (Canvas::coversReservedStrip).
    float reservedBottom = 0;

    // Whether a pointer is over some raycast target now (as last routed).
    bool IsPointerOverUI(int pointerId = 0) const;

private:
    struct PointerState {
        int id = 0;
        Vec2 position{0, 0};
        bool down = false;
        PointerEventData data;
        std::vector<Ref<GameObject>> hovered;  // the object under the pointer and its parents
        bool overUI = false;
    };

    PointerState& StateFor(int id);
    void Hover(World& world, PointerState& p, GameObject* hit);
    void Press(World& world, PointerState& p);
    // Ends the press; `click`: a release over what took the press clicks it (not for a cancel).
    void Release(World& world, PointerState& p, bool click = true);
    void LayoutAll(World& world);

    std::vector<PointerState> pointers_;
};

}  // namespace hf
