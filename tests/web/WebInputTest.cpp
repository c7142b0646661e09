/*
 * Feeds made-up browser pointer and key events through the mapper and checks the engine input
 * events that come out. Each test appends to one output vector, so its size shows which events
 * were dropped and its order shows what each call added. The mapper keeps state between calls,
 * namely which fingers are down and whether the mouse is pressed, so the order of the calls within
 * a test matters.
 */
#include <gtest/gtest.h>

#include "backend/web/WebInput.h"

namespace hf {
namespace {

using Kind = WebPointerEvent::Kind;
using Type = InputEvent::Type;

// A canvas of 640 x 360 CSS pixels at a device pixel ratio of 2, below a bar 100 CSS pixels high.
const WebScreen kScreen{0, 100, 640, 360, 1280, 720};

// The button stays 0 for a finger; the mapper tells fingers apart by the identifier.
WebPointerEvent Touch(Kind kind, long id, float x, float y) {
    return {kind, id, 0, x, y};
}
WebPointerEvent Mouse(Kind kind, float x, float y, int button = 0) {
    return {kind, 0, button, x, y};
}

// With kScreen, x becomes (x - 0) * 2 and y becomes 720 - (y - 100) * 2. The mouse at (-10, 50)
// therefore gives (-20, 820), while a finger there is held to the canvas edge at (0, 720).
TEST(WebInput, PositionsAreCanvasPixelsWithYUp) {
    struct Case {
        WebPointerEvent in;
        float x, y;
    };
    const Case cases[] = {
        {Mouse(Kind::MouseDown, 0, 100), 0, 720},       // the canvas's top left
        {Mouse(Kind::MouseMove, 640, 460), 1280, 0},    // its bottom right
        {Mouse(Kind::MouseMove, 320, 280), 640, 360},   // its middle
        {Mouse(Kind::MouseMove, -10, 50), -20, 820},    // a mouse over the bars is not clamped...
        {Touch(Kind::TouchStart, 7, -10, 50), 0, 720},  // ...a finger is
        {Touch(Kind::TouchMove, 7, 700, 600), 1280, 0},
    };
    // One mapper serves all rows on purpose: the TouchMove of finger 7 gives an event only because
    // the row before it put that finger down.
    WebInputMapper m;
    for (const Case& c : cases) {
        std::vector<InputEvent> out;
        m.Map(c.in, kScreen, out);
        // An assert rather than an expect, since the lines below read out[0].
        ASSERT_EQ(out.size(), 1u);
        EXPECT_FLOAT_EQ(out[0].x, c.x);
        EXPECT_FLOAT_EQ(out[0].y, c.y);
    }
}

// Fingers count from 1. Identifiers 31 and 32 get 1 and 2, lifting 31 frees 1, and 33 takes it.
// The cancel of 32 then leaves one finger down.
TEST(WebInput, FingersGetTheLowestFreeNumberWhateverTheirIdentifier) {
    WebInputMapper m;
    std::vector<InputEvent> out;
    m.Map(Touch(Kind::TouchStart, 31, 10, 110), kScreen, out);
    m.Map(Touch(Kind::TouchStart, 32, 20, 120), kScreen, out);
    m.Map(Touch(Kind::TouchEnd, 31, 10, 110), kScreen, out);
    m.Map(Touch(Kind::TouchStart, 33, 30, 130), kScreen, out);   // takes the freed number 1
    m.Map(Touch(Kind::TouchCancel, 32, 20, 120), kScreen, out);  // the browser took the gesture: no lift
    ASSERT_EQ(out.size(), 5u);
    const std::pair<Type, int> want[] = {{Type::PointerDown, 1},
                                         {Type::PointerDown, 2},
                                         {Type::PointerUp, 1},
                                         {Type::PointerDown, 1},
                                         {Type::PointerCancel, 2}};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].type, want[i].first) << i;
        EXPECT_EQ(out[i].pointer, want[i].second) << i;
    }
    EXPECT_EQ(m.FingerCount(), 1u);
}

