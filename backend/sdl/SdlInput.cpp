/*
 * Turns SDL events into the engine's InputEvents, in drawable pixels with y up. PollInput in the
 * backend hands each polled event first to SdlInputMapper and then to SdlAppPause, so on a lost
 * focus the cancels come out ahead of the pause. The mapper remembers between calls which fingers
 * are down and whether the mouse button is held. Once the queue is drained, a resize goes to the
 * front of the batch and CoalesceMoves thins out the moves.
 */
#include "backend/sdl/SdlInput.h"

#include <algorithm>

namespace hf {

Key KeyFromSdl(SDL_Keycode code) {
    // The casts rely on Key's letters and digits having their character codes as values, letters
    // in lower case.
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>('a' + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9) return static_cast<Key>('0' + (code - SDLK_0));
    // Needs F1 to F12 to be consecutive in Key, as they are in SDL: F3 is F1 + 2.
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_AC_BACK: return Key::Escape;  // the phone's back key
        case SDLK_RETURN: return Key::Enter;
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        default: return Key::None;
    }
}

namespace {

// Drawable pixels per window unit: 2 when a 1280 wide window has a 2560 wide drawable. A size of
// zero or less gives 1, which also avoids dividing by zero.
float Ratio(int drawable, int window) { return window > 0 && drawable > 0 ? static_cast<float>(drawable) / static_cast<float>(window) : 1.0f; }

// Window coordinates (y down) to drawable pixels (y up).
Vec2 FromWindow(int x, int y, const SdlScreen& s) {
    float sx = Ratio(s.drawableWidth, s.windowWidth), sy = Ratio(s.drawableHeight, s.windowHeight);
    // In a 720 high window with a 1440 high drawable, y 100 becomes 1440 - 200 = 1240.
    return {static_cast<float>(x) * sx, static_cast<float>(s.drawableHeight) - static_cast<float>(y) * sy};
}

// Touch fractions (0..1 of the window, y down) to drawable pixels (y up).
Vec2 FromTouch(float x, float y, const SdlScreen& s) {
    // A fraction outside the window is pulled to its edge, so a touch never lands beyond the
    // drawable.
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    return {x * static_cast<float>(s.drawableWidth), (1.0f - y) * static_cast<float>(s.drawableHeight)};
}

InputEvent Pointer(InputEvent::Type type, int pointer, Vec2 p) {
    InputEvent e;
    e.type = type;
    e.pointer = pointer;
    e.x = p.x;
    e.y = p.y;
    return e;
}

}  // namespace

// The engine's pointer number for a finger. 0 is the mouse, so here it can mean "not known" when
// create is false.
int SdlInputMapper::PointerFor(SDL_TouchID touch, SDL_FingerID finger, bool create) {
    for (const Finger& f : fingers_)
        if (f.touch == touch && f.finger == finger) return f.pointer;
    if (!create) return 0;
    // Takes the lowest free number: with 1 and 3 down, the next finger gets 2.
    int pointer = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.pointer == pointer; })) ++pointer;
    fingers_.push_back({touch, finger, pointer});
    return pointer;
}

