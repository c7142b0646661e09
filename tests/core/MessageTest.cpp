// Operations called by name: messages to a named object and delayed calls.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/core/Probe.h"

namespace hf::test {
namespace {

// Receiver that turns each call into a journal line, so a test can compare the calls made, their
// arguments and their order in one check.
class Target : public Component {
public:
    // The strings given here are the names that SendMessage, CallMethod and Invoke are asked for
    // in the tests. "Fly" and "Nope" are absent, which is what makes them unknown operations.
    static void Describe(Fields<Target>& f) {
        f.Method("Ping", &Target::Ping).Method("Hit", &Target::Hit).Method("Say", &Target::Say);
    }
    // The frame number goes into the entry, so a delayed call also shows when it ran, as in
    // "Ping@30".
    void Ping() { calls.push_back("Ping@" + std::to_string(world().time().frameCount)); }
    void Hit(int damage) { calls.push_back("Hit " + std::to_string(damage)); }
    void Say(std::string text) { calls.push_back("Say " + text); }
    Journal calls;
};

// Has an operation named Hit like Target's but with another effect, so one message can be seen to
// reach both components of an object.
class Other : public Component {
public:
    static void Describe(Fields<Other>& f) { f.Method("Hit", &Other::Hit); }
    void Hit(int damage) { total += damage; }
    int total = 0;
};

TEST(SendMessage, ReachesEveryComponentOfTheNamedObjectThatHasTheOperation) {
    World world;
    GameObject& go = world.CreateObject("Monster");
    Target& t = go.AddComponent<Target>();
    Other& o = go.AddComponent<Other>();
    EXPECT_TRUE(world.SendMessage("Monster", "Hit", Value(7)));
    EXPECT_EQ(t.calls, (Journal{"Hit 7"}));
    EXPECT_EQ(o.total, 7);
}

// The result tells whether an active object of that name was found, not whether an operation ran:
// "Fly" and the text argument for Hit both give true, though nothing is called and a line is
// logged.
TEST(SendMessage, FailuresAreLoggedNotThrown) {
    struct Case {
        const char* object;
        const char* method;
        Value arg;
        bool delivered;
        const char* logged;
    };
    const Case cases[] = {
        {"Nobody", "Hit", Value(1), false, "no active object named Nobody"},
        {"Hidden", "Hit", Value(1), false, "no active object named Hidden"},
        {"Monster", "Fly", Value(), true, "has no receiver"},
        {"Monster", "Hit", Value(std::string("lots")), true, "cannot take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + "." + c.method);
        // A new World for each case keeps objects and calls of one case out of the next.
        World world;
        Target& t = world.CreateObject("Monster").AddComponent<Target>();
        world.CreateObject("Hidden").SetActive(false);
        LogCapture log;
        EXPECT_EQ(world.SendMessage(c.object, c.method, c.arg), c.delivered);
        EXPECT_TRUE(log.Contains(c.logged)) << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_TRUE(t.calls.empty());
    }
}

// CallMethod returns whether the argument could be passed. A float given to an int parameter loses
// its fraction, so 2.9 arrives as 2, not 3. A number is not turned into text, so Say refuses 3 and
// adds no entry.
TEST(SendMessage, ArgumentsConvertWhereTheyFit) {
    World world;
    Target& t = world.CreateObject("M").AddComponent<Target>();
    EXPECT_TRUE(t.CallMethod("Hit", Value(2.9f)));  // a number from content may be written 3.0
    EXPECT_TRUE(t.CallMethod("Say", Value(std::string("hi"))));
    EXPECT_FALSE(t.CallMethod("Say", Value(3)));
    EXPECT_EQ(t.calls, (Journal{"Hit 2", "Say hi"}));
}

// Game time advances by the step times timeScale. At scale 1 a delay of 0.5 s takes 30 steps of
// 1/60 s, at scale 0.5 it takes 60, and at scale 0 it does not come due in 600 steps.
TEST(Invoke, DelayedCallByNameFollowsGameTime) {
    struct Case {
        float timeScale;
        float delay;
        int frames;
        int calledAt;  // 0 for never
    };
    const Case cases[] = {
        {1.0f, 0.5f, 60, 30},
        {0.5f, 0.5f, 90, 60},
        {0.0f, 0.5f, 600, 0},
        {1.0f, 0.0f, 3, 1},  // no delay still waits for the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " delay " << c.delay);
        World world;
        world.time().timeScale = c.timeScale;
        Target& t = world.CreateObject("M").AddComponent<Target>();
        t.Invoke("Ping", c.delay);
        for (int i = 0; i < c.frames; ++i) world.Step(kFrame);
        // The whole journal is compared, so a call that repeated after its due frame would fail
        // too.
        if (c.calledAt == 0) EXPECT_TRUE(t.calls.empty());
        else EXPECT_EQ(t.calls, (Journal{"Ping@" + std::to_string(c.calledAt)}));
    }
}

TEST(Invoke, CarriesItsArgumentAndCanBeCancelled) {
    World world;
    Target& t = world.CreateObject("M").AddComponent<Target>();
    t.Invoke("Hit", 0.1f, Value(4));
    t.Invoke("Ping", 0.1f);
    // One step is about 0.017 s of the 0.1 s delay, so both calls are still pending when
    // CancelInvoke drops them.
    world.Step(kFrame);
    t.CancelInvoke();
    for (int i = 0; i < 20; ++i) world.Step(kFrame);
    EXPECT_TRUE(t.calls.empty());
    // Cancelling affects the calls pending at that moment; one made afterwards runs as usual,
    // within the 20 steps (about 0.33 s).
    t.Invoke("Hit", 0.1f, Value(4));
    for (int i = 0; i < 20; ++i) world.Step(kFrame);
    EXPECT_EQ(t.calls, (Journal{"Hit 4"}));
}

TEST(Invoke, DestroyedOwnerIsNeverCalled) {
    World world;
    GameObject& go = world.CreateObject("M");
    // The delay of 0.05 s is three frames, while the object goes at the end of the first, so the
    // call would come due after its owner is gone.
    go.AddComponent<Target>().Invoke("Ping", 0.05f);
    world.Destroy(&go);
    for (int i = 0; i < 10; ++i) world.Step(kFrame);  // would touch freed memory
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(Invoke, UnknownOperationIsLogged) {
    World world;
    Target& t = world.CreateObject("M").AddComponent<Target>();
    LogCapture log;
    // Invoke takes an unknown name without throwing. The line is looked for after a step, by which
    // time a call with no delay has come due.
    t.Invoke("Nope", 0);
    world.Step(kFrame);
    EXPECT_TRUE(log.Contains("no operation Nope"));
}

}  // namespace
}  // namespace hf::test
