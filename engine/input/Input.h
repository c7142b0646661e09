#pragma once
// Player input as the game sees it. Backends queue events; the World applies them at the start of
// each frame, so a frame's input can be recorded and replayed exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Vec.h"

namespace hf {

// Keys the game or the tools look at. Backends translate their own codes to these.
enum class Key : int {
    None = 0,
    A = 'a', B = 'b', C = 'c', D = 'd', E = 'e', F = 'f', G = 'g', H = 'h', I = 'i', J = 'j', K = 'k', L = 'l',
    M = 'm', N = 'n', O = 'o', P = 'p', Q = 'q', R = 'r', S = 's', T = 't', U = 'u', V = 'v', W = 'w', X = 'x',
    Y = 'y', Z = 'z',
    Num0 = '0', Num1 = '1', Num2 = '2', Num3 = '3', Num4 = '4', Num5 = '5', Num6 = '6', Num7 = '7', Num8 = '8',
    Num9 = '9',
    Space = ' ',
    Escape = 256,  // also the phone's back key
    Enter, Tab, Backspace, Left, Right, Up, Down, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

const char* KeyName(Key k);
Key KeyFromName(const std::string& name);  // Key::None when unknown

struct InputEvent {
    // PointerCancel: the system took the pointer's press (a touch cancelled by a gesture, a call or
    // a palm; the window lost the focus mid-press). It ends the press where it stands, with no
    // position and no release: nothing a release would do happens.
    // AppPause: the app went to the background (`paused`) or came back, applied in the frame it is
    // queued in, so a recorded run replays its pauses.
    enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, Resize, PointerCancel, AppPause };
    Type type = Type::PointerMove;
    // Pointer: 0 is the mouse, 1 and up are fingers. Position in pixels, origin bottom left, y up.
    int pointer = 0;
    bool paused = false;  // AppPause
    float x = 0, y = 0;
    Key key = Key::None;
    // Resize: screen size in pixels and dots per inch.
    int width = 0, height = 0;
    float dpi = 0;

    // The primary pointer (the mouse) at `at`: down, move or up.
    static InputEvent Pointer(Type type, Vec2 at) {
        InputEvent e;
        e.type = type;
        e.x = at.x;
        e.y = at.y;
        return e;
    }
    // The press of `pointer` taken back by the system.
    static InputEvent Cancel(int pointer) {
        InputEvent e;
        e.type = Type::PointerCancel;
        e.pointer = pointer;
        return e;
    }
    // The app went to the background (true) or came back (false).
    static InputEvent Pause(bool paused) {
        InputEvent e;
        e.type = Type::AppPause;
        e.paused = paused;
        return e;
    }
    // A key going down or up.
    static InputEvent KeyEvent(Type type, Key k) {
        InputEvent e;
        e.type = type;
        e.key = k;
        return e;
    }
};

class Input {
public:
    // Applies one frame's events (frame order step 1). A pointer event whose position is not finite
    // is dropped; any other is held to the screen and a margin past its edges.
    void BeginFrame(const std::vector<InputEvent>& events);
    // That rule for one event on a screen of this size; false when the event is to be dropped.
    static bool Sanitize(InputEvent& e, int width, int height);

    // The primary pointer: the mouse button, or the first finger on a touch screen.
    bool PointerDown() const { return pointerDown_; }  // went down this frame
    bool PointerHeld() const { return pointerHeld_; }
    bool PointerUp() const { return pointerUp_; }      // released this frame
    // The primary pointer's press was cancelled this frame (neither held nor released now).
    bool PointerCancelled() const { return pointerCancelled_; }
    Vec2 PointerPosition() const { return pointerPos_; }
    // Fingers on the screen, counting one lifted in this frame (not one cancelled); the mouse counts
    // as one while its button is down or released in this frame.
    int TouchCount() const { return touchCount_; }

    bool KeyDown(Key k) const;  // went down this frame
    bool KeyHeld(Key k) const;

    // This frame's events in the order they came (the UI routes presses from them, so that a press
    // and a release within one frame are both seen).
    const std::vector<InputEvent>& FrameEvents() const { return frameEvents_; }

    int ScreenWidth() const { return width_; }
    int ScreenHeight() const { return height_; }
    float Dpi() const { return dpi_; }
    void SetScreen(int width, int height, float dpi);

private:
    struct Finger {
        int id;
        bool liftedThisFrame;
    };
    bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false, pointerCancelled_ = false;
    int primary_ = -1;  // pointer id that drives the primary pointer, -1 for none
    Vec2 pointerPos_{0, 0};
    std::vector<Finger> fingers_;
    bool mouseDown_ = false;
    int touchCount_ = 0;
    std::vector<Key> keysDown_, keysHeld_;
    std::vector<InputEvent> frameEvents_;
    int width_ = 1920, height_ = 1080;
    float dpi_ = 160;
};

}  // namespace hf
