#pragma once
// A push button. onClick fires on a completed click (press and release over the button) while the
// button is interactable; a switched-off Button component takes no pointer events at all, so a
// press on it falls through to a handler above it, as if it were plain.
// Each pointer handler is virtual so a subclass can run the base handling and add its own.
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"
#include "engine/core/NamedEnum.h"
#include "engine/ui/Pointer.h"

namespace hf {

class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler {
public:
    enum class Transition { None, ColorTint };

    Event<> onClick;
    bool interactable = true;
    // The graphic that shows the look; when unset, the Graphic on the button's own object.
    Ref<Graphic> targetGraphic;
    Transition transition = Transition::ColorTint;
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    static void Describe(Fields<Button>& f);

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnDisable() override;

    // Interactable, enabled and on an active object.
    bool IsInteractable() const;
    // Held down by a pointer that pressed it (while interactable).
    bool IsPressed() const { return state_.pressedBy >= 0 && IsInteractable(); }
    bool IsPointerInside() const { return state_.inside > 0; }

    Graphic* TargetGraphic() const;
    // The tint for the present state; the UI system applies it every frame.
    Color StateColor() const;
    void ApplyTint();

private:
    // Pointer state of a live button; a copy starts released.
    struct State {
        int pressedBy = -1;  // pointer id, -1 for none
        int inside = 0;      // pointers over it
        State() = default;
        State(const State&) {}
        State& operator=(const State&) { return *this; }
    };
    State state_;
};

HF_NAMED_ENUM_CODEC(Button::Transition, "None", "ColorTint");

}  // namespace hf
