/*
 * Forwards the pointer events of a Button to listeners that also receive the button itself: the
 * base handles the event first, then the custom event fires or the hover flag changes, so
 * listeners run after the base's own handling.
 */
#include "game/ui/CustomButton.h"

namespace hf {

void CustomButton::OnPointerDown(const PointerEventData& e) {
    Button::OnPointerDown(e);
    onCustomDown.Invoke(this);
}

void CustomButton::OnPointerUp(const PointerEventData& e) {
    Button::OnPointerUp(e);
    onCustomUp.Invoke(this);
}

void CustomButton::OnPointerClick(const PointerEventData& e) {
    Button::OnPointerClick(e);
    onCustomClick.Invoke(this);
}

void CustomButton::OnPointerEnter(const PointerEventData& e) {
    Button::OnPointerEnter(e);
    Oncursor = true;
}

void CustomButton::OnPointerExit(const PointerEventData& e) {
    Button::OnPointerExit(e);
    Oncursor = false;
}

void CustomButton::OnDisable() {
    // A hidden button gets no exit event, and the base forgets the pointer being inside.
    Button::OnDisable();
    Oncursor = false;
}

// The three events join the base's fields here; the hover flag and the two callback slots stay
// unregistered.
void CustomButton::Describe(Fields<CustomButton>& f) {
    f.Base<Button>()
        .Field("onCustomClick", &CustomButton::onCustomClick)
        .Field("onCustomDown", &CustomButton::onCustomDown)
        .Field("onCustomUp", &CustomButton::onCustomUp);
}

}  // namespace hf