// The cancels come out with the mouse, pointer 0, ahead of finger 1. A cancelled finger is
// forgotten, so its later end yields nothing.
TEST(WebInput, ThePageLosingTheFocusCancelsEveryPressUnderWay) {
    WebInputMapper m;
    std::vector<InputEvent> out;
    WebPointerEvent lost;
    lost.kind = Kind::Lost;
    m.Map(lost, kScreen, out);  // nothing held: nothing to cancel
    EXPECT_TRUE(out.empty());
    m.Map(Mouse(Kind::MouseDown, 10, 110, 0), kScreen, out);
    m.Map(Touch(Kind::TouchStart, 7, 20, 120), kScreen, out);
    m.Map(lost, kScreen, out);
    m.Map(Touch(Kind::TouchEnd, 7, 20, 120), kScreen, out);  // its end after the cancel: already gone
    m.Map(Mouse(Kind::MouseUp, 10, 110, 0), kScreen, out);   // the mouse's up still comes as an up
    // Two downs, two cancels and the mouse's up; the late touch end adds none.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[2].type, Type::PointerCancel);
    EXPECT_EQ(out[2].pointer, 0);
    EXPECT_EQ(out[3].type, Type::PointerCancel);
    EXPECT_EQ(out[3].pointer, 1);
    EXPECT_EQ(out[4].type, Type::PointerUp);
    EXPECT_EQ(m.FingerCount(), 0u);
}

// Six events go in and only the first TouchStart of finger 6 comes out.
TEST(WebInput, EventsThatDoNotBelongToAFingerOrTheMainButtonAreDropped) {
    WebInputMapper m;
    std::vector<InputEvent> out;
    m.Map(Touch(Kind::TouchMove, 5, 10, 110), kScreen, out);  // landed outside the canvas
    m.Map(Touch(Kind::TouchEnd, 5, 10, 110), kScreen, out);
    m.Map(Mouse(Kind::MouseDown, 10, 110, 2), kScreen, out);  // right button
    m.Map(Mouse(Kind::MouseUp, 10, 110, 1), kScreen, out);
    m.Map(Touch(Kind::TouchStart, 6, 10, 110), kScreen, out);
    m.Map(Touch(Kind::TouchStart, 6, 10, 110), kScreen, out);  // the same finger again
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pointer, 1);
}

TEST(WebInput, KeysByTheirBrowserNames) {
    struct Case {
        const char* name;
        Key key;
    };
    // Letters match in either case, and a lone "F" is the letter, while "F" with a number is a
    // function key. Names without a key give Key::None.
    const Case cases[] = {{"a", Key::A},        {"B", Key::B},           {"7", Key::Num7},
                          {" ", Key::Space},    {"Escape", Key::Escape}, {"Enter", Key::Enter},
                          {"ArrowUp", Key::Up}, {"F3", Key::F3},         {"F11", Key::F11},
                          {"F13", Key::None},   {"F", Key::F},           {"Fx", Key::None},
                          {"Shift", Key::None}, {"é", Key::None},        {"", Key::None}};
    for (const Case& c : cases) EXPECT_EQ(KeyFromWeb(c.name), c.key) << '"' << c.name << '"';

    WebInputMapper m;
    std::vector<InputEvent> out;
    // The flags are down, then repeat. Only the first press and the release of "c" come out;
    // "Shift" maps to Key::None and so adds nothing.
    m.MapKey("c", true, false, out);
    m.MapKey("c", true, true, out);  // held: the browser repeats
    m.MapKey("c", false, false, out);
    m.MapKey("Shift", true, false, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, Type::KeyDown);
    EXPECT_EQ(out[1].type, Type::KeyUp);
    EXPECT_EQ(out[1].key, Key::C);
}

}  // namespace
}  // namespace hf
