#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace hf {

void Input::SetScreen(int width, int height, float dpi) {
    width_ = width;
    height_ = height;
    if (dpi > 0) dpi_ = dpi;
}

namespace {
bool IsPointer(InputEvent::Type t) {
    return t == InputEvent::Type::PointerDown || t == InputEvent::Type::PointerMove || t == InputEvent::Type::PointerUp;
}
// How far past the screen's edges a pointer may be taken as it is (a drag that leaves the window).
float EdgeMargin(int width, int height) { return std::max(16.0f, static_cast<float>(std::max(width, height)) / 4); }
constexpr float kNoScreen = 1e6f;  // the bound before any screen size is known
}  // namespace

bool Input::Sanitize(InputEvent& e, int width, int height) {
    if (!IsPointer(e.type)) return true;
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) return false;
    const float m = EdgeMargin(width, height);
    const float w = width > 0 ? static_cast<float>(width) : kNoScreen, h = height > 0 ? static_cast<float>(height) : kNoScreen;
    e.x = std::clamp(e.x, -m, w + m);
    e.y = std::clamp(e.y, -m, h + m);
    return true;
}

void Input::BeginFrame(const std::vector<InputEvent>& events) {
    // Every backend and every replay comes through here: a position that is not a number is dropped
    // and one far off the screen is brought back to its edge, so no angle or ray built from it can
    // become NaN or huge. Each is held to the screen size current at its place in the queue.
    frameEvents_.clear();
    {
        int w = width_, h = height_;
        for (InputEvent e : events) {
            if (e.type == InputEvent::Type::Resize) {
                w = e.width;
                h = e.height;
            }
            if (Sanitize(e, w, h)) frameEvents_.push_back(e);
        }
    }
    pointerDown_ = false;
    pointerUp_ = false;
    pointerCancelled_ = false;
    keysDown_.clear();
    bool mouseUp = false;
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.liftedThisFrame; }),
                   fingers_.end());

    for (const InputEvent& e : frameEvents_) {
        switch (e.type) {
            case InputEvent::Type::PointerDown:
                if (e.pointer == 0) mouseDown_ = true;
                if (e.pointer > 0) {
                    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.id == e.pointer; });
                    if (it == fingers_.end()) fingers_.push_back({e.pointer, false});
                    else it->liftedThisFrame = false;  // lifted and put down again within the frame
                }
                if (primary_ < 0) {
                    primary_ = e.pointer;
                    pointerDown_ = true;
                    pointerHeld_ = true;
                    pointerPos_ = {e.x, e.y};
                }
                break;
            case InputEvent::Type::PointerMove:
                if (e.pointer == primary_ || (primary_ < 0 && e.pointer == 0)) pointerPos_ = {e.x, e.y};
                break;
            case InputEvent::Type::PointerUp:
                if (e.pointer == 0 && mouseDown_) {
                    mouseDown_ = false;
                    mouseUp = true;
                }
                for (auto& f : fingers_)
                    if (f.id == e.pointer) f.liftedThisFrame = true;
                if (e.pointer == primary_) {
                    primary_ = -1;
                    pointerUp_ = true;
                    pointerHeld_ = false;
                    pointerPos_ = {e.x, e.y};
                }
                break;
            case InputEvent::Type::PointerCancel:
                if (e.pointer == 0) mouseDown_ = false;
                std::erase_if(fingers_, [&](const Finger& f) { return f.id == e.pointer; });
                if (e.pointer == primary_) {
                    primary_ = -1;
                    pointerHeld_ = false;
                    pointerCancelled_ = true;
                }
                break;
            case InputEvent::Type::AppPause:
                break;  // the World tells the components (World::Step)
            case InputEvent::Type::KeyDown:
                if (!KeyHeld(e.key)) {
                    keysDown_.push_back(e.key);
                    keysHeld_.push_back(e.key);
                }
                break;
            case InputEvent::Type::KeyUp:
                keysHeld_.erase(std::remove(keysHeld_.begin(), keysHeld_.end(), e.key), keysHeld_.end());
                break;
            case InputEvent::Type::Resize:
                SetScreen(e.width, e.height, e.dpi);
                break;
        }
    }
    // The mouse is one more touch while its button is down or was released in this frame, so what
    // wants exactly one finger (the pause button) works with a mouse too.
    touchCount_ = static_cast<int>(fingers_.size()) + (mouseDown_ || mouseUp ? 1 : 0);
}

bool Input::KeyDown(Key k) const { return std::find(keysDown_.begin(), keysDown_.end(), k) != keysDown_.end(); }
bool Input::KeyHeld(Key k) const { return std::find(keysHeld_.begin(), keysHeld_.end(), k) != keysHeld_.end(); }

namespace {
const std::unordered_map<int, const char*>& SpecialNames() {
    static const std::unordered_map<int, const char*> names = {
        {static_cast<int>(Key::Space), "space"},   {static_cast<int>(Key::Escape), "escape"},
        {static_cast<int>(Key::Enter), "enter"},   {static_cast<int>(Key::Tab), "tab"},
        {static_cast<int>(Key::Backspace), "backspace"}, {static_cast<int>(Key::Left), "left"},
        {static_cast<int>(Key::Right), "right"},   {static_cast<int>(Key::Up), "up"},
        {static_cast<int>(Key::Down), "down"},     {static_cast<int>(Key::F1), "f1"},
        {static_cast<int>(Key::F2), "f2"},         {static_cast<int>(Key::F3), "f3"},
        {static_cast<int>(Key::F4), "f4"},         {static_cast<int>(Key::F5), "f5"},
        {static_cast<int>(Key::F6), "f6"},         {static_cast<int>(Key::F7), "f7"},
        {static_cast<int>(Key::F8), "f8"},         {static_cast<int>(Key::F9), "f9"},
        {static_cast<int>(Key::F10), "f10"},       {static_cast<int>(Key::F11), "f11"},
        {static_cast<int>(Key::F12), "f12"},
    };
    return names;
}
}  // namespace

const char* KeyName(Key k) {
    // Letters and digits name themselves: point into a table of one-character texts.
    static const char table[] = "a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0n\0o\0p\0q\0r\0s\0t\0u\0v\0w\0x\0y\0z\0"
                                "0\0001\0002\0003\0004\0005\0006\0007\0008\0009\0";
    int v = static_cast<int>(k);
    if (v >= 'a' && v <= 'z') return table + 2 * (v - 'a');
    if (v >= '0' && v <= '9') return table + 2 * (26 + v - '0');
    auto it = SpecialNames().find(v);
    return it == SpecialNames().end() ? "none" : it->second;
}

Key KeyFromName(const std::string& name) {
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<Key>(c);
    }
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (auto& [v, n] : SpecialNames())
        if (lower == n) return static_cast<Key>(v);
    return Key::None;
}

}  // namespace hf
