/*
 * Checks coroutines run by a component: when they start, where in a frame they resume and what
 * ends them. Each routine writes to its component's journal with the frame number, so a comparison
 * of journals shows both order and timing. A routine ends by finishing, being stopped, throwing,
 * or having its object deactivated or destroyed. The tests check the World's routine count or a
 * count of live locals to see that nothing is left behind.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/core/Probe.h"

namespace hf::test {
namespace {

// Counts live routine frames, so a test can tell that an ended routine's locals were destroyed.
struct Alive {
    // A coroutine's locals live in its frame, so the count falls when that frame is destroyed,
    // whether the body finished or was stopped at a wait. The int must outlive the frame.
    explicit Alive(int* n) : n(n) { ++*n; }
    ~Alive() { --*n; }
    int* n;
};

// Component whose routines and Update write to one journal, so their order within a frame can be
// read from it.
class Runner : public Component {
public:
    Journal j;
    int liveFrames = 0;
    int* counter = &liveFrames;  // may point outside, to outlive the component

    // The tag is taken by value, because it must live in the coroutine's frame across waits; a
    // reference to the caller's temporary would dangle after the first one.
    Routine Steps(std::string tag, int count) {
        Alive a(counter);
        for (int i = 1; i <= count; ++i) {
            j.push_back(tag + std::to_string(i) + "@" + std::to_string(world().time().frameCount));
            co_await NextFrame();
        }
        // Reached one frame after the last counted entry: with count 2 started in frame 0, the
        // entries fall in frames 0 and 1 and "done" in frame 2.
        j.push_back(tag + " done");
    }
    Routine Wait(float seconds) {
        Alive a(counter);
        co_await Seconds(seconds);
        j.push_back("waited@" + std::to_string(world().time().frameCount));
    }
    Routine AtEnd() {
        co_await EndOfFrame();
        j.push_back("end of frame " + std::to_string(world().time().frameCount));
    }
    void Update() override { j.push_back("Update " + std::to_string(world().time().frameCount)); }
};

// The first entry is written inside StartRoutine, before any step. In each later frame Update
// writes first and the routine resumes after it, so "a2@1" follows "Update 1".
TEST(Routine, RunsAtOnceToItsFirstWaitThenOncePerFrameAfterUpdate) {
    World world;
    Runner& r = world.CreateObject("R").AddComponent<Runner>();
    r.StartRoutine(r.Steps("a", 2));
    EXPECT_EQ(r.j, (Journal{"a1@0"}));
    world.Step(kFrame);
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(r.j, (Journal{"a1@0", "Update 1", "a2@1", "Update 2", "a done", "Update 3"}));
    EXPECT_EQ(world.RoutineCount(), 0u);
    EXPECT_EQ(r.liveFrames, 0);
}

// Routines resume in the order they were started. Disabling the component also keeps Update lines
// out of the journal.
TEST(Routine, TwoRoutinesOfOneComponentInterleave) {
    World world;
    Runner& r = world.CreateObject("R").AddComponent<Runner>();
    r.SetEnabled(false);  // routines run on a disabled component; only deactivation ends them
    r.StartRoutine(r.Steps("a", 2));
    r.StartRoutine(r.Steps("b", 2));
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(r.j, (Journal{"a1@0", "b1@0", "a2@1", "b2@1", "a done", "b done"}));
}

TEST(Routine, SecondsWaitsForGameTime) {
    struct Case {
        float timeScale;
        float seconds;
        int frames;       // frames stepped
        int resumedAt;    // frame the wait ends in; 0 for never
    };
    const Case cases[] = {
        {1.0f, 0.2f, 30, 12},   // 12 frames of 1/60 s make 0.2 s
        {0.5f, 0.2f, 30, 24},   // half speed takes twice the frames
        {0.0f, 0.2f, 600, 0},   // frozen game time never ends the wait
        {1.0f, 0.0f, 5, 1},     // a zero wait still gives way to the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " wait " << c.seconds);
        World world;
        world.time().timeScale = c.timeScale;
        Runner& r = world.CreateObject("R").AddComponent<Runner>();
        r.SetEnabled(false);
        r.StartRoutine(r.Wait(c.seconds));
        for (int i = 0; i < c.frames; ++i) world.Step(kFrame);
        // With time frozen the routine must still be waiting, not ended: the journal is empty, yet
        // the World counts one routine.
        if (c.resumedAt == 0) {
            EXPECT_TRUE(r.j.empty());
            EXPECT_EQ(world.RoutineCount(), 1u);
        } else {
            EXPECT_EQ(r.j, (Journal{"waited@" + std::to_string(c.resumedAt)}));
        }
    }
}

// The routine starts during the Update of frame 2 and still resumes in that frame, not the next,
// so its entry comes between "Update 2" and "Update 3".
TEST(Routine, EndOfFrameResumesAfterEveryUpdateOfTheSameFrame) {
    struct Starter : Component {
        Runner* r = nullptr;
        void Update() override {
            if (world().time().frameCount == 2) r->StartRoutine(r->AtEnd());
        }
    };
    World world;
    // The pointer has to be set before the first step, as Starter's Update follows it in frame 2
    // without a check.
    world.CreateObject("S").AddComponent<Starter>().r = &world.CreateObject("R").AddComponent<Runner>();
    Runner& r = *world.FindObjectOfType<Runner>();
    world.Step(kFrame);
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(r.j, (Journal{"Update 1", "Update 2", "end of frame 2", "Update 3"}));
}

// Deactivating a parent ends the routines of the objects below it at once, before the next step.
// After reactivation there is no "a3", since the routine was destroyed and not paused.
TEST(Routine, EndsWhenItsObjectIsDeactivatedAndDoesNotComeBack) {
    World world;
    GameObject& parent = world.CreateObject("P");
    Runner& r = world.CreateObject("R", &parent.transform()).AddComponent<Runner>();
    r.SetEnabled(false);
    r.StartRoutine(r.Steps("a", 5));
    world.Step(kFrame);
    parent.SetActive(false);
    EXPECT_EQ(world.RoutineCount(), 0u);
    world.Step(kFrame);
    parent.SetActive(true);
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(r.j, (Journal{"a1@0", "a2@1"}));
    EXPECT_EQ(r.liveFrames, 0);
}

TEST(Routine, EndsWhenItsObjectIsDestroyed) {
    World world;
    GameObject& go = world.CreateObject("R");
    Runner& r = go.AddComponent<Runner>();
    int live = 0;
    // The Runner is freed along with its object, so the count is kept in a local of the test that
    // can still be read afterwards.
    r.counter = &live;
    // The wait of 0.05 s is three frames, so the routine is still suspended when its object goes
    // in the first step.
    r.StartRoutine(r.Wait(0.05f));
    EXPECT_EQ(live, 1);
    world.Destroy(&go);
    world.Step(kFrame);
    EXPECT_EQ(world.RoutineCount(), 0u);
    EXPECT_EQ(live, 0);  // the routine's frame, with its locals, is gone
    for (int i = 0; i < 10; ++i) world.Step(kFrame);  // and nothing resumes into the freed component
}

// Routine "a" has already written its first entry when it is stopped, and writes no more. Its
// frame is freed by the stop and that of "b" by finishing, so no live locals remain.
TEST(Routine, StopRoutineEndsOnlyThatOne) {
    World world;
    Runner& r = world.CreateObject("R").AddComponent<Runner>();
    r.SetEnabled(false);
    RoutineId a = r.StartRoutine(r.Steps("a", 3));
    r.StartRoutine(r.Steps("b", 2));
    r.StopRoutine(a);
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(r.j, (Journal{"a1@0", "b1@0", "b2@1", "b done"}));
    EXPECT_EQ(r.liveFrames, 0);
}

TEST(Routine, StartingOnAnInactiveObjectDoesNotRunAndSaysSo) {
    World world;
    GameObject& go = world.CreateObject("R");
    Runner& r = go.AddComponent<Runner>();
    go.SetActive(false);
    LogCapture log;
    // Calling Steps creates the coroutine without running its body. StartRoutine refuses it and
    // returns a false id, so the Alive local is never constructed and no entry is written.
    RoutineId id = r.StartRoutine(r.Steps("a", 2));
    EXPECT_FALSE(id);
    EXPECT_TRUE(r.j.empty());
    EXPECT_EQ(r.liveFrames, 0);
    EXPECT_TRUE(log.Contains("inactive"));
}

TEST(Routine, ExceptionInARoutineEndsItWithALogLine) {
    // Throws after a wait, so the exception arises while the World is resuming the routine and not
    // in StartRoutine.
    struct Thrower : Component {
        Routine Boom() {
            co_await NextFrame();
            throw std::runtime_error("kaboom");
        }
    };
    World world;
    Thrower& t = world.CreateObject("T").AddComponent<Thrower>();
    t.StartRoutine(t.Boom());
    LogCapture log;
    // The exception must not leave Step; the second step shows that the World goes on and does not
    // resume the failed routine.
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(world.RoutineCount(), 0u);
    EXPECT_TRUE(log.Contains("routine failed"));
}

}  // namespace
}  // namespace hf::test