void SdlInputMapper::Map(const SDL_Event& e, const SdlScreen& screen, std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also report a finger as a mouse; those events are skipped, or one touch
            // would press twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            mouseHeld_ = e.type == SDL_MOUSEBUTTONDOWN;
            out.push_back(Pointer(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp,
                                  0, FromWindow(e.button.x, e.button.y, screen)));
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            out.push_back(Pointer(InputEvent::Type::PointerMove, 0, FromWindow(e.motion.x, e.motion.y, screen)));
            return;
        case SDL_FINGERDOWN: {
            int existing = PointerFor(e.tfinger.touchId, e.tfinger.fingerId, false);
            if (existing) return;  // a second down for a finger already down: SDL lost an up
            int pointer = PointerFor(e.tfinger.touchId, e.tfinger.fingerId, true);
            out.push_back(Pointer(InputEvent::Type::PointerDown, pointer, FromTouch(e.tfinger.x, e.tfinger.y, screen)));
            return;
        }
        case SDL_FINGERMOTION: {
            int pointer = PointerFor(e.tfinger.touchId, e.tfinger.fingerId, false);
            if (!pointer) return;  // the finger landed before the window had focus
            out.push_back(Pointer(InputEvent::Type::PointerMove, pointer, FromTouch(e.tfinger.x, e.tfinger.y, screen)));
            return;
        }
        case SDL_FINGERUP: {
            int pointer = PointerFor(e.tfinger.touchId, e.tfinger.fingerId, false);
            if (!pointer) return;
            // Frees the number for the next finger; the local copy still serves the event below.
            fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                          [&](const Finger& f) { return f.pointer == pointer; }),
                           fingers_.end());
            out.push_back(Pointer(InputEvent::Type::PointerUp, pointer, FromTouch(e.tfinger.x, e.tfinger.y, screen)));
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return;
            // A cancel, not a release: the press is taken back.
            if (mouseHeld_) out.push_back(InputEvent::Cancel(0));
            mouseHeld_ = false;
            for (const Finger& f : fingers_) out.push_back(InputEvent::Cancel(f.pointer));
            // Later motion or lifting of these fingers finds no entry and is ignored until they
            // land again.
            fingers_.clear();
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Holding a key down gives one KeyDown, however often the system repeats it.
            if (e.type == SDL_KEYDOWN && e.key.repeat) return;
            Key k = KeyFromSdl(e.key.keysym.sym);
            if (k == Key::None) return;
            InputEvent ev;
            ev.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            ev.key = k;
            out.push_back(ev);
            return;
        }
        default:
            return;
    }
}

std::optional<InputEvent> ResizeEvent(const SdlScreen& screen) {
    // Without a usable drawable size there is no event, and the caller adds none.
    if (screen.drawableWidth <= 0 || screen.drawableHeight <= 0) return std::nullopt;
    InputEvent e;
    e.type = InputEvent::Type::Resize;
    e.width = screen.drawableWidth;
    e.height = screen.drawableHeight;
    e.dpi = screen.dpi;
    return e;
}

// Drops a move when the same pointer's next down, move or up is another move. Move A, move B, up,
// move C becomes move B, up, move C, so the last position before a press or release survives.
void CoalesceMoves(std::vector<InputEvent>& events) {
    std::vector<bool> drop(events.size(), false);
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].type != InputEvent::Type::PointerMove) continue;
        for (size_t j = i + 1; j < events.size(); ++j) {
            const InputEvent& later = events[j];
            // The type is checked too, because key and resize events also have a pointer field.
            bool samePointer = later.pointer == events[i].pointer &&
                               (later.type == InputEvent::Type::PointerDown || later.type == InputEvent::Type::PointerMove ||
                                later.type == InputEvent::Type::PointerUp);
            if (!samePointer) continue;
            drop[i] = later.type == InputEvent::Type::PointerMove;
            // Only the nearest such event decides; events of other pointers in between are passed
            // over.
            break;
        }
    }
    // Closes the gaps in place, keeping the order; w never passes i, so no unread event is
    // overwritten.
    size_t w = 0;
    for (size_t i = 0; i < events.size(); ++i)
        if (!drop[i]) events[w++] = events[i];
    events.resize(w);
}

// Gives a value only when the paused state changes: true on pausing, false on resuming.
std::optional<bool> SdlAppPause::Map(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
            default: return std::nullopt;
        }
    } else if (e.type == SDL_APP_WILLENTERBACKGROUND) {
        background_ = true;
    } else if (e.type == SDL_APP_DIDENTERFOREGROUND) {
        background_ = false;
    } else {
        return std::nullopt;
    }
    // Any one reason pauses, and all must clear to resume. If focus loss is followed by
    // minimising, the second reports nothing; restoring alone then reports nothing either, and
    // regaining focus gives false.
    const bool now = background_ || minimised_ || unfocused_;
    if (now == paused_) return std::nullopt;
    paused_ = now;
    return now;
}

}  // namespace hf
