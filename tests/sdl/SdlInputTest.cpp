// The SDL event mapping, fed with hand-made SDL_Event values: no window, no video driver.
#include <gtest/gtest.h>

#include "backend/sdl/SdlInput.h"

namespace hf {
namespace {

using T = InputEvent::Type;

// Coordinates are given as SDL gives them, with y counted down from the top of the window. Passing
// SDL_TOUCH_MOUSEID as the device marks the event as one SDL made up from a touch.
SDL_Event MouseButton(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Finger positions are fractions of the window, 0 to 1 from the top left, not pixels. The touch
// device has a default so that a test names it just where two devices matter.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event KeyEvent(bool down, SDL_Keycode code, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// Window size is in window coordinates and drawable size in pixels; the two differ on a high-dpi
// display. The dpi keeps its default unless a test sets it.
SdlScreen Screen(int ww, int wh, int dw, int dh) {
    SdlScreen s;
    s.windowWidth = ww;
    s.windowHeight = wh;
    s.drawableWidth = dw;
    s.drawableHeight = dh;
    return s;
}

TEST(SdlInput, MouseIsPointerZeroWithYUpInDrawablePixels) {
    struct Case {
        const char* what;
        SDL_Event event;
        SdlScreen screen;
        T type;
        float x, y;
    };
    // A position is scaled by drawable over window size, then y is flipped against the drawable
    // height. In the high-dpi row the scale is 1280 / 640 = 2, so x is 100 * 2 = 200 and y is 720
    // - 50 * 2 = 620. With a window size of 0 there is no ratio to take, so the scale is 1 and y
    // is 100 - 10 = 90.
    const Case cases[] = {
        {"down near the top", MouseButton(true, 100, 20), Screen(1280, 720, 1280, 720), T::PointerDown, 100, 700},
        {"up at the bottom edge", MouseButton(false, 0, 720), Screen(1280, 720, 1280, 720), T::PointerUp, 0, 0},
        {"motion", MouseMotion(640, 360), Screen(1280, 720, 1280, 720), T::PointerMove, 640, 360},
        // A high-dpi window: twice the pixels of its coordinates.
        {"high dpi", MouseButton(true, 100, 50), Screen(640, 360, 1280, 720), T::PointerDown, 200, 620},
        // Sizes not known yet: window coordinates pass through, flipped.
        {"no window size", MouseMotion(10, 10), Screen(0, 0, 100, 100), T::PointerMove, 10, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mapper for each row keeps presses from carrying over. It also means that the
        // release in the second row is reported without a press before it.
        SdlInputMapper m;
        std::vector<InputEvent> out = m.Map(c.event, c.screen);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type, c.type);
        EXPECT_EQ(out[0].pointer, 0);
        EXPECT_FLOAT_EQ(out[0].x, c.x);
        EXPECT_FLOAT_EQ(out[0].y, c.y);
    }
}

TEST(SdlInput, EventsTheGameDoesNotSeeAreDropped) {
    struct Case {
        const char* what;
        SDL_Event event;
    };
    // A touch reaches the mapper as finger events too, so letting its made-up mouse events through
    // would report it a second time as pointer 0. A finger that has not landed has no pointer
    // number to be reported under.
    const Case cases[] = {
        {"mouse down made up from a touch", MouseButton(true, 5, 5, SDL_TOUCH_MOUSEID)},
        {"mouse up made up from a touch", MouseButton(false, 5, 5, SDL_TOUCH_MOUSEID)},
        {"mouse motion made up from a touch", MouseMotion(5, 5, SDL_TOUCH_MOUSEID)},
        {"right button", MouseButton(true, 5, 5, 0, SDL_BUTTON_RIGHT)},
        {"key repeat", KeyEvent(true, SDLK_SPACE, true)},
        {"a key the game has no name for", KeyEvent(true, SDLK_CAPSLOCK)},
        {"a finger that moves without having landed", Finger(SDL_FINGERMOTION, 3, 0.5f, 0.5f)},
        {"a finger that lifts without having landed", Finger(SDL_FINGERUP, 3, 0.5f, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last two rows depend on a mapper that has seen no finger land.
        SdlInputMapper m;
        EXPECT_TRUE(m.Map(c.event, Screen(1280, 720, 1280, 720)).empty());
    }
}

TEST(SdlInput, KeysMapToEngineKeys) {
    // The back key shares Escape with the keyboard, so the game handles both in one way. F13
    // stands for the keys without an engine name, which give Key::None.
    const std::pair<SDL_Keycode, Key> cases[] = {
        {SDLK_a, Key::A},         {SDLK_z, Key::Z},         {SDLK_0, Key::Num0},       {SDLK_9, Key::Num9},
        {SDLK_SPACE, Key::Space}, {SDLK_ESCAPE, Key::Escape}, {SDLK_AC_BACK, Key::Escape}, {SDLK_RETURN, Key::Enter},
        {SDLK_F1, Key::F1},       {SDLK_F3, Key::F3},       {SDLK_F11, Key::F11},      {SDLK_F12, Key::F12},
        {SDLK_LEFT, Key::Left},   {SDLK_DOWN, Key::Down},   {SDLK_F13, Key::None},
    };
    for (auto [code, key] : cases) {
        SCOPED_TRACE(SDL_GetKeyName(code));
        EXPECT_EQ(KeyFromSdl(code), key);
    }
    SdlInputMapper m;
    std::vector<InputEvent> down = m.Map(KeyEvent(true, SDLK_ESCAPE), Screen(1, 1, 1, 1));
    std::vector<InputEvent> up = m.Map(KeyEvent(false, SDLK_ESCAPE), Screen(1, 1, 1, 1));
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(down[0].type, T::KeyDown);
    EXPECT_EQ(up[0].type, T::KeyUp);
    EXPECT_EQ(up[0].key, Key::Escape);
}

TEST(SdlInput, FingersGetTheLowestFreePointerFromOne) {
    // One mapper serves the whole test, so each step builds on the fingers left down by the steps
    // before it.
    SdlInputMapper m;
    SdlScreen s = Screen(1000, 500, 1000, 500);
    // Returns an empty event when nothing was mapped, so a failure shows up in the checks that
    // follow instead of as a read past the end of the list.
    auto one = [&](const SDL_Event& e) {
        std::vector<InputEvent> out = m.Map(e, s);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? InputEvent{} : out[0];
    };
    InputEvent a = one(Finger(SDL_FINGERDOWN, 900001, 0.25f, 0.2f));
    EXPECT_EQ(a.type, T::PointerDown);
    EXPECT_EQ(a.pointer, 1);
    EXPECT_FLOAT_EQ(a.x, 250);
    EXPECT_FLOAT_EQ(a.y, 400);  // 0.2 from the top
    EXPECT_EQ(one(Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f)).pointer, 2);
    // The same finger id on another touch device is another finger.
    EXPECT_EQ(one(Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f, 8)).pointer, 3);
    EXPECT_EQ(m.FingerCount(), 3u);

    // Positions outside the window are clamped to its edges: 1.2 becomes 1, giving x = 1000, and
    // -0.1 becomes 0, the top edge, giving y = 500.
    InputEvent lifted = one(Finger(SDL_FINGERUP, 900001, 1.2f, -0.1f));  // slid off the window
    EXPECT_EQ(lifted.type, T::PointerUp);
    EXPECT_EQ(lifted.pointer, 1);
    EXPECT_FLOAT_EQ(lifted.x, 1000);
    EXPECT_FLOAT_EQ(lifted.y, 500);
    // Pointer 1 is free now, but a finger that stays down keeps its number; renumbering it would
    // look to the game like a different pointer.
    EXPECT_EQ(one(Finger(SDL_FINGERMOTION, 42, 0.1f, 0.1f)).pointer, 2);
    EXPECT_EQ(one(Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f)).pointer, 1);  // the freed number again
    // A second down for a finger already down (an up SDL lost) keeps the finger as it is.
    EXPECT_TRUE(m.Map(Finger(SDL_FINGERDOWN, 5, 0.3f, 0.3f), s).empty());
    EXPECT_EQ(m.FingerCount(), 3u);
}

// Touches through the mapper into Input: the count keeps a finger lifted in this frame, and the
// mouse events SDL makes up from the same touches change nothing.
TEST(SdlInput, TouchCountThroughInputCountsALiftedFingerOnce) {
    SdlInputMapper m;
    SdlScreen s = Screen(800, 600, 800, 600);
    Input input;
    // This form of Map appends to the list, so the events of one frame reach Input together and in
    // order.
    auto frame = [&](std::initializer_list<SDL_Event> events) {
        std::vector<InputEvent> out;
        for (const SDL_Event& e : events) m.Map(e, s, out);
        input.BeginFrame(out);
    };
    frame({Finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f), MouseButton(true, 400, 150, SDL_TOUCH_MOUSEID)});
    EXPECT_EQ(input.TouchCount(), 1);
    EXPECT_TRUE(input.PointerDown());
    // A quarter of the way down 600 pixels is 150, and flipped that gives 450.
    EXPECT_FLOAT_EQ(input.PointerPosition().y, 450);

