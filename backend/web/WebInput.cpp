/*
 * Turns browser keys and pointer events into engine input events, appended to the caller's list.
 * Map deals with a focus loss first, then converts the position to canvas pixels and picks the
 * event by kind. The finger table and the held-mouse flag carry over between calls, so moves and
 * lifts find the pointer their press was given, and a focus loss knows what to cancel.
 */
#include "backend/web/WebInput.h"

#include <algorithm>

namespace hf {

Key KeyFromWeb(std::string_view key) {
    if (key.size() == 1) {
        char c = key[0];
        // Letters are folded to lower case, so a key pressed with Shift and released without it is
        // still the same key.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') return static_cast<Key>(c);
        return Key::None;
    }
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') return Key::None;
            n = n * 10 + (c - '0');
        }
        // F12 reads as 1, then 1 * 10 + 2 = 12, and gives F1 + 11; F0 and F13 give None. This
        // relies on F1 to F12 being consecutive in Key.
        return n >= 1 && n <= 12 ? static_cast<Key>(static_cast<int>(Key::F1) + n - 1) : Key::None;
    }
    struct Named {
        std::string_view name;
        Key key;
    };
    static constexpr Named kNamed[] = {
        {"Escape", Key::Escape},    {"GoBack", Key::Escape},       {"Enter", Key::Enter},
        {"Tab", Key::Tab},          {"Backspace", Key::Backspace}, {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right}, {"ArrowUp", Key::Up},          {"ArrowDown", Key::Down},
    };
    for (const Named& n : kNamed)
        if (n.name == key) return n.key;
    return Key::None;
}

int WebInputMapper::PointerFor(long id, bool create) {
    for (const Finger& f : fingers_)
        if (f.id == id) return f.pointer;
    // 0 can mean "not found" because fingers are numbered from 1.
    if (!create) return 0;
    int pointer = 1;
    // With pointers 1 and 3 down, the next finger gets 2.
    while (
        std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.pointer == pointer; }))
        ++pointer;
    fingers_.push_back({id, pointer});
    return pointer;
}

void WebInputMapper::Map(const WebPointerEvent& e, const WebScreen& s, std::vector<InputEvent>& out) {
    using Kind = WebPointerEvent::Kind;
    // Handled before the position is worked out, since a focus loss has none. Clearing the table
    // means later moves and lifts of those fingers are ignored until they land again.
    if (e.kind == Kind::Lost) {
        if (mouseHeld_) out.push_back(InputEvent::Cancel(0));
        mouseHeld_ = false;
        for (const Finger& f : fingers_) out.push_back(InputEvent::Cancel(f.pointer));
        fingers_.clear();
        return;
    }
    const bool touch = e.kind == Kind::TouchStart || e.kind == Kind::TouchMove || e.kind == Kind::TouchEnd ||
                       e.kind == Kind::TouchCancel;
    float x = e.clientX - s.left, y = e.clientY - s.top;
    if (touch) {
        // Only touches are clamped; a mouse position may lie outside the canvas, even below zero.
        x = std::clamp(x, 0.0f, s.cssWidth);
        y = std::clamp(y, 0.0f, s.cssHeight);
    }
    const float sx = s.cssWidth > 0 ? static_cast<float>(s.width) / s.cssWidth : 1.0f;
    const float sy = s.cssHeight > 0 ? static_cast<float>(s.height) / s.cssHeight : 1.0f;
    InputEvent ev;
    ev.x = x * sx;
    // With a canvas 720 CSS pixels and 1440 canvas pixels high, a point 80 CSS pixels below its
    // top gives 1440 - 80 * 2 = 1280.
    ev.y = static_cast<float>(s.height) - y * sy;

    switch (e.kind) {
        case Kind::MouseDown:
        case Kind::MouseUp:
            if (e.button != 0) return;
            mouseHeld_ = e.kind == Kind::MouseDown;
            ev.type = e.kind == Kind::MouseDown ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
            break;
        case Kind::MouseMove:
            ev.type = InputEvent::Type::PointerMove;
            break;
        case Kind::TouchStart:
            if (PointerFor(e.id, false)) return;  // a second start for a finger already down
            ev.type = InputEvent::Type::PointerDown;
            ev.pointer = PointerFor(e.id, true);
            break;
        case Kind::TouchMove:
            ev.pointer = PointerFor(e.id, false);
            if (!ev.pointer) return;  // the finger landed outside the canvas
            ev.type = InputEvent::Type::PointerMove;
            break;
        case Kind::TouchEnd:
        case Kind::TouchCancel:
            ev.pointer = PointerFor(e.id, false);
            if (!ev.pointer) return;
            // The finger leaves the table on a lift and a cancel alike, freeing its number;
            // ev.pointer already holds it for the event.
            fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                          [&](const Finger& f) { return f.id == e.id; }),
                           fingers_.end());
            if (e.kind == Kind::TouchCancel) {
                out.push_back(InputEvent::Cancel(ev.pointer));
                return;
            }
            ev.type = InputEvent::Type::PointerUp;
            break;
        case Kind::Lost:
            return;
    }
    out.push_back(ev);
}

void WebInputMapper::MapKey(std::string_view key, bool down, bool repeat, std::vector<InputEvent>& out) {
    // Only repeated presses are dropped; a release passes whatever its repeat flag.
    if (down && repeat) return;
    Key k = KeyFromWeb(key);
    if (k == Key::None) return;
    InputEvent ev;
    ev.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    ev.key = k;
    out.push_back(ev);
}

}  // namespace hf
