// Finding objects, callbacks from other threads, the random source and the log.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <thread>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "tests/core/Probe.h"

namespace hf::test {
namespace {

// The lookup tests share the small scene this fixture builds afresh for each test: two roots named
// IngameWin, the second holding IngameUI, with Gold and the inactive Hidden under it. Work the
// World defers, such as Destroy and Post, is checked before and after a Step, so the order of
// calls in a test is part of what it proves. State dumpers are registered by name without a World,
// so the test that adds them also removes them.
struct FindFixture : ::testing::Test {
    World world;
    GameObject *win = nullptr, *ui = nullptr, *gold = nullptr, *hidden = nullptr;
    void SetUp() override {
        world.CreateObject("IngameWin");  // a namesake without the child: the search goes on
        win = &world.CreateObject("IngameWin");
        ui = &world.CreateObject("IngameUI", &win->transform());
        gold = &world.CreateObject("Gold", &ui->transform());
        hidden = &world.CreateObject("Hidden", &ui->transform());
        hidden->SetActive(false);
    }
};

TEST_F(FindFixture, FindsByNameAndByPath) {
    struct Case {
        const char* query;
        // A pointer to a fixture member, so the table names a slot and the loop reads the object
        // from it; null means the query must find nothing.
        GameObject* FindFixture::*expected;
    };
    // "IngameUI/Gold" shows that a path may begin below a root, while "IngameWin/Gold" fails
    // because it leaves out a level. One slash at either end changes nothing.
    const Case cases[] = {
        {"IngameWin/IngameUI/Gold", &FindFixture::gold},
        {"/IngameWin/IngameUI", &FindFixture::ui},
        {"Gold", &FindFixture::gold},
        {"IngameUI/Gold", &FindFixture::gold},
        {"IngameWin/IngameUI/Hidden", nullptr},  // inactive objects are not found
        {"Hidden", nullptr},
        {"IngameWin/Gold", nullptr},
        {"IngameWin/IngameUI/Gold/", &FindFixture::gold},
        {"", nullptr},
        {"Nothing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(world.Find(c.query), c.expected ? this->*c.expected : nullptr);
    }
}

TEST_F(FindFixture, TransformFindSeesInactiveChildren) {
    EXPECT_EQ(win->transform().Find("IngameUI/Hidden"), &hidden->transform());
    EXPECT_EQ(win->transform().Find("IngameUI/Nope"), nullptr);
    // An empty path means the transform itself here, while World::Find gives null for it.
    EXPECT_EQ(win->transform().Find(""), &win->transform());
}

TEST_F(FindFixture, FindByTypeSkipsInactiveUnlessAsked) {
    hidden->AddComponent<Probe>();
    EXPECT_EQ(world.FindObjectOfType<Probe>(), nullptr);
    EXPECT_EQ(world.FindObjectOfType<Probe>(true), hidden->GetComponent<Probe>());
    EXPECT_EQ(win->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_EQ(win->GetComponentsInChildren<Probe>(true).size(), 1u);
    EXPECT_EQ(gold->Path(), "IngameWin/IngameUI/Gold");
}

// Lookups by type are remembered between changes of the scene: each kind of change must be seen.
TEST_F(FindFixture, FindByTypeFollowsAddsDestroysAndSwitches) {
    struct Special : Probe {};
    // This empty result is there to be remembered: the lookup after AddComponent fails if adding
    // does not discard it.
    EXPECT_TRUE(world.FindObjectsOfType<Probe>().empty());
    Probe& a = gold->AddComponent<Probe>();
    EXPECT_EQ(world.FindObjectsOfType<Probe>(), std::vector<Probe*>{&a});
    GameObject& late = world.CreateObject("Late");
    Special& b = late.AddComponent<Special>();
    EXPECT_EQ(world.FindObjectsOfType<Probe>(), (std::vector<Probe*>{&a, &b}));  // subtypes, scene order
    EXPECT_EQ(world.FindObjectOfType<Special>(), &b);

    a.SetEnabled(false);  // switches are read at each call, not remembered
    EXPECT_EQ(world.FindObjectOfType<Probe>(), &b);
    EXPECT_EQ(world.FindObjectsOfType<Probe>(true).size(), 2u);
    a.SetEnabled(true);

    // Only the component is destroyed; Late stays in the scene without it.
    world.Destroy(&b);
    EXPECT_EQ(world.FindObjectsOfType<Probe>().size(), 2u);  // until the end of the frame
    world.Step(1 / 60.f);
    EXPECT_EQ(world.FindObjectsOfType<Probe>(), std::vector<Probe*>{&a});
    EXPECT_EQ(world.FindObjectOfType<Special>(), nullptr);

    // The copy brings its own Probe, so the count goes from 1 to 2.
    GameObject& copy = world.Instantiate(*gold);
    EXPECT_EQ(world.FindObjectsOfType<Probe>().size(), 2u);
    world.Destroy(&copy);
    // Destroying the root takes Gold and its Probe along. The last lookup includes inactive
    // objects, so an empty result means gone, not merely switched off.
    world.Destroy(win);
    world.Step(1 / 60.f);
    EXPECT_TRUE(world.FindObjectsOfType<Probe>(true).empty());
}

TEST(Post, CallbackFromAnotherThreadRunsAtStepTwoOfTheNextFrame) {
    struct Watcher : Component {
        std::atomic<bool>* flag = nullptr;
        Journal seen;
        void Start() override { seen.push_back(*flag ? "Start after" : "Start before"); }
        void Update() override { seen.push_back(*flag ? "Update after" : "Update before"); }
    };
    World world;
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    Watcher& w = world.CreateObject("W").AddComponent<Watcher>();
    // Set after AddComponent and before the first Step: Start reads through this pointer, and it
    // does not run until that Step.
    w.flag = &ran;
    std::thread t([&] {
        world.Post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    // Joining first means the post is already queued, so the check below shows that it waits for a
    // Step and not merely for the thread.
    t.join();
    EXPECT_FALSE(ran);  // nothing runs off the frame
    world.Step(kFrame);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Both entries say "after", so the callback ran ahead of Start and Update within the same
    // Step.
    EXPECT_EQ(w.seen, (Journal{"Start after", "Update after"}));
}

TEST(Post, ManyThreadsPostingLoseNothingAndAPostFromACallbackWaitsAFrame) {
    World world;
    int count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A plain int is enough because the callbacks run on the thread that calls Step, not
            // on the posting ones. 4 threads of 500 posts must give 2000.
            for (int i = 0; i < 500; ++i) world.Post([&] { ++count; });
        });
    for (auto& t : threads) t.join();
    bool later = false;
    world.Post([&] { world.Post([&] { later = true; }); });
    world.Step(kFrame);
    EXPECT_EQ(count, 2000);
    EXPECT_FALSE(later);
    world.Step(kFrame);
    EXPECT_TRUE(later);
}

TEST(Random, IntRangeExcludesTheTopFloatRangeIncludesBothEnds) {
    World world(42);
    Random& r = world.random();
    // The set must equal all six values, which catches a value never drawn as well as one out of
    // range.
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = r.Range(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{-3, -2, -1, 0, 1, 2}));
    // Both start at the opposite end, so the first draw replaces them: 0.5 would make lo and hi
    // 0.5.
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = r.Range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
}

TEST(Random, DegenerateAndExtremeRanges) {
    Random r(7);
    EXPECT_EQ(r.Range(5, 5), 5);
    // A reversed range returns its first argument, like an empty one.
    EXPECT_EQ(r.Range(5, 4), 5);
    EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
    for (int i = 0; i < 100; ++i) {
        // The width of this range, 4294967295, does not fit an int, so computing it in signed
        // arithmetic would overflow.
        int v = r.Range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
        float f = r.Range(-1e30f, 1e30f);
        ASSERT_GE(f, -1e30f);
        ASSERT_LE(f, 1e30f);
    }
}

TEST(Random, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        uint32_t x = a.NextU32();
        EXPECT_EQ(x, b.NextU32());
        // Differences are gathered over all 50 draws, since two seeds may agree on a single number
        // by chance.
        differs |= x != c.NextU32();
    }
    EXPECT_TRUE(differs);
}

TEST(Log, CaptureSeesLinesAndRecentKeepsTheLast) {
    log::SetEcho(false);
    LogCapture cap;
    // 300 lines exceed the 256 that are kept, so the recent list is full whatever was logged
    // earlier, while the capture still counts all 300.
    for (int i = 0; i < 300; ++i) log::Write("line " + std::to_string(i));
    log::SetEcho(true);
    EXPECT_EQ(cap.Count("line "), 300u);
    auto recent = log::Recent(2);
    EXPECT_EQ(recent, (std::vector<std::string>{"line 298", "line 299"}));
    EXPECT_EQ(log::Recent(10000).size(), 256u);
}

TEST(Singleton, CachedInstanceElseFoundElseCreatedAndAFreshWorldStartsClean) {
    struct Manager : Component {};
    auto make = [](World& w) { return &w.CreateObject("Manager").AddComponent<Manager>(); };
    Manager* first = nullptr;
    {
        World world;
        EXPECT_EQ(world.Singleton<Manager>(), nullptr);
        first = world.Singleton<Manager>(make);
        ASSERT_NE(first, nullptr);
        // The factory is passed again but must not run: the same instance returns and the object
        // count stays 1.
        EXPECT_EQ(world.Singleton<Manager>(make), first);
        EXPECT_EQ(world.ObjectCount(), 1u);
        world.Destroy(&first->gameObject());
        // The Step completes the destruction, so the next call must drop its remembered instance
        // and create another; a count of 1 shows that the old object is gone.
        world.Step(kFrame);
        Manager* second = world.Singleton<Manager>(make);
        EXPECT_NE(second, nullptr);
        EXPECT_EQ(world.ObjectCount(), 1u);
    }
    World fresh;
    EXPECT_EQ(fresh.Singleton<Manager>(), nullptr);
}

}  // namespace
}  // namespace hf::test

#include "engine/core/StateDump.h"

namespace hf::test {
namespace {

TEST(StateDump, ContributorsFillOneObjectAndAFailingOneIsReported) {
    World world;
    world.Step(kFrame);
    RegisterStateDumper("test.frame", [](World& w, nlohmann::json& j) { j["testFrame"] = w.time().frameCount; });
    // The exception's text lands in dumpErrors under the dumper's name, and the other dumpers
    // still fill the object.
    RegisterStateDumper("test.bad", [](World&, nlohmann::json&) { throw std::runtime_error("no table"); });
    nlohmann::json j = DumpState(world);
    EXPECT_EQ(j["testFrame"], 1);
    EXPECT_EQ(j["dumpErrors"]["test.bad"], "no table");
    // Registering a name again replaces its dumper.
    RegisterStateDumper("test.frame", [](World&, nlohmann::json& j) { j["testFrame"] = "replaced"; });
    UnregisterStateDumper("test.bad");
    j = DumpState(world);
    EXPECT_EQ(j["testFrame"], "replaced");
    EXPECT_FALSE(j.contains("dumpErrors"));
    UnregisterStateDumper("test.frame");
}

}  // namespace
}  // namespace hf::test