    frame({Finger(SDL_FINGERDOWN, 12, 0.9f, 0.9f), MouseMotion(720, 540, SDL_TOUCH_MOUSEID)});
    EXPECT_EQ(input.TouchCount(), 2);
    EXPECT_FALSE(input.PointerDown());
    EXPECT_FLOAT_EQ(input.PointerPosition().x, 400);  // the first finger stays the primary pointer

    // The primary finger lifts while finger 12 stays down. The pointer is released all the same:
    // the remaining finger does not take over the press.
    frame({Finger(SDL_FINGERUP, 11, 0.5f, 0.25f), MouseButton(false, 400, 150, SDL_TOUCH_MOUSEID)});
    EXPECT_EQ(input.TouchCount(), 2);  // lifted in this frame: still counted
    EXPECT_TRUE(input.PointerUp());
    EXPECT_FALSE(input.PointerHeld());

    // A frame without events still has to begin, since this is what clears the release and drops
    // the lifted finger from the count, leaving finger 12.
    frame({});
    EXPECT_EQ(input.TouchCount(), 1);
    EXPECT_FALSE(input.PointerUp());

    frame({Finger(SDL_FINGERUP, 12, 0.9f, 0.9f)});
    EXPECT_EQ(input.TouchCount(), 1);
    frame({});
    EXPECT_EQ(input.TouchCount(), 0);
}

TEST(SdlInput, ResizeCarriesDrawablePixelsAndDpi) {
    SdlScreen s = Screen(640, 360, 1280, 720);
    s.dpi = 220;
    std::optional<InputEvent> e = ResizeEvent(s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, T::Resize);
    EXPECT_EQ(e->width, 1280);
    EXPECT_EQ(e->height, 720);
    EXPECT_FLOAT_EQ(e->dpi, 220);
    // A minimised window has no area: the game keeps the last size rather than a screen of nothing.
    EXPECT_FALSE(ResizeEvent(Screen(0, 0, 0, 0)));
    // One side of zero is enough to give no event, even when the other has a size.
    EXPECT_FALSE(ResizeEvent(Screen(100, 0, 100, 0)));
}

TEST(SdlInput, CoalescedMovesKeepTheLastBeforeEachPressOrRelease) {
    auto ev = [](T type, int pointer, float x) {
        InputEvent e;
        e.type = type;
        e.pointer = pointer;
        e.x = x;
        return e;
    };
    auto key = [] {
        InputEvent e;
        e.type = T::KeyDown;
        e.key = Key::A;
        return e;
    };
    // Moves of pointer 0 at 1 and 2 give way to the one at 3, since a key between them does not
    // separate moves. Its press and release do, so 3 and 5 both survive. Pointer 1's move at 50
    // gives way to 51 across those same events, because they belong to another pointer.
    std::vector<InputEvent> events = {ev(T::PointerMove, 0, 1), ev(T::PointerMove, 1, 50), ev(T::PointerMove, 0, 2),
                                      key(),                    ev(T::PointerMove, 0, 3),  ev(T::PointerDown, 0, 3),
                                      ev(T::PointerMove, 0, 4), ev(T::PointerMove, 0, 5),  ev(T::PointerUp, 0, 5),
                                      ev(T::PointerMove, 1, 51)};
    CoalesceMoves(events);
    std::vector<std::pair<T, float>> got;
    for (const InputEvent& e : events) got.emplace_back(e.type, e.x);
    // Survivors keep their order, so the key comes first once the moves ahead of it are gone. Its
    // 0 is just the x that a key event leaves unset.
    std::vector<std::pair<T, float>> want = {{T::KeyDown, 0},     {T::PointerMove, 3}, {T::PointerDown, 3},
                                             {T::PointerMove, 5}, {T::PointerUp, 5},   {T::PointerMove, 51}};
    EXPECT_EQ(got, want);
}

SDL_Event Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}
SDL_Event App(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Minimising and losing the focus come together on most desktops: the game hears one pause, and
// one resume once the window is back and focused.
TEST(SdlAppPause, EachChangeIsHeardOnceWhicheverEventsBringIt) {
    // True is a pause, false a resume, and nullopt an event that changes nothing.
    struct Step {
        SDL_Event event;
        std::optional<bool> heard;
    };
    // Lost focus and a minimised window are tracked as separate reasons to pause. After both,
    // restoring the window is not enough, and the resume waits for the focus. When the window was
    // minimised without a focus event, restoring it resumes at once.
    const Step steps[] = {
        {Window(SDL_WINDOWEVENT_FOCUS_GAINED), std::nullopt},
        {Window(SDL_WINDOWEVENT_FOCUS_LOST), true},
        {Window(SDL_WINDOWEVENT_MINIMIZED), std::nullopt},
        {Window(SDL_WINDOWEVENT_RESTORED), std::nullopt},
        {Window(SDL_WINDOWEVENT_FOCUS_GAINED), false},
        {Window(SDL_WINDOWEVENT_MINIMIZED), true},
        {Window(SDL_WINDOWEVENT_RESTORED), false},
        {App(SDL_APP_WILLENTERBACKGROUND), true},
        {App(SDL_APP_DIDENTERFOREGROUND), false},
        {Window(SDL_WINDOWEVENT_RESIZED), std::nullopt},
        {MouseMotion(3, 4), std::nullopt},
    };
    // The rows run in order through one object, so moving or removing a row changes what the later
    // ones should give.
    SdlAppPause pause;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(pause.Map(s.event), s.heard);
    }
    EXPECT_FALSE(pause.Paused());
}

