#pragma once
// Pointer events of the UI. Any component can take them by implementing the handler interfaces;
// the UISystem calls a handler only while its component is enabled and its object active.
//
// A press goes to the nearest object, from the topmost raycast target under the pointer up
// through its parents, that has a pointer-down handler (else a click handler); that object gets
// pointer-up when the pointer is released anywhere, and click only when the release is over it
// again. Enter and exit go to the object under the pointer and its parents as the pointer moves.
#include "engine/core/Ref.h"
#include "engine/core/Vec.h"

namespace hf {

class GameObject;

struct PointerEventData {
    int pointerId = 0;            // 0 the mouse, 1 and up fingers
    Vec2 position{0, 0};          // screen pixels, origin bottom left, y up
    Vec2 pressPosition{0, 0};     // where the current press started
    Vec2 delta{0, 0};             // movement since the previous event of this pointer
    Ref<GameObject> pointerEnter; // the raycast target under the pointer
    Ref<GameObject> pointerPress; // the object that took the current press
    Ref<GameObject> rawPointerPress;  // the raycast target hit by the press
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};

}  // namespace hf
