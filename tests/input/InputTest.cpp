/*
 * Checks how Input turns a list of events into the state that a frame sees. Each BeginFrame starts
 * a new frame and applies its events in order; the tests then read the primary pointer, the touch
 * count, the keys and the screen. Down and up last for one frame while held stays, which is why
 * many tests follow with an empty frame to see what is left. Pointer 0 is the mouse and the
 * fingers have ids from 1. Two tests go through World instead, where queued events wait for the
 * next Step and an observer hears of them with the frame number.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace hf {
namespace {

// Builds a pointer event and leaves the fields that belong to keys, resizes and pauses at their
// defaults.
InputEvent Pointer(InputEvent::Type type, int id, float x, float y) {
    InputEvent e;
    e.type = type;
    e.pointer = id;
    e.x = x;
    e.y = y;
    return e;
}
InputEvent Down(int id, float x, float y) { return Pointer(InputEvent::Type::PointerDown, id, x, y); }
InputEvent Move(int id, float x, float y) { return Pointer(InputEvent::Type::PointerMove, id, x, y); }
InputEvent Up(int id, float x, float y) { return Pointer(InputEvent::Type::PointerUp, id, x, y); }
InputEvent KeyEvent(InputEvent::Type type, Key k) {
    InputEvent e;
    e.type = type;
    e.key = k;
    return e;
}

// What the primary pointer reports in one frame.
struct Seen {
    // down and up are true in the frame of the change alone; held is the state once all of the
    // frame's events are applied.
    bool down, held, up;
    Vec2 pos;
    // Every pointer pressed at some time in the frame, even if lifted in it, but not one whose
    // press was cancelled.
    int touches;
    bool operator==(const Seen&) const = default;
};
// Lets googletest print both sides of a failed comparison in words instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "down " << s.down << " held " << s.held << " up " << s.up << " at (" << s.pos.x << ", " << s.pos.y
              << ") touches " << s.touches;
}

// Runs one whole frame and reads it back in the order of Seen's fields. Each call moves on by a
// frame, so a second call with no events shows the next frame and not the same one again.
Seen Frame(Input& in, std::vector<InputEvent> events) {
    in.BeginFrame(events);
    return {in.PointerDown(), in.PointerHeld(), in.PointerUp(), in.PointerPosition(), in.TouchCount()};
}

// Positions from any backend or replay: held to the screen and a margin past it (a quarter of its
// larger side), and an event at a position that is not a number dropped.
TEST(Input, PositionsFarOffTheScreenAreHeldToItAndNonFiniteOnesDropped) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float x, y;
        bool kept;
        Vec2 seen;
    };
    // On a screen of 1920 by 1080 the margin is 1920 / 4 = 480, so x is held to -480..2400 and y
    // to -480..1560. (-100, 1180) lies inside that and stays as it is.
    const Case cases[] = {
        {"on the screen", 960, 540, true, {960, 540}},
        {"a little beyond", -100, 1180, true, {-100, 1180}},
        {"the largest float", 3.4e38f, 540, true, {1920 + 480, 540}},
        {"far below and left", -1e32f, -1e32f, true, {-480, -480}},
        {"infinity", inf, 540, false, {}},
        {"minus infinity", 0, -inf, false, {}},
        {"NaN", nan, 540, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (InputEvent::Type type : {InputEvent::Type::PointerDown, InputEvent::Type::PointerMove, InputEvent::Type::PointerUp}) {
            Input in;
            in.SetScreen(1920, 1080, 160);
            // A finger already down gives the move and the release something to act on, and (10,
            // 20) is the position that a dropped event must leave in place.
            in.BeginFrame({Down(1, 10, 20)});
            // For a press the finger is lifted first, so that the event under test is a new press.
            if (type == InputEvent::Type::PointerDown) in.BeginFrame({Up(1, 10, 20)});
            in.BeginFrame({Pointer(type, 1, c.x, c.y)});
            // A dropped event is gone from the frame's list as well, not merely ignored for the
            // position.
            ASSERT_EQ(in.FrameEvents().size(), c.kept ? 1u : 0u);
            EXPECT_EQ(in.PointerPosition(), c.kept ? c.seen : Vec2(10, 20));
        }
    }
    // The screen size of a resize earlier in the same frame is the one that holds.
    Input in;
    in.SetScreen(1920, 1080, 160);
    InputEvent resize;
    resize.type = InputEvent::Type::Resize;
    resize.width = 400;
    resize.height = 200;
    // The new margin is 400 / 4 = 100, which gives 400 + 100 and 200 + 100. Held to the old screen
    // the result would be (2400, 1560).
    in.BeginFrame({resize, Move(0, 5000, 5000)});
    EXPECT_EQ(in.PointerPosition(), Vec2(500, 300));
}

// The mouse counts as one touch from its press to the frame of its release (hovering does not).
TEST(Input, MousePressHoldReleaseEachInItsFrame) {
    Input in;
    EXPECT_EQ(Frame(in, {Move(0, 10, 20)}), (Seen{false, false, false, {10, 20}, 0}));  // hovering moves it
    EXPECT_EQ(Frame(in, {Down(0, 960, 100)}), (Seen{true, true, false, {960, 100}, 1}));
    EXPECT_EQ(Frame(in, {Move(0, 970, 110)}), (Seen{false, true, false, {970, 110}, 1}));
    EXPECT_EQ(Frame(in, {}), (Seen{false, true, false, {970, 110}, 1}));
    // In the frame of the release held is already false while the touch still counts; the count
    // drops in the next frame and the position stays.
    EXPECT_EQ(Frame(in, {Up(0, 975, 115)}), (Seen{false, false, true, {975, 115}, 1}));
    EXPECT_EQ(Frame(in, {}), (Seen{false, false, false, {975, 115}, 0}));
}

// Held is false although the pointer was pressed, because it tells the state at the end of the
// frame. The position is that of the last event.
TEST(Input, PressAndReleaseInOneFrameReportBoth) {
    Input in;
    EXPECT_EQ(Frame(in, {Down(0, 1, 2), Up(0, 3, 4)}), (Seen{true, false, true, {3, 4}, 1}));
    EXPECT_EQ(Frame(in, {}), (Seen{false, false, false, {3, 4}, 0}));
}

// The finger still counts in the frame it lifts, so the count goes 2, 2 and then 1 for the mouse
// that is still down.
TEST(Input, TheMouseAndAFingerAreTwoTouches) {
    Input in;
    Frame(in, {Down(0, 1, 2)});
    EXPECT_EQ(Frame(in, {Down(1, 5, 5)}).touches, 2);
    EXPECT_EQ(Frame(in, {Up(1, 5, 5)}).touches, 2);
    EXPECT_EQ(Frame(in, {}).touches, 1);
}

// Finger 1 is the primary pointer throughout because it was pressed first; finger 2 changes the
// touch count and nothing else.
TEST(Input, TouchCountIncludesAFingerLiftedThisFrame) {
    Input in;
    EXPECT_EQ(Frame(in, {Down(1, 100, 100)}), (Seen{true, true, false, {100, 100}, 1}));
    EXPECT_EQ(Frame(in, {Down(2, 500, 500)}).touches, 2);
    // The second finger neither moves nor releases the primary pointer.
    EXPECT_EQ(Frame(in, {Move(2, 600, 600)}), (Seen{false, true, false, {100, 100}, 2}));
    EXPECT_EQ(Frame(in, {Up(2, 600, 600)}), (Seen{false, true, false, {100, 100}, 2}));
    // Finger 2 lifted in the frame before and no longer counts, which leaves finger 1 in its own
    // last frame.
    EXPECT_EQ(Frame(in, {Up(1, 120, 130)}), (Seen{false, false, true, {120, 130}, 1}));
    EXPECT_EQ(Frame(in, {}).touches, 0);
}

// A cancel ends the press where it stands: neither held nor released, not counted as a touch, and
// only the cancelled pointer's press ends.
TEST(Input, ACancelledPressEndsWithoutARelease) {
    struct Case {
        const char* what;
        std::vector<std::vector<InputEvent>> frames;  // the last frame is the one looked at
        Seen seen;
        bool cancelled;
    };
    // The position stays where the last event put it, (30, 40) in the first row. A press cancelled
    // in its own frame still reports down but counts 0 touches, where a tap counts 1.
    // PointerCancelled speaks of the primary pointer alone and for one frame, hence false for the
    // second finger and for the frame after.
    const Case cases[] = {
        {"a held finger", {{Down(1, 10, 20)}, {Move(1, 30, 40), InputEvent::Cancel(1)}}, {false, false, false, {30, 40}, 0}, true},
        {"the mouse", {{Down(0, 10, 20)}, {InputEvent::Cancel(0)}}, {false, false, false, {10, 20}, 0}, true},
        {"down and cancelled in one frame", {{Down(1, 10, 20), InputEvent::Cancel(1)}}, {true, false, false, {10, 20}, 0}, true},
        {"a second finger", {{Down(1, 10, 20), Down(2, 50, 50)}, {InputEvent::Cancel(2)}}, {false, true, false, {10, 20}, 1}, false},
        {"a finger not down", {{}, {InputEvent::Cancel(3)}}, {false, false, false, {0, 0}, 0}, false},
        {"the frame after", {{Down(1, 10, 20)}, {InputEvent::Cancel(1)}, {}}, {false, false, false, {10, 20}, 0}, false},
        {"an up after the cancel", {{Down(1, 10, 20)}, {InputEvent::Cancel(1)}, {Up(1, 10, 20)}}, {false, false, false, {10, 20}, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Input in;
        Seen seen{};
        // Each frame overwrites the last, so what is compared is the state after the final one.
        for (const auto& f : c.frames) seen = Frame(in, f);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(in.PointerCancelled(), c.cancelled);
    }
    // After a cancel the next press is the primary pointer again.
    Input in;
    Frame(in, {Down(1, 10, 20)});
    Frame(in, {InputEvent::Cancel(1)});
    EXPECT_EQ(Frame(in, {Down(2, 70, 80)}), (Seen{true, true, false, {70, 80}, 1}));
}

// Notes each pause and resume in a list that the test owns. `heard` must be set before the first
// pause event arrives, as the handler uses it without a check.
struct PauseListener : Component {
    std::vector<bool>* heard = nullptr;
    void OnApplicationPause(bool p) override { heard->push_back(p); }
};

// The app's pause reaches every component in the frame it is queued for, and is reported (recorded).
TEST(Input, AnAppPauseEventTellsTheComponentsInItsFrame) {
    World w;
    std::vector<std::pair<int64_t, bool>> seen;
    // Only pause events are noted, each with the frame in which it was applied.
    w.SetInputObserver([&](int64_t frame, const InputEvent& e) {
        if (e.type == InputEvent::Type::AppPause) seen.emplace_back(frame, e.paused);
    });
    std::vector<bool> heard;
    w.CreateObject("L").AddComponent<PauseListener>().heard = &heard;
    // This is frame 1, so the pause queued next falls in frame 2 and the resume in frame 3, the
    // numbers expected at the end.
    w.Step(0.016f);
    w.QueueInput(InputEvent::Pause(true));
    EXPECT_TRUE(heard.empty()) << "nothing before its frame";
    w.Step(0.016f);
    EXPECT_EQ(heard, (std::vector<bool>{true}));
    w.QueueInput(InputEvent::Pause(false));
    w.Step(0.016f);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, bool>>{{2, true}, {3, false}}));
}

// A tap shorter than a frame must not be lost: down, up and one touch all show in that frame, and
// the next has none.
TEST(Input, TapWithinOneFrameCountsForThatFrameOnly) {
    Input in;
    EXPECT_EQ(Frame(in, {Down(1, 5, 5), Up(1, 5, 5)}), (Seen{true, false, true, {5, 5}, 1}));
    EXPECT_EQ(Frame(in, {}).touches, 0);
}

TEST(Input, FingerLiftedAndPutDownAgainInOneFrameStaysDown) {
    Input in;
    Frame(in, {Down(1, 5, 5)});
    // The events apply in order, so the later press wins and the finger is held at (6, 6) in the
    // next frame. Looking at the final state by id alone, the count stays at 1.
    Frame(in, {Up(1, 5, 5), Down(1, 6, 6)});
    EXPECT_EQ(Frame(in, {}), (Seen{false, true, false, {6, 6}, 1}));
}

// Finger 2 has been down since the first frame, yet the fresh press of finger 3 becomes the
// primary pointer. The two touches are fingers 2 and 3.
TEST(Input, AfterThePrimaryFingerLiftsTheNextTouchTakesOver) {
    Input in;
    Frame(in, {Down(1, 1, 1), Down(2, 2, 2)});
    Frame(in, {Up(1, 1, 1)});
    EXPECT_EQ(Frame(in, {Down(3, 30, 30)}), (Seen{true, true, false, {30, 30}, 2}));
}

TEST(Input, KeysGoDownForOneFrameAndStayHeldUntilReleased) {
    Input in;
    in.BeginFrame({KeyEvent(InputEvent::Type::KeyDown, Key::Escape)});
    EXPECT_TRUE(in.KeyDown(Key::Escape));
    EXPECT_TRUE(in.KeyHeld(Key::Escape));
    EXPECT_FALSE(in.KeyDown(Key::B));
    in.BeginFrame({KeyEvent(InputEvent::Type::KeyDown, Key::Escape)});  // auto-repeat is not a new press
    EXPECT_FALSE(in.KeyDown(Key::Escape));
    in.BeginFrame({KeyEvent(InputEvent::Type::KeyUp, Key::Escape)});
    EXPECT_FALSE(in.KeyHeld(Key::Escape));
    // As with the pointer, a key pressed and released within a frame reports down but not held, so
    // a quick press is still seen.
    in.BeginFrame({KeyEvent(InputEvent::Type::KeyDown, Key::B), KeyEvent(InputEvent::Type::KeyUp, Key::B)});
    EXPECT_TRUE(in.KeyDown(Key::B));
    EXPECT_FALSE(in.KeyHeld(Key::B));
    in.BeginFrame({});
    EXPECT_FALSE(in.KeyDown(Key::B));
}

// Names are looked up without regard to case, and KeyName gives back the lower-case form. A name
// that is unknown, empty or merely starts like a key ("bb") gives Key::None, which is itself
// called "none".
TEST(Input, KeyNames) {
    struct Case {
        const char* name;
        Key key;
        const char* canonical;
    };
    const Case cases[] = {
        {"B", Key::B, "b"},          {"b", Key::B, "b"},         {"7", Key::Num7, "7"},
        {"Escape", Key::Escape, "escape"}, {"SPACE", Key::Space, "space"}, {"f12", Key::F12, "f12"},
        {"jump", Key::None, "none"}, {"", Key::None, "none"},    {"bb", Key::None, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyFromName(c.name), c.key);
        EXPECT_STREQ(KeyName(c.key), c.canonical);
    }
}

TEST(Input, ResizeSetsTheScreenAndKeepsTheDpiWhenNoneIsGiven) {
    Input in;
    // A new Input starts with a screen of 1920 by 1080 at 160 dpi, before any event.
    EXPECT_EQ(in.ScreenWidth(), 1920);
    EXPECT_EQ(in.ScreenHeight(), 1080);
    InputEvent r;
    r.type = InputEvent::Type::Resize;
    r.width = 1280;
    r.height = 720;
    // 0 stands for no dpi given, so the 160 from the start must outlive this resize; the 320 below
    // replaces it.
    r.dpi = 0;
    in.BeginFrame({r});
    EXPECT_EQ(in.ScreenWidth(), 1280);
    EXPECT_EQ(in.ScreenHeight(), 720);
    EXPECT_EQ(in.Dpi(), 160);
    r.dpi = 320;
    in.BeginFrame({r});
    EXPECT_EQ(in.Dpi(), 320);
}

TEST(Input, WorldAppliesQueuedEventsAtTheStartOfTheNextFrameAndReportsThem) {
    World world;
    std::vector<std::pair<int64_t, InputEvent::Type>> observed;
    world.SetInputObserver([&](int64_t frame, const InputEvent& e) { observed.emplace_back(frame, e.type); });
    // An empty frame 1, so the press queued after it is reported for frame 2.
    world.Step(1.0f / 60);
    world.QueueInput(Down(0, 10, 1070));  // near the top: y grows upwards
    // Queueing alone changes nothing; the press shows once the next Step has begun its frame.
    EXPECT_FALSE(world.input().PointerDown());
    world.Step(1.0f / 60);
    EXPECT_TRUE(world.input().PointerDown());
    EXPECT_EQ(world.input().PointerPosition(), Vec2(10, 1070));
    // A frame with nothing queued ends down but keeps held, and gives the observer nothing, so one
    // event in all has been reported.
    world.Step(1.0f / 60);
    EXPECT_FALSE(world.input().PointerDown());
    EXPECT_TRUE(world.input().PointerHeld());
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0].first, 2);
}

}  // namespace
}  // namespace hf
