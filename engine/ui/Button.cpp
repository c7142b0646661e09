/*
 * Turns pointer events into a pressed and hovered state, and that state into a tint on one
 * graphic. Down, up, enter and exit update the state and then call ApplyTint, which takes its
 * colour from StateColor; a click only invokes onClick.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"

namespace hf {

void Button::Describe(Fields<Button>& f) {
    f.Field("onClick", &Button::onClick)
        .Field("interactable", &Button::interactable)
        .Field("targetGraphic", &Button::targetGraphic)
        .Field("transition", &Button::transition)
        .Field("normalColor", &Button::normalColor)
        .Field("highlightedColor", &Button::highlightedColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor);
}

bool Button::IsInteractable() const { return interactable && isActiveAndEnabled(); }

void Button::OnPointerDown(const PointerEventData& e) {
    if (!IsInteractable()) return;
    state_.pressedBy = e.pointerId;
    ApplyTint();
}

void Button::OnPointerUp(const PointerEventData& e) {
    // Only the pointer that holds the press releases it: with pressedBy 1, an up from pointer 0
    // leaves the button pressed.
    if (state_.pressedBy == e.pointerId) state_.pressedBy = -1;
    ApplyTint();
}

void Button::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerEnter(const PointerEventData&) {
    ++state_.inside;
    ApplyTint();
}

void Button::OnPointerExit(const PointerEventData&) {
    // OnDisable zeroes the count, so an exit can come without a counted enter; at -1 the next
    // enter would reach only 0 and show no highlight.
    if (state_.inside > 0) --state_.inside;
    ApplyTint();
}

void Button::OnDisable() {
    state_.pressedBy = -1;
    state_.inside = 0;
    if (transition == Transition::ColorTint)
        if (Graphic* g = TargetGraphic()) g->tint = normalColor;
}

Graphic* Button::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return gameObject().GetComponent<Graphic>();
}

Color Button::StateColor() const {
    // The order is the priority: disabled beats pressed, pressed beats highlighted.
    if (!IsInteractable()) return disabledColor;
    if (IsPressed()) return pressedColor;
    if (IsPointerInside()) return highlightedColor;
    return normalColor;
}

void Button::ApplyTint() {
    if (transition != Transition::ColorTint) return;
    if (Graphic* g = TargetGraphic()) g->tint = StateColor();
}

}  // namespace hf
