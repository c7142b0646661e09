/*
 * Drives a simulated UI with mouse and finger input and checks which object hears each pointer
 * event, then how a button's tint and the draw list follow the same state. Down, Move, Up and
 * Cancel put input in a queue and Frame runs the world over it, so expectations come after a Frame
 * or a Tap. A button records its handler calls in calls, while onClick listeners and bindings
 * count completed clicks, and the two can differ. Each test, or each row of a table, builds its
 * own UiWorld, so no press or hover carries over.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"

namespace hf {
using test::DownPanel;
using test::RecordingButton;
using test::UiWorld;

namespace {
using Calls = std::vector<std::string>;

// Counts calls made through a designer binding.
class Counter : public Component {
public:
    // Starts at 0, so a 1 proves that a binding fired exactly once; lastArg then shows that the
    // argument stored in the binding arrived.
    int hits = 0;
    int lastArg = 0;
    void Hit(int v) { ++hits, lastArg = v; }
    // A Binding finds its method by the string it carries, so the name registered here has to
    // match the "Hit" used in the tests.
    static void Describe(Fields<Counter>& f) { f.Method("Hit", &Counter::Hit); }
};

// Screen centre of a 1920x1080 canvas; a 200x100 button there spans x 860..1060, y 490..590.
constexpr Vec2 kCentre{960, 540};
// Misses a centred 200x100 button on both axes. It also misses the centred 400x300 windows of the
// last test, which span x 760..1160 and y 390..690.
constexpr Vec2 kOutside{100, 100};
}  // namespace

// A press belongs to the button it began on: the up goes there even when the pointer has moved
// off, but a click also needs the release to land on the button.
TEST(PointerRouting, ReleaseOutsideGivesDownAndUpButNoClick) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
    int clicks = 0;
    btn.onClick.AddListener([&] { ++clicks; });

    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_TRUE(btn.IsPressed());
    ui.Move(kOutside.x, kOutside.y);
    ui.Frame();
    EXPECT_TRUE(btn.IsPressed()) << "still held while the pointer wanders off";
    ui.Up(kOutside.x, kOutside.y);
    ui.Frame();

    // The order is part of the check: exit comes from the frame of the move, and up from the later
    // frame of the release.
    EXPECT_EQ(btn.calls, (Calls{"enter", "down", "exit", "up"}));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(btn.IsPressed());
}

// A press the system took back ends with the button's up and no click, for the mouse and a finger;
// the finger leaves what it was over, and the next press clicks as usual.
TEST(PointerRouting, ACancelledPressGivesUpButNoClick) {
    for (int pointer : {0, 1}) {
        SCOPED_TRACE(pointer);
        UiWorld ui;
        auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
        int clicks = 0;
        btn.onClick.AddListener([&] { ++clicks; });
        ui.Down(kCentre.x, kCentre.y, pointer);
        ui.Frame();
        ui.world.QueueInput(InputEvent::Cancel(pointer));
        ui.Frame();
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(btn.IsPressed());
        // The mouse still rests at the centre after the cancel, so it gets no exit. A finger is
        // gone once its touch ends, so exit follows its up.
        EXPECT_EQ(btn.calls, pointer ? (Calls{"enter", "down", "up", "exit"}) : (Calls{"enter", "down", "up"}));
        ui.Up(kCentre.x, kCentre.y, pointer);  // a late up of the cancelled press
        ui.Frame();
        EXPECT_EQ(clicks, 0);
        ui.Down(kCentre.x, kCentre.y, pointer);
        ui.Frame();
        ui.Up(kCentre.x, kCentre.y, pointer);
        ui.Frame();
        // One click in total: the cancelled press and its late up added none, and they left no
        // state behind that would swallow this press.
        EXPECT_EQ(clicks, 1);
    }
}

TEST(PointerRouting, PressAndReleaseOnItClicksOnceWithBindingsAndListeners) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
    GameObject& target = ui.world.CreateObject("Target");
    Counter& counter = target.AddComponent<Counter>();
    // The binding and the listener below hang on the same onClick, so one tap has to reach both,
    // the binding with its stored 7.
    btn.onClick.bindings.push_back(Binding{Ref<Component>(&counter), "Hit", Value(7)});
    int clicks = 0;
    btn.onClick.AddListener([&] { ++clicks; });

    // The release point is (1050, 580), still within x 860..1060 and y 490..590, so moving inside
    // the button does not cost the click.
    ui.Tap(kCentre, kCentre + Vec2(90, 40));  // released elsewhere on the same button
    EXPECT_EQ(btn.calls, (Calls{"enter", "down", "up", "click"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(counter.hits, 1);
    EXPECT_EQ(counter.lastArg, 7);

    // Press and release inside one frame still make one click.
    ui.Down(kCentre.x, kCentre.y);
    // Both events wait for the same Frame. Routing has to take them one by one, since comparing
    // the pointer's state at the frame's start and end would show no press at all.
    ui.Up(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_EQ(clicks, 2);
    ui.Frame();
    EXPECT_EQ(clicks, 2) << "no repeat without a new press";
}

// The two switches differ in where the press goes: a disabled component lets it through to the
// panel, a non-interactable button swallows it. The calls list records handler calls, so its last
// row contains click although onClick never fires.
TEST(PointerRouting, SwitchedOffOrNotInteractableButtonsIgnorePresses) {
    struct Case {
        const char* name;
        bool componentEnabled, interactable;
        Calls calls;     // what the button's handlers saw
        int panelDowns;  // presses that reached the panel behind the button
    } cases[] = {
        {"enabled", true, true, {"enter", "down", "up", "click"}, 0},
        // Switched off: no handler at all, the press goes on to the panel holding the button.
        {"component off", false, true, {}, 1},
        // Not interactable: still the button's press (it blocks), but no pressed look and no click.
        {"not interactable", true, false, {"enter", "down", "up", "click"}, 0},
    };
    for (const Case& c : cases) {
        UiWorld ui;
        // Anchors from {0, 0} to {1, 1} with zero size stretch the panel over its whole parent, so
        // it also lies under the press at the centre.
        GameObject& panelObject = ui.Element("Panel", nullptr, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        panelObject.AddComponent<Image>();
        auto& panel = panelObject.AddComponent<DownPanel>();
        // The button is the panel's child, which is what lets a press it does not handle climb to
        // the panel.
        auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100}, &panelObject);
        btn.SetEnabled(c.componentEnabled);
        btn.interactable = c.interactable;
        int clicks = 0;
        btn.onClick.AddListener([&] { ++clicks; });

        ui.Down(kCentre.x, kCentre.y);
        ui.Frame();
        // This can fail only in the row with interactable false; the other rows pass it whatever
        // IsPressed returns.
        EXPECT_FALSE(btn.IsPressed() && !c.interactable) << c.name;
        ui.Up(kCentre.x, kCentre.y);
        ui.Frame();

        EXPECT_EQ(btn.calls, c.calls) << c.name;
        // A click needs both flags, so only the first row expects 1.
        EXPECT_EQ(clicks, c.componentEnabled && c.interactable ? 1 : 0) << c.name;
        EXPECT_EQ(panel.downs, c.panelDowns) << c.name;
    }
}

TEST(PointerRouting, ButtonSwitchedOffWhileHeldGetsNoReleaseOrClick) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
    int clicks = 0;
    btn.onClick.AddListener([&] { ++clicks; });
    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    // Switched off after the down was delivered and before the up is queued, so the release meets
    // a button that was pressed but no longer listens.
    btn.SetEnabled(false);
    ui.Up(kCentre.x, kCentre.y);
    ui.Frame();
    // The list stops at down: the button is not told that its press ended, yet IsPressed must
    // still fall back to false.
    EXPECT_EQ(btn.calls, (Calls{"enter", "down"}));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(btn.IsPressed());

    // Destroyed while held: the release finds nothing and nothing breaks.
    btn.SetEnabled(true);
    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    // From here on btn refers into a destroyed object, so only the local click count is read.
    ui.world.Destroy(&btn.gameObject());
    ui.Frame();
    ui.Up(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_EQ(clicks, 0);
}

TEST(PointerRouting, CopyOfAHeldButtonStartsReleasedWithItsBindings) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
    GameObject& target = ui.world.CreateObject("Target");
    Counter& counter = target.AddComponent<Counter>();
    btn.onClick.bindings.push_back(Binding{Ref<Component>(&counter), "Hit", Value(1)});
    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    // Guards the setup: if the original were not held, a released copy would prove nothing.
    ASSERT_TRUE(btn.IsPressed());
    GameObject& copyObject = ui.world.Instantiate(btn.gameObject(), &ui.canvasObject->transform(), true);
    auto* copy = copyObject.GetComponent<RecordingButton>();
    ASSERT_NE(copy, nullptr);
    // No Frame has run since the copy was made, so false here comes from the copying itself and
    // not from later routing.
    EXPECT_FALSE(copy->IsPressed());
    EXPECT_FALSE(copy->IsPointerInside());
    // Invoked directly, without a pointer. The original's press is never released, so the single
    // hit can only come from the copy's binding, which still points at the counter outside the
    // copied object.
    copy->onClick.Invoke();
    EXPECT_EQ(counter.hits, 1);
}

TEST(PointerRouting, TopmostTargetWins) {
    struct Case {
        const char* name;
        int firstOrder, secondOrder;  // sortingOrder of the canvas made first / second
        bool sameCanvas;
        bool secondRaycasts;
        bool secondCanvasOn;
        const char* winner;
    } cases[] = {
        {"later sibling on top", 0, 0, true, true, true, "B"},
        {"later sibling ignores presses", 0, 0, true, false, true, "A"},
        {"higher sorting order", 5, 0, false, true, true, "A"},
        {"equal order: later canvas", 0, 0, false, true, true, "B"},
        {"switched-off canvas", 0, 5, false, true, false, "A"},
    };
    for (const Case& c : cases) {
        UiWorld ui;
        ui.canvas->sortingOrder = c.firstOrder;
        auto& a = ui.MakeButton("A", {0, 0}, {200, 100});
        // Null leaves B on the fixture's canvas beside A, where being made later puts it on top.
        GameObject* parentOfB = nullptr;
        if (!c.sameCanvas) {
            GameObject& second = ui.world.CreateObject("Canvas2");
            Canvas& cv = second.AddComponent<Canvas>();
            cv.sortingOrder = c.secondOrder;
            // In the last row B's canvas has the higher order, 5 against 0, so being switched off
            // is the only reason it loses.
            cv.SetEnabled(c.secondCanvasOn);
            parentOfB = &second;
        }
        // B is shifted by 50 and spans x 910..1110 while A spans 860..1060. The tap at x 960 lies
        // on both, so stacking alone decides.
        auto& b = ui.MakeButton("B", {50, 0}, {200, 100}, parentOfB);
        b.gameObject().GetComponent<Image>()->raycastTarget = c.secondRaycasts;
        int clicksA = 0, clicksB = 0;
        a.onClick.AddListener([&] { ++clicksA; });
        b.onClick.AddListener([&] { ++clicksB; });

        ui.Tap(kCentre, kCentre);
        EXPECT_EQ(ui.world.GetSystem<UISystem>().Raycast(ui.world, kCentre)->name(), c.winner) << c.name;
        // A sum of 1 rules out a tap that reaches both overlapping buttons, which the winner check
        // below would not notice when A is expected.
        EXPECT_EQ(clicksA + clicksB, 1) << c.name;
        EXPECT_EQ(std::string(clicksA ? "A" : "B"), c.winner) << c.name;
    }
}

TEST(PointerRouting, PressOnAChildTextReachesTheButton) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
    // The label is stretched over the button and drawn above it, so it takes the hit in the
    // button's place.
    GameObject& label = ui.Element("Label", &btn.gameObject(), {0, 0}, {0, 0}, {0, 0}, {1, 1});
    label.AddComponent<Text>().text = "GO";
    int clicks = 0;
    btn.onClick.AddListener([&] { ++clicks; });
    ui.Tap(kCentre, kCentre);
    // Raycast names the object actually hit, the label. The click still arrives because the press
    // is handed up the parents to one that handles it.
    EXPECT_EQ(ui.world.GetSystem<UISystem>().Raycast(ui.world, kCentre), &label);
    EXPECT_EQ(clicks, 1);
}

TEST(PointerRouting, EnterAndExitFollowTheMouseAndFingers) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});

    // The mouse hovers without a press.
    ui.Move(kOutside.x, kOutside.y);
    ui.Frame();
    ui.Move(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_TRUE(btn.IsPointerInside());
    ui.Move(kCentre.x + 10, kCentre.y);  // moving within it: no new enter
    ui.Frame();
    ui.Move(kOutside.x, kOutside.y);
    ui.Frame();
    EXPECT_EQ(btn.calls, (Calls{"enter", "exit"}));
    EXPECT_FALSE(btn.IsPointerInside());

    // A window opening under a still mouse counts as the pointer leaving the button.
    ui.Move(kCentre.x, kCentre.y);
    ui.Frame();
    GameObject& cover = ui.Element("Cover", nullptr, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    cover.AddComponent<Image>();
    // No input is queued for this frame, so the exit shows that hover is worked out anew each
    // frame and not only on a move.
    ui.Frame();
    EXPECT_EQ(btn.calls, (Calls{"enter", "exit", "enter", "exit"}));
    ui.world.Destroy(&cover);
    ui.Frame();
    // Takes the mouse off the button before calls is cleared, so the list below holds the finger's
    // events alone.
    ui.Move(kOutside.x, kOutside.y);
    ui.Frame();
    btn.calls.clear();

    // A finger enters where it lands and leaves when lifted; finger moves without a touch are ignored.
    ui.Move(kCentre.x, kCentre.y, 2);
    ui.Frame();
    EXPECT_TRUE(btn.calls.empty());
    ui.Down(kCentre.x, kCentre.y, 2);
    ui.Frame();
    EXPECT_TRUE(ui.world.GetSystem<UISystem>().IsPointerOverUI(2));
    ui.Up(kCentre.x, kCentre.y, 2);
    ui.Frame();
    // Unlike the mouse, a finger gets its exit in the same frame as the up, because nothing is
    // left hovering after the lift.
    EXPECT_EQ(btn.calls, (Calls{"enter", "down", "up", "click", "exit"}));
    EXPECT_FALSE(ui.world.GetSystem<UISystem>().IsPointerOverUI(2));
}

TEST(PointerRouting, TwoFingersPressTwoButtons) {
    UiWorld ui;
    auto& left = ui.MakeButton("L", {-400, 0}, {200, 100});
    auto& right = ui.MakeButton("R", {400, 0}, {200, 100});
    // The buttons sit 400 either side of x 960, so 560 and 1360 are their centres. Each finger has
    // its own id, and its press is tracked under that id.
    ui.Down(560, 540, 1);
    ui.Down(1360, 540, 2);
    ui.Frame();
    EXPECT_TRUE(left.IsPressed());
    EXPECT_TRUE(right.IsPressed());
    ui.Up(1360, 540, 2);
    ui.Frame();
    EXPECT_TRUE(left.IsPressed()) << "lifting one finger leaves the other press";
    EXPECT_FALSE(right.IsPressed());
    EXPECT_EQ(right.calls, (Calls{"enter", "down", "up", "click", "exit"}));
}

TEST(PointerRouting, InputStillSeesAPressOnAButton) {
    UiWorld ui;
    auto& panelObject = ui.Element("Panel", nullptr, {0, 0}, {200, 100});
    panelObject.AddComponent<Image>();
    auto& panel = panelObject.AddComponent<DownPanel>();
    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    // The UI does not use the press up: game code that polls input sees the same down that the
    // panel handled.
    EXPECT_TRUE(ui.world.input().PointerDown());
    EXPECT_EQ(panel.downs, 1);
    EXPECT_EQ(panel.last.pointerId, 0);
    EXPECT_EQ(panel.last.position, kCentre);
    EXPECT_EQ(panel.last.pointerPress.Get(), &panelObject);

    // An inactive window takes nothing; the press is only the game's.
    panelObject.SetActive(false);
    ui.Up(kCentre.x, kCentre.y);
    ui.Frame();
    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_EQ(panel.downs, 1);
    EXPECT_TRUE(ui.world.input().PointerDown());
}

TEST(ButtonLook, TintFollowsStateWithoutTouchingTheColour) {
    UiWorld ui;
    auto& btn = ui.MakeButton("Btn", {0, 0}, {200, 100});
    Image& img = *btn.gameObject().GetComponent<Image>();
    // Red is the image's own colour. The button may write only to tint, so this value has to come
    // through every state unchanged.
    img.color = Color{1, 0, 0, 1};
    ui.Frame();
    EXPECT_EQ(img.tint, btn.normalColor);
    ui.Down(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_EQ(img.tint, btn.pressedColor);
    // The pointer is still down here, so the disabled look has to win over the pressed one.
    btn.interactable = false;
    ui.Frame();
    EXPECT_EQ(img.tint, btn.disabledColor);
    EXPECT_FALSE(btn.IsPressed());
    EXPECT_EQ(img.color, (Color{1, 0, 0, 1}));
    // The drawn colour is color times tint per channel: red is 1 times the disabled red, and green
    // is 0 whatever the tint's green.
    Color d = img.DrawColor();
    EXPECT_FLOAT_EQ(d.r, btn.disabledColor.r);
    EXPECT_FLOAT_EQ(d.g, 0);
}

}  // namespace hf

namespace hf {
using test::UiWorld;

TEST(DrawList, BottomFirstAndSwitchedOffPartsLeftOut) {
    UiWorld ui;
    ui.canvas->sortingOrder = 1;
    GameObject& top = ui.Element("Top", nullptr, {0, 0}, {100, 100});
    top.AddComponent<Image>();
    GameObject& group = ui.Element("Group", &top, {0, 0}, {50, 50});
    group.AddComponent<Canvas>();  // nested: groups only
    group.AddComponent<Image>();
    // Made after the fixture's canvas but with order 0 against 1, so "Below" comes first because
    // of sorting order, not creation order.
    GameObject& lowCanvas = ui.world.CreateObject("Low");
    lowCanvas.AddComponent<Canvas>().sortingOrder = 0;
    GameObject& low = ui.Element("Below", &lowCanvas, {0, 0}, {100, 100});
    low.AddComponent<Text>();
    GameObject& hidden = ui.Element("Hidden", &top, {0, 0}, {10, 10});
    hidden.AddComponent<Image>();
    hidden.SetActive(false);

    // Asks for a fresh list at each call, so the same helper shows the effect of the switch made
    // further down.
    auto names = [&] {
        std::vector<std::string> out;
        for (const UiDrawItem& d : ui.world.GetSystem<UISystem>().DrawList(ui.world)) out.push_back(d.graphic->gameObject().name());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Below", "Top", "Group"}));
    // Top, Group and Below all cover this point. The hit goes to Group, the last one drawn, so
    // picking and drawing agree on what is in front.
    EXPECT_EQ(ui.world.GetSystem<UISystem>().Raycast(ui.world, {960, 540}), &group);

    // A nested canvas does not sort on its own, but switching it off still takes its image out of
    // both drawing and hits, which uncovers Top.
    group.GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Below", "Top"}));
    EXPECT_EQ(ui.world.GetSystem<UISystem>().Raycast(ui.world, {960, 540}), &top);
    auto items = ui.world.GetSystem<UISystem>().DrawList(ui.world);
    // A 100x100 element centred on (960, 540) starts at 960 - 50 = 910 and 540 - 50 = 490.
    EXPECT_EQ(items[1].rect, (Rect{{910, 490}, {100, 100}}));
    EXPECT_EQ(items[1].canvas, ui.canvas);
}

}  // namespace hf

namespace hf {
namespace {
// A click that takes its own window away (hidden and destroyed) and opens another in its place;
// a second tap in the same frame reaches the new window, and the gone button hears nothing more.
TEST(PointerRouting, ClickThatSwapsWindowsInTheSameFrame) {
    UiWorld ui;
    GameObject& first = ui.Element("First", nullptr, {0, 0}, {400, 300});
    GameObject& second = ui.Element("Second", nullptr, {0, 0}, {400, 300});
    auto& a = ui.MakeButton("A", {0, 0}, {200, 100}, &first);
    auto& b = ui.MakeButton("B", {0, 0}, {200, 100}, &second);
    // Second is the later sibling and would lie over First, so it has to be inactive for the first
    // tap to reach A.
    second.SetActive(false);
    int aClicks = 0, bClicks = 0;
    // The swap runs inside event handling, between the first up and the second down, so the second
    // down must be aimed at the windows as they stand by then.
    a.onClick.AddListener([&] {
        ++aClicks;
        first.SetActive(false);
        ui.world.Destroy(&first);
        second.SetActive(true);
    });
    b.onClick.AddListener([&] { ++bClicks; });
    // A handle that turns false once its object is gone. It is needed because a itself must not be
    // read after the click.
    Ref<GameObject> aAlive(&a.gameObject());

    ui.Down(kCentre.x, kCentre.y);
    ui.Up(kCentre.x, kCentre.y);
    ui.Down(kCentre.x, kCentre.y);
    ui.Up(kCentre.x, kCentre.y);
    ui.Frame();
    EXPECT_EQ(aClicks, 1);
    EXPECT_EQ(bClicks, 1);
    EXPECT_FALSE(aAlive);
    ui.Move(kOutside.x, kOutside.y);
    ui.Frame();
    ui.Tap(kCentre, kCentre);
    EXPECT_EQ(aClicks, 1);
    EXPECT_EQ(bClicks, 2);
    // One enter for the first tap, exit from the move outside, then a full second round. B hears
    // nothing of the tap that opened it.
    EXPECT_EQ(b.calls, (Calls{"enter", "down", "up", "click", "exit", "enter", "down", "up", "click"}));
}
}  // namespace
}  // namespace hf
