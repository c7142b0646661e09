// The custom button through the real pointer routing: its press, release and click reports, each
// carrying the button, and its held and under-the-pointer flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/CustomButton.h"

namespace hf {
namespace {

constexpr float kDt = 1.f / 60;
// With the canvas at constant pixel size, the button covers x from 860 to 1060 and y from 490 to
// 590. The point used later, 50 right and 20 up or down from here, is still inside.
const Vec2 kInside{960, 540};   // the button is 200 x 100 at the screen's centre
const Vec2 kOutside{100, 100};

// Builds a canvas with one button and has its events append a word to a list. Tests send pointer
// input through the world rather than calling the button, so hit testing and event routing are
// covered too, and then compare the words in order.
class CustomButtonRouting : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        w.input().SetScreen(1920, 1080, 160);
        GameObject& canvas = w.CreateObject("Canvas");
        canvas.AddComponent<RectTransform>();
        canvas.AddComponent<Canvas>().scaleMode = Canvas::ScaleMode::ConstantPixelSize;
        GameObject& go = w.CreateObject("Btn", &canvas.transform());
        go.AddComponent<RectTransform>().sizeDelta = {200, 100};
        go.AddComponent<Image>();
        btn = &go.AddComponent<CustomButton>();
        btn->onCustomDown.AddListener([this](CustomButton* b) { Record("down", b); });
        btn->onCustomUp.AddListener([this](CustomButton* b) { Record("up", b); });
        btn->onCustomClick.AddListener([this](CustomButton* b) { Record("click", b); });
        btn->onClick.AddListener([this] { events.push_back("onClick"); });
        // Both callbacks write a word that no expected sequence contains, so a button that called
        // them on press or release would fail the tests.
        btn->CallbackOnPointerDown = [this] { events.push_back("callback"); };
        btn->CallbackOnPointerUp = [this] { events.push_back("callback"); };
        // One frame passes without input, so the canvas and button are already part of a running
        // world when the first pointer event arrives.
        w.Step(kDt);
    }

    void Record(const char* what, CustomButton* b) {
        events.push_back(what);
        EXPECT_EQ(b, btn) << what << " carries the button that raised it";
    }

    // Queues a single event and steps once, so each event is handled in a frame of its own and its
    // effect can be checked as soon as this returns.
    void Send(InputEvent::Type type, Vec2 at) {
        InputEvent e;
        e.type = type;
        e.x = at.x;
        e.y = at.y;
        w.QueueInput(e);
        w.Step(kDt);
    }

    // Joins the words with spaces, so that a whole sequence, order and repeats included, compares
    // with one literal such as "down up onClick click".
    std::string Events() const {
        std::string s;
        for (const auto& e : events) s += (s.empty() ? "" : " ") + e;
        return s;
    }

    World w;
    CustomButton* btn = nullptr;
    std::vector<std::string> events;
};

// A click needs both press and release over the button, but leaving in between does not cancel it
// if the pointer comes back. The up report follows the press: it comes even when the release is
// outside. On a click, the base onClick fires before the custom one.
TEST_F(CustomButtonRouting, PressMoveReleaseSequences) {
    using T = InputEvent::Type;
    struct Step {
        T type;
        Vec2 at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* expected;
    } cases[] = {
        {"press and release over it", {{T::PointerMove, kInside}, {T::PointerDown, kInside}, {T::PointerUp, kInside}},
         "down up onClick click"},
        {"press over it, release outside", {{T::PointerDown, kInside}, {T::PointerMove, kOutside}, {T::PointerUp, kOutside}},
         "down up"},
        {"press outside, release over it", {{T::PointerDown, kOutside}, {T::PointerMove, kInside}, {T::PointerUp, kInside}},
         ""},
        {"out and back before the release",
         {{T::PointerDown, kInside}, {T::PointerMove, kOutside}, {T::PointerMove, kInside}, {T::PointerUp, kInside}},
         "down up onClick click"},
    };
    for (const Case& c : cases) {
        events.clear();
        for (const Step& s : c.steps) Send(s.type, s.at);
        EXPECT_EQ(Events(), c.expected) << c.what;
        EXPECT_FALSE(btn->IsPress()) << c.what;
        // Takes the pointer off the button, so the next case does not begin with it hovering.
        // Words this might add are dropped by the clear at the top of the loop.
        Send(T::PointerMove, kOutside);
    }
}

// The held state depends on where the press began and not on where the pointer is now. Only the
// release ends it, even one outside the button.
TEST_F(CustomButtonRouting, IsPressFollowsTheHeldPressEvenOutside) {
    EXPECT_FALSE(btn->IsPress());
    Send(InputEvent::Type::PointerDown, kInside);
    EXPECT_TRUE(btn->IsPress());
    Send(InputEvent::Type::PointerMove, kOutside);
    EXPECT_TRUE(btn->IsPress()) << "still held, though no longer over the button";
    Send(InputEvent::Type::PointerUp, kOutside);
    EXPECT_FALSE(btn->IsPress());
}

TEST_F(CustomButtonRouting, OncursorFollowsEnterAndExit) {
    EXPECT_FALSE(btn->Oncursor);
    Send(InputEvent::Type::PointerMove, kInside);
    EXPECT_TRUE(btn->Oncursor);
    Send(InputEvent::Type::PointerMove, kInside + Vec2(50, 20));
    EXPECT_TRUE(btn->Oncursor);
    Send(InputEvent::Type::PointerMove, kOutside);
    EXPECT_FALSE(btn->Oncursor);
    // Hidden while under the pointer: no exit comes, and it must not stay "under the pointer".
    Send(InputEvent::Type::PointerMove, kInside);
    // Deactivating has to reset the flag by itself, at once: no step is run between this line and
    // the check.
    btn->gameObject().SetActive(false);
    EXPECT_FALSE(btn->Oncursor);
}

TEST_F(CustomButtonRouting, NonInteractableStillReportsPressAndRelease) {
    // Only the ordinary click and the held state belong to the base button's rules.
    btn->interactable = false;
    Send(InputEvent::Type::PointerDown, kInside);
    EXPECT_FALSE(btn->IsPress());
    Send(InputEvent::Type::PointerUp, kInside);
    // The list lacks onClick but keeps the custom click. Code that listens to the custom events
    // must therefore check interactable itself if a disabled button is to do nothing.
    EXPECT_EQ(Events(), "down up click");
}

// Calls the handlers directly on a button without canvas or graphic, so it shows that the events
// are usable straight after AddComponent, before a frame has run.
TEST(CustomButton, EventsExistFromConstructionAndCopiesDropListeners) {
    World w;
    GameObject& go = w.CreateObject("Btn");
    CustomButton& b = go.AddComponent<CustomButton>();
    int n = 0;
    b.onCustomDown.AddListener([&](CustomButton*) { ++n; });
    PointerEventData e;
    b.OnPointerDown(e);
    b.OnPointerUp(e);
    b.OnPointerClick(e);
    EXPECT_EQ(n, 1);
    GameObject& copy = w.Instantiate(go);
    auto* cb = copy.GetComponent<CustomButton>();
    ASSERT_NE(cb, nullptr);
    // The listener captured n by reference. A copy that kept it would raise n to 2 on the press
    // below, so both the empty list and the unchanged count are checked.
    EXPECT_EQ(cb->onCustomDown.ListenerCount(), 0u);
    cb->OnPointerDown(e);
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace hf
