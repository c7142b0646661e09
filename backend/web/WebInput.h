#pragma once
// The page's pointer and key events to the engine's input events, without the browser: the page's
// callbacks hand every event here with the canvas's place on the page, and queue what comes back.
// The same rules as the window's:
//
// - The mouse is pointer 0 (left button only). Fingers are pointers 1 and up: the lowest number free
//   when the finger lands, kept until it lifts, whatever identifier the browser gives it. A cancelled
//   touch (the browser or the system took the gesture: the notification shade, a call, a palm) ends
//   the finger's touch without a lift. The page losing the focus (Lost) cancels the mouse's press
//   and every finger still down, as the window's focus loss does.
// - Positions come as CSS pixels from the page's top left (clientX / clientY) and leave as canvas
//   pixels with the origin at the bottom left (y up); a canvas with a device pixel ratio of 2 has
//   twice as many pixels as CSS pixels. Touches are kept inside the canvas.
// - Key repeats are dropped; keys the game does not know are dropped too.
#include <string_view>
#include <vector>

#include "engine/input/Input.h"

namespace hf {

// Where the canvas is on the page and how many pixels it has.
struct WebScreen {
    float left = 0, top = 0;  // CSS pixels from the page's top left
    float cssWidth = 1280, cssHeight = 720;
    int width = 1280, height = 720;  // canvas pixels (CSS size times the device pixel ratio)
};

struct WebPointerEvent {
    enum class Kind { MouseDown, MouseMove, MouseUp, TouchStart, TouchMove, TouchEnd, TouchCancel, Lost };
    Kind kind = Kind::MouseMove;
    long id = 0;     // the touch's identifier
    int button = 0;  // the mouse button (0 is the main one)
    float clientX = 0, clientY = 0;
};

// KeyboardEvent.key to the game's keys; Key::None for keys it does not know.
Key KeyFromWeb(std::string_view key);

class WebInputMapper {
public:
    void Map(const WebPointerEvent& e, const WebScreen& screen, std::vector<InputEvent>& out);
    // A key event; `repeat` as the browser says.
    void MapKey(std::string_view key, bool down, bool repeat, std::vector<InputEvent>& out);
    size_t FingerCount() const { return fingers_.size(); }

private:
    struct Finger {
        long id;
        int pointer;
    };
    int PointerFor(long id, bool create);
    std::vector<Finger> fingers_;
    bool mouseHeld_ = false;
};

}  // namespace hf
