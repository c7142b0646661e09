/*
 * Plays a headless world through the runner: the pointer and key actions queue their events before
 * stepping, because queued input goes with the next frame stepped. The two queries read the world
 * as it stands and step nothing.
 */
#include "backend/headless/SceneDriver.h"

#include "engine/core/Json.h"
#include "engine/core/StateDump.h"
#include "engine/ui/UISystem.h"

namespace hf {

void SceneDriver::Press(Vec2 at) {
    Queue(InputEvent::Pointer(InputEvent::Type::PointerDown, at));
    runner_.Step();
}

void SceneDriver::Move(Vec2 at) {
    Queue(InputEvent::Pointer(InputEvent::Type::PointerMove, at));
    runner_.Step();
}

void SceneDriver::Release(Vec2 at) {
    Queue(InputEvent::Pointer(InputEvent::Type::PointerUp, at));
    runner_.Step();
}

void SceneDriver::Key(hf::Key k) {
    Queue(InputEvent::KeyEvent(InputEvent::Type::KeyDown, k));
    Queue(InputEvent::KeyEvent(InputEvent::Type::KeyUp, k));
    runner_.Step();
}

// The press is scheduled for the frame the next Step runs: with frameCount 41 it lands in 42, and
// the second Step covers the release in 43. A failed first Step returns before the second.
bool SceneDriver::Tap(const std::string& name) {
    ScriptedEvent tap;
    tap.frame = world_.time().frameCount + 1;
    tap.tap = name;
    runner_.Schedule(tap);
    if (!runner_.Step()) return false;
    runner_.Step();
    return true;
}

std::optional<Vec2> SceneDriver::Clickable(const std::string& name) const {
    for (const ClickableButton& b : world_.GetSystem<UISystem>().ClickableButtons(world_))
        if (b.name == name) return b.center;
    return std::nullopt;
}

std::string SceneDriver::Window() const {
    const nlohmann::json part = DumpStatePart(world_, "window");
    // A missing or non-string entry gives an empty name.
    auto it = part.find("window");
    return it != part.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void SceneDriver::Steps(int frames) {
    for (int i = 0; i < frames; ++i) runner_.Step();
}

}  // namespace hf
