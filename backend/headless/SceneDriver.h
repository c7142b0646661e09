#pragma once
// Drives a headless World as a player does: taps a button by name (as a replay's `tap NAME`),
// presses, moves and releases the pointer, sends the back key, and reads what a player sees: the
// buttons that would take a click now and the window in front (as the state dump names them).
// Tests, the soak and the autoplay share it.
#include <optional>
#include <string>

#include "backend/headless/HeadlessRunner.h"
#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace hf {

class SceneDriver {
public:
    SceneDriver(World& world, HeadlessRunner& runner) : world_(world), runner_(runner) {}

    // Each queues its event and steps one frame.
    void Press(Vec2 at);
    void Move(Vec2 at);
    void Release(Vec2 at);
    void Key(hf::Key k);  // down and up in the same frame
    void Back() { Key(Key::Escape); }
    // The event goes with the next frame; nothing is stepped.
    void Queue(const InputEvent& e) { world_.QueueInput(e); }

    // The button of that name that takes a click now: pressed in the next frame, released in the
    // one after. False (and the runner's error() says why) when there is none, or two.
    bool Tap(const std::string& name);
    // Where the button of that name that would take a click now is, if there is one.
    std::optional<Vec2> Clickable(const std::string& name) const;
    // The window in front, as the state dump's "window" says; empty when nothing says.
    std::string Window() const;

    void Steps(int frames);

private:
    World& world_;
    HeadlessRunner& runner_;
};

}  // namespace hf
