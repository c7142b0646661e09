#pragma once
// SDL events to the engine's input events, without a window: the loop hands every event here with
// the sizes it knows, and queues what comes back. Kept free of window state so it can be tested by
// building SDL_Event values by hand.
//
// - The mouse is pointer 0. Mouse events that SDL makes up from touches (which = SDL_TOUCH_MOUSEID)
//   are dropped, since the touch events already carry them.
// - Fingers are pointers 1 and up: the lowest number free when the finger lands, kept until it lifts,
//   so that a replay file reads "touch-down 1 ..." rather than SDL's opaque finger ids.
// - Positions are drawable pixels with the origin at the bottom left (y up). SDL gives window
//   coordinates (mouse, y down) or fractions of the window (touch, y down); a high-dpi window has
//   more drawable pixels than window coordinates, so mouse positions are scaled by their ratio.
// - The window losing the focus mid-press cancels the press (the mouse's and every finger's): the
//   game sees no release, so nothing fires (the button's later up finds no press to end).
// - Key repeats are dropped (the game wants went-down-this-frame); keys the game does not know map to
//   Key::None and are dropped too.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/input/Input.h"

namespace hf {

struct SdlScreen {
    int windowWidth = 1280, windowHeight = 720;      // SDL window coordinates
    int drawableWidth = 1280, drawableHeight = 720;  // pixels
    float dpi = 160;                                 // reported with resizes
};

Key KeyFromSdl(SDL_Keycode code);

class SdlInputMapper {
public:
    // Appends the engine events for `e` to `out` (nothing for events the game does not see).
    // A window size change is not mapped here: the loop asks SDL for the new drawable size and
    // queues a Resize itself (see ResizeEvent).
    void Map(const SDL_Event& e, const SdlScreen& screen, std::vector<InputEvent>& out);
    std::vector<InputEvent> Map(const SDL_Event& e, const SdlScreen& screen) {
        std::vector<InputEvent> out;
        Map(e, screen, out);
        return out;
    }
    // Fingers down now.
    size_t FingerCount() const { return fingers_.size(); }

private:
    struct Finger {
        SDL_TouchID touch;
        SDL_FingerID finger;
        int pointer;
    };
    int PointerFor(SDL_TouchID touch, SDL_FingerID finger, bool create);

    std::vector<Finger> fingers_;
    bool mouseHeld_ = false;
};

// The Resize for a new drawable size; none while the window has no area (minimised), so the game
// keeps laying out for the last real size.
std::optional<InputEvent> ResizeEvent(const SdlScreen& screen);

// Whether the app counts as paused: in the background, minimised or without the focus. Map says the
// new state when an event changes it (the game hears each change once, whichever brought it).
class SdlAppPause {
public:
    std::optional<bool> Map(const SDL_Event& e);
    bool Paused() const { return paused_; }

private:
    bool background_ = false, minimised_ = false, unfocused_ = false, paused_ = false;
};

// Drops every pointer move that a later move of the same pointer overrides before anything else
// happens to that pointer, so a frame's recording keeps one move per pointer between presses.
void CoalesceMoves(std::vector<InputEvent>& events);

}  // namespace hf
