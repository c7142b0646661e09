/*
 * Checks how the Animator chooses, times and writes its states, by stepping a world and reading
 * the objects the tracks drive. Play requests, activation and enabling decide which state the next
 * step enters; that step writes the state's start time and later steps advance it by 1/60 s. So n
 * steps after a plain Play show (n - 1) / 60 s of the clip. Most tests share one rig with a child
 * panel and add states of their own where the three common ones do not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "AnimTestUtil.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Types.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace hf {
namespace {
using namespace test;

// Rig (animator) with a child "Panel"; states move the panel along x.
struct RigSetup {
    // Members are built in this order and destroyed in reverse: the log stays quiet for the
    // world's whole life, and the references below are bound only once the world exists.
    QuietLog quiet;
    World world;
    GameObject& rig = world.CreateObject("Rig");
    GameObject& panel = world.CreateObject("Panel", &rig.transform());
    Animator& anim = rig.AddComponent<Animator>();

    RigSetup() {
        // Idle puts the panel at y = 1, which tells it apart from the other two. Move and Spin
        // have the same keys, x from 0 to 1 over 1 s, and differ only in looping, so x reads
        // directly as the time within the clip.
        anim.states = {
            Clip("Idle", 0, false, {Track("Panel", AnimProperty::Position, {{0, 0, 1, 0}})}),
            Clip("Move", 1, false, {Track("Panel", AnimProperty::Position, {{0, 0, 0, 0}, {1, 1, 0, 0}})}),
            Clip("Spin", 1, true, {Track("Panel", AnimProperty::Position, {{0, 0, 0, 0}, {1, 1, 0, 0}})}),
        };
        anim.defaultState = "Idle";
    }
    float X() const { return panel.transform().LocalPosition().x; }
};
struct AnimatorFixture : ::testing::Test, RigSetup {};

TEST_F(AnimatorFixture, DefaultStateIsEnteredWhenFirstEnabled) {
    // Before the first step nothing has been entered yet; the name reported is that of the pending
    // default.
    EXPECT_EQ(anim.CurrentState(), "Idle");  // what it will enter
    world.Step(kDt);
    EXPECT_EQ(anim.CurrentState(), "Idle");
    EXPECT_EQ(panel.transform().LocalPosition(), Vec3(0, 1, 0));

    anim.defaultState = "";  // the first state stands in
    // The object is reactivated while its animator is disabled, so the default is chosen again and
    // must still be in force when the component is enabled afterwards.
    anim.SetEnabled(false);
    rig.SetActive(false);
    rig.SetActive(true);
    anim.SetEnabled(true);
    world.Step(kDt);
    EXPECT_EQ(anim.CurrentState(), "Idle");
}

// How activation, enabling and early Play requests decide the state that plays.
TEST_F(AnimatorFixture, EnteringRules) {
    // The act runs on a fresh rig that has not been stepped, and the expected name is read one
    // step after it.
    struct Case {
        const char* name;
        std::function<void(RigSetup&)> act;
        const char* expected;
    };
    const Case cases[] = {
        {"reactivating the object goes back to the default",
         [](RigSetup& f) {
             f.anim.Play("Move");
             // Two steps make Move the running state, so that going back to Idle is a real change
             // and not just the first entry.
             Steps(f.world, 2);
             f.rig.SetActive(false);
             f.rig.SetActive(true);
         },
         "Idle"},
        {"disabling the component only pauses",
         [](RigSetup& f) {
             f.anim.Play("Move");
             Steps(f.world, 2);
             f.anim.SetEnabled(false);
             f.anim.SetEnabled(true);
         },
         "Move"},
        {"a Play while inactive wins over the default on activation",
         [](RigSetup& f) {
             // One step enters Idle first. The Play that follows therefore competes with the
             // default of a second activation, not with that of the first.
             Steps(f.world, 1);
             f.rig.SetActive(false);
             f.anim.Play("Move");
             f.rig.SetActive(true);
         },
         "Move"},
        {"a Play before the first step wins over the default",
         [](RigSetup& f) { f.anim.Play("Spin"); }, "Spin"},
    };
    for (const Case& c : cases) {
        RigSetup f;
        c.act(f);
        // This step lets the pending activation or request take effect before the state is read.
        f.world.Step(kDt);
        EXPECT_EQ(f.anim.CurrentState(), c.expected) << c.name;
    }
}

TEST_F(AnimatorFixture, PlayDoesNotRestartButPlayFromStartDoes) {
    anim.Play("Move");
    world.Step(kDt);
    EXPECT_FLOAT_EQ(X(), 0);  // a newly entered state is written at its start
    Steps(world, 30);
    EXPECT_NEAR(X(), 0.5f, 1e-4f);

    anim.Play("Move");  // already playing: goes on
    world.Step(kDt);
    EXPECT_NEAR(X(), 31 / 60.0f, 1e-4f);

    // Restarting, twice in a row, starts from the first key each time.
    for (int round = 0; round < 2; ++round) {
        // In the second round the clip stands at 1 / 60 s when it is restarted, so x = 0 shows a
        // true rewind even though Move is already the current state.
        anim.PlayFromStart("Move");
        world.Step(kDt);
        EXPECT_FLOAT_EQ(X(), 0) << round;
        EXPECT_FLOAT_EQ(anim.NormalizedTime(), 0) << round;
        world.Step(kDt);
        EXPECT_NEAR(X(), 1 / 60.0f, 1e-5f) << round;
    }

    // The arguments are state, layer and normalized time. Move lasts 1 s, so 0.5 of its length is
    // x = 0.5, and the step after the jump writes that very time without advancing it first.
    anim.Play("Move", 0, 0.5f);
    world.Step(kDt);
    EXPECT_NEAR(X(), 0.5f, 1e-5f);
    // Here the time is in seconds: 0.25 s into the 1 s clip is x = 0.25. Unlike a plain Play, a
    // jump moves the state that is already playing.
    anim.PlayInFixedTime("Move", 0, 0.25f);
    world.Step(kDt);
    EXPECT_NEAR(X(), 0.25f, 1e-5f);
}

// Times that are no place in a clip never reach the scene as NaN: a jump to an infinite or NaN
// normalized time is a plain Play, and an infinite or NaN fixed time starts from 0.
TEST_F(AnimatorFixture, NonFiniteJumpsKeepTheSceneFinite) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Twelve combinations: a holding and a looping clip, three times, and both units. 1e30 is
    // finite but so large that adding a frame to it changes nothing in a float, so it tests the
    // clamping and wrapping as well.
    for (const char* state : {"Move", "Spin"})
        for (float t : {inf, nan, 1e30f})
            for (bool fixed : {false, true}) {
                SCOPED_TRACE(std::string(state) + " at " + std::to_string(t) + (fixed ? " seconds" : ""));
                RigSetup f;
                if (fixed) f.anim.PlayInFixedTime(state, 0, t);
                else f.anim.Play(state, 0, t);
                // The first step writes the jump itself, and the next two advance from it, where a
                // bad stored time would show up again.
                for (int i = 0; i < 3; ++i) {
                    f.world.Step(kDt);
                    ASSERT_TRUE(std::isfinite(f.X())) << "step " << i;
                    EXPECT_TRUE(std::isfinite(f.anim.NormalizedTime()));
                    EXPECT_GE(f.X(), 0);
                    EXPECT_LE(f.X(), 1);
                }
                // Whatever the time was, the request for the state itself still counts.
                EXPECT_EQ(f.anim.CurrentState(), state);
            }
}

TEST_F(AnimatorFixture, NonLoopingClipHoldsItsLastKeyAndLoopsWrap) {
    anim.Play("Move");
    // 119 / 60 = 1.98 s, well past the end. The state stays current and only IsPlaying turns
    // false, so the two must not be taken for the same thing.
    Steps(world, 120);
    EXPECT_FLOAT_EQ(X(), 1);
    EXPECT_EQ(anim.CurrentState(), "Move");
    EXPECT_FALSE(anim.IsPlaying("Move"));
    EXPECT_GE(anim.NormalizedTime(), 1);
    anim.Play("Move");  // the current state, finished: still no restart
    world.Step(kDt);
    EXPECT_FLOAT_EQ(X(), 1);

    anim.Play("Spin");
    // The extra step is the one that writes time 0. Normalized time keeps counting rounds, 1.5
    // here, while the sampled position wraps to 0.5.
    Steps(world, 1 + 90);  // 1.5 s in
    EXPECT_NEAR(X(), 0.5f, 1e-3f);
    EXPECT_TRUE(anim.IsPlaying("Spin"));
    EXPECT_NEAR(anim.NormalizedTime(), 1.5f, 1e-3f);
}

TEST_F(AnimatorFixture, AnimatedValuesWinOverUpdate) {
    GameObject& other = world.CreateObject("Other");
    // The writer sits on an object of its own, so the clip that hides the panel does not touch it.
    // It keeps setting the panel active and at (7, 7, 7), and the clip's values must be what is
    // left after the step.
    Writer& writer = other.AddComponent<Writer>();
    writer.target = &panel;
    anim.states.push_back(Clip("Hide", 1, false,
                               {Track("Panel", AnimProperty::Active, {{0, 0}}),
                                Track("Panel", AnimProperty::Position, {{0, 3, 2, 1}})}));
    anim.Play("Hide");
    Steps(world, 3);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(panel.transform().LocalPosition(), Vec3(3, 2, 1));
}

TEST_F(AnimatorFixture, DisabledAnimatorNeitherAdvancesNorWrites) {
    anim.Play("Move");
    Steps(world, 31);  // x = 0.5
    anim.SetEnabled(false);
    // A marker no key of Move can produce: a single write during the disabled steps would replace
    // it.
    panel.transform().SetLocalPosition({9, 9, 9});
    Steps(world, 30);
    EXPECT_EQ(panel.transform().LocalPosition(), Vec3(9, 9, 9));
    anim.SetEnabled(true);
    // Had the 30 disabled steps counted, the clip would be past its end and x would be 1.
    world.Step(kDt);
    EXPECT_NEAR(X(), 31 / 60.0f, 1e-4f);  // resumes where it paused
}

TEST_F(AnimatorFixture, ActiveStepsAndSteppedStatesFollowTheKeys) {
    // A step takes effect on the frame that reaches its key: frame 31 is at 30 / 60 = 0.5 s and
    // turns the panel on, and frame 46 is at 45 / 60 = 0.75 s and turns it off. Frame 100 is past
    // the end and keeps the last key.
    anim.states.push_back(Clip("Blink", 1, false, {Track("Panel", AnimProperty::Active, {{0, 0}, {0.5f, 1}, {0.75f, 0}})}));
    anim.Play("Blink");
    struct At {
        int frames;
        bool active;
    };
    // Frames since the state was entered (the first step writes time 0).
    const At expected[] = {{1, false}, {30, false}, {31, true}, {45, true}, {46, false}, {100, false}};
    int done = 0;
    for (const At& a : expected) {
        // The frame counts are totals since entry, so only the difference from the previous row is
        // stepped; the rows must stay in ascending order.
        Steps(world, a.frames - done);
        done = a.frames;
        EXPECT_EQ(panel.activeSelf(), a.active) << "after " << a.frames << " frames";
    }
}

TEST_F(AnimatorFixture, UnknownStatesAndLayersAreLoggedAndChangeNothing) {
    anim.Play("Move");
    world.Step(kDt);
    LogCapture logs;
    // Three refused requests: two with an unknown name, which are logged separately, and one with
    // a known name on a layer that does not exist.
    anim.Play("Nope");
    anim.PlayFromStart("Nope");
    anim.Play("Move", 1, 0.0f);
    world.Step(kDt);
    EXPECT_EQ(anim.CurrentState(), "Move");
    EXPECT_EQ(logs.Count("no state named \"Nope\""), 2u);
    EXPECT_TRUE(logs.Contains("no layer 1"));
    EXPECT_TRUE(logs.Contains("Animator Rig"));

    // A wrong default leaves the animator with no state at all instead of falling back to the
    // first one, as an empty default does. Three steps must still log it just once.
    anim.defaultState = "Gone";
    rig.SetActive(false);
    rig.SetActive(true);
    Steps(world, 3);
    EXPECT_EQ(anim.CurrentState(), "");
    EXPECT_EQ(logs.Count("default state \"Gone\" is not one of its states"), 1u);
}

// Colour, fill and field of view go to the components that take them.
struct Tint : Component, ColorAnimatable, FillAnimatable {
    // Plain storage behind the two interfaces, so a test can read what the tracks wrote.
    Color c;
    float fill = 0;
    Color AnimColor() const override { return c; }
    void SetAnimColor(const Color& v) override { c = v; }
    float AnimFill() const override { return fill; }
    void SetAnimFill(float f) override { fill = f; }
};

TEST_F(AnimatorFixture, ColourFillAndFovTracksDriveTheirComponents) {
    Tint& tint = panel.AddComponent<Tint>();
    Camera& cam = rig.AddComponent<Camera>();
    // Each key starts with its time. The empty path means the animator's own object, which is why
    // the camera is on the rig and the tint on the panel.
    anim.states.push_back(Clip("Look", 1, false,
                               {Track("Panel", AnimProperty::Color, {{0, 1, 0, 0}, {1, 0, 0, 1, 0.5f}}),
                                Track("Panel", AnimProperty::Fill, {{0, 0}, {1, 1}}),
                                Track("", AnimProperty::Fov, {{0, 60}, {1, 30}})}));
    anim.Play("Look");
    world.Step(kDt);
    EXPECT_EQ(tint.c, (Color{1, 0, 0, 1}));  // rgb keys get alpha 1
    // Halfway, at 0.5 s: red goes from 1 to 0 and gives 0.5, alpha from 1 to 0.5 gives 0.75, and
    // the field of view from 60 to 30 gives 45.
    Steps(world, 30);
    EXPECT_NEAR(tint.c.r, 0.5f, 1e-4f);
    EXPECT_NEAR(tint.c.a, 0.75f, 1e-4f);
    EXPECT_NEAR(tint.fill, 0.5f, 1e-4f);
    EXPECT_NEAR(cam.fieldOfView, 45, 1e-3f);
    // 90 / 60 = 1.5 s is past the end, so the last key is held exactly and no tolerance is needed.
    Steps(world, 60);
    EXPECT_EQ(cam.fieldOfView, 30);
}

TEST_F(AnimatorFixture, MissingPathsAreLoggedOnceAndResolvedWhenTheyAppear) {
    anim.states.push_back(Clip("Late", 1, true,
                               {Track("Holder/Badge", AnimProperty::Position, {{0, 4, 4, 4}}),
                                Track("Panel", AnimProperty::Fill, {{0, 1}})}));  // Panel has no fill
    // Capturing starts before Play, so a message is counted whether it comes from the request or
    // from a step.
    LogCapture logs;
    anim.Play("Late");
    Steps(world, 5);
    EXPECT_EQ(logs.Count("finds no object \"Holder/Badge\""), 1u);
    EXPECT_EQ(logs.Count("has nothing with a fill amount"), 1u);

    // The clip is already playing when its target appears; the next step must find it without
    // another Play.
    GameObject& holder = world.CreateObject("Holder", &rig.transform());
    GameObject& badge = world.CreateObject("Badge", &holder.transform());
    world.Step(kDt);
    EXPECT_EQ(badge.transform().LocalPosition(), Vec3(4, 4, 4));

    // The object found before is destroyed and another takes its name: the track follows it.
    world.Destroy(&badge);
    // One step runs with no badge in the tree. It must not write to the destroyed object, nor log
    // the missing path a second time.
    world.Step(kDt);
    GameObject& badge2 = world.CreateObject("Badge", &holder.transform());
    world.Step(kDt);
    EXPECT_EQ(badge2.transform().LocalPosition(), Vec3(4, 4, 4));
    EXPECT_EQ(logs.Count("finds no object"), 1u);
}

// Tracks edited by code bind to their new path.
TEST_F(AnimatorFixture, EditedTrackPathsRebind) {
    GameObject& other = world.CreateObject("Other", &rig.transform());
    anim.Play("Move");
    Steps(world, 31);
    // Index 1 is Move, which is playing. The new path takes over at the next step and the clip
    // time goes on, so the other object gets 31 / 60 and not 0.
    anim.states[1].tracks[0].path = "Other";
    panel.transform().SetLocalPosition({9, 9, 9});
    world.Step(kDt);
    EXPECT_EQ(panel.transform().LocalPosition(), Vec3(9, 9, 9));
    EXPECT_NEAR(other.transform().LocalPosition().x, 31 / 60.0f, 1e-4f);
}

// A copy animates its own children, not the original's.
TEST_F(AnimatorFixture, CopiesAnimateTheirOwnTree) {
    anim.Play("Move");
    Steps(world, 10);
    GameObject& copy = world.Instantiate(rig);
    Animator* copyAnim = copy.GetComponent<Animator>();
    ASSERT_NE(copyAnim, nullptr);
    GameObject& copyPanel = copy.transform().Find("Panel")->gameObject();
    // With the original stopped, only a copy bound to the wrong tree could overwrite the marker
    // set on the original panel.
    anim.SetEnabled(false);
    panel.transform().SetLocalPosition({9, 9, 9});
    copyAnim->Play("Move");
    // The copy shows 30 / 60 = 0.5, so its clip ran from the start although the original was ten
    // steps in when it was copied.
    Steps(world, 31);
    EXPECT_EQ(panel.transform().LocalPosition(), Vec3(9, 9, 9));
    EXPECT_NEAR(copyPanel.transform().LocalPosition().x, 0.5f, 1e-4f);
    EXPECT_EQ(copyAnim->CurrentState(), "Move");
}

TEST(AnimatorBinding, PlayAndPlayFromStartCanBeCalledByName) {
    QuietLog quiet;
    // Must come before the lookup, since the component is created from the type registered under
    // its name.
    RegisterAnimTypes();
    World world;
    GameObject& go = world.CreateObject("Go");
    Component* c = go.AddComponent(*Registry::Get().Find("Animator"));
    auto* anim = dynamic_cast<Animator*>(c);
    ASSERT_NE(anim, nullptr);
    anim->states = {Clip("A", 1, false, {}), Clip("B", 1, false, {})};
    // No step is taken in this test: CurrentState already reports the requested state, so each
    // call can be checked at once.
    EXPECT_TRUE(anim->CallMethod("Play", std::string("B")));
    EXPECT_EQ(anim->CurrentState(), "B");
    EXPECT_TRUE(anim->CallMethod("PlayFromStart", std::string("A")));
    EXPECT_EQ(anim->CurrentState(), "A");
}

}  // namespace
}  // namespace hf
