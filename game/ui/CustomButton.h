#pragma once
// A push button that also reports the moment a press starts on it and the moment that press ends,
// each time handing itself to the listeners, so one handler can serve several buttons.
#include <functional>

#include "engine/core/Event.h"
#include "engine/ui/Button.h"

namespace hf {

class CustomButton : public Button {
public:
    // Listeners get the button that raised the event.
    using MyIntEvent = Event<CustomButton*>;

    // Slots for an owner's callbacks; the button itself never calls them.
    std::function<void()> CallbackOnPointerDown;
    std::function<void()> CallbackOnPointerUp;
    // True while the pointer is over the button.
    bool Oncursor = false;
    MyIntEvent onCustomClick;
    MyIntEvent onCustomDown;
    MyIntEvent onCustomUp;

    // Held down, as the button's own pressed state says.
    bool IsPress() const { return IsPressed(); }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnDisable() override;

    static void Describe(Fields<CustomButton>& f);
};

}  // namespace hf
