/*
 * Stages a small world with one canvas for UI tests and lets a test drive it by pointer. UiWorld
 * builds elements and buttons under that canvas, and its Down, Move and Up put events into the
 * world's input queue; Frame then steps the world once. The two handler classes keep what reached
 * them, so a test queues input, runs a frame and reads their records.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace hf::test {

// A button that writes down every pointer call it gets, as a game subclass would extend them.
class RecordingButton : public Button {
public:
    // Names stand in the order the calls finished: each override runs Button's own handler first
    // and then adds its name.
    std::vector<std::string> calls;
    void OnPointerDown(const PointerEventData& e) override { Button::OnPointerDown(e), calls.push_back("down"); }
    void OnPointerUp(const PointerEventData& e) override { Button::OnPointerUp(e), calls.push_back("up"); }
    void OnPointerClick(const PointerEventData& e) override { Button::OnPointerClick(e), calls.push_back("click"); }
    void OnPointerEnter(const PointerEventData& e) override { Button::OnPointerEnter(e), calls.push_back("enter"); }
    void OnPointerExit(const PointerEventData& e) override { Button::OnPointerExit(e), calls.push_back("exit"); }
};

// A plain panel that only wants presses.
class DownPanel : public Component, public IPointerDownHandler {
public:
    int downs = 0;
    // Holds the latest press alone; a new one overwrites it, while downs keeps the total.
    PointerEventData last;
    void OnPointerDown(const PointerEventData& e) override { ++downs, last = e; }
};

struct UiWorld {
    World world;
    // Both pointers refer to objects the world creates, so they are of use only as long as world
    // lives.
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;

    explicit UiWorld(int w = 1920, int h = 1080) {
        // The screen is set before the canvas is created, so its size is known when the Canvas
        // component is added.
        world.input().SetScreen(w, h, 160);
        canvasObject = &world.CreateObject("Canvas");
        canvas = &canvasObject->AddComponent<Canvas>();
    }

    // A UI object with a rect in canvas units: anchored at the centre unless anchors are given.
    GameObject& Element(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size, Vec2 aMin = {0.5f, 0.5f},
                        Vec2 aMax = {0.5f, 0.5f}) {
        // A null parent means the canvas object, so canvasObject must be set before the first
        // element is made.
        GameObject& go = world.CreateObject(name, &(parent ? parent : canvasObject)->transform());
        auto& rt = go.AddComponent<RectTransform>();
        rt.anchorMin = aMin;
        rt.anchorMax = aMax;
        rt.sizeDelta = size;
        rt.SetAnchoredPosition(pos);
        return go;
    }
    template <class B = RecordingButton>
    B& MakeButton(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject& go = Element(name, parent, pos, size);
        go.AddComponent<Image>();
        return go.AddComponent<B>();
    }

    void Frame() { world.Step(1.0f / 60); }
    void Event(InputEvent::Type t, float x, float y, int pointer = 0) {
        InputEvent e;
        e.type = t;
        e.pointer = pointer;
        e.x = x;
        e.y = y;
        world.QueueInput(e);
    }
    void Down(float x, float y, int pointer = 0) { Event(InputEvent::Type::PointerDown, x, y, pointer); }
    void Move(float x, float y, int pointer = 0) { Event(InputEvent::Type::PointerMove, x, y, pointer); }
    void Up(float x, float y, int pointer = 0) { Event(InputEvent::Type::PointerUp, x, y, pointer); }
    // Press at one point, release at another, each in a frame of its own.
    void Tap(Vec2 at, Vec2 releaseAt, int pointer = 0) {
        Down(at.x, at.y, pointer);
        Frame();
        Up(releaseAt.x, releaseAt.y, pointer);
        Frame();
    }
};

}  // namespace hf::test