// The window losing the focus mid-press (another window raised, a system dialog) cancels every
// press under way: no release reaches the game, so nothing fires. With nothing held it maps to
// nothing.
TEST(SdlInput, LosingTheFocusMidPressCancelsThePresses) {
    SdlInputMapper m;
    const SdlScreen s = Screen(1280, 720, 1280, 720);
    EXPECT_TRUE(m.Map(Window(SDL_WINDOWEVENT_FOCUS_LOST), s).empty());
    m.Map(MouseButton(true, 10, 10), s);
    m.Map(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f), s);
    // One cancel comes out for each pointer held, the mouse as pointer 0 ahead of the finger as
    // pointer 1.
    std::vector<InputEvent> out = m.Map(Window(SDL_WINDOWEVENT_FOCUS_LOST), s);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, T::PointerCancel);
    EXPECT_EQ(out[0].pointer, 0);
    EXPECT_EQ(out[1].type, T::PointerCancel);
    EXPECT_EQ(out[1].pointer, 1);
    // The cancel also forgets the finger, which is why its later lift is dropped like that of a
    // finger that did not land. Otherwise a release would follow the cancel.
    EXPECT_EQ(m.FingerCount(), 0u);
    EXPECT_TRUE(m.Map(Finger(SDL_FINGERUP, 5, 0.5f, 0.5f), s).empty()) << "the cancelled finger's lift";
    EXPECT_TRUE(m.Map(Window(SDL_WINDOWEVENT_FOCUS_LOST), s).empty()) << "nothing is held any more";
}

}  // namespace
}  // namespace hf
