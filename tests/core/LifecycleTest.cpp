/*
 * Checks when a World calls the hooks of its components, from waking to destruction, and in which
 * order. Probes write their name and the hook into a Journal, which the tests compare with the
 * expected sequence. Creating, activating and enabling take effect at once, whereas Start, Update
 * and a requested Destroy wait for World::Step, so the journal is often read both before and after
 * a step. Between BeginBatch and EndBatch waking is held back until all objects exist.
 */
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "tests/core/Probe.h"

namespace hf::test {
namespace {

TEST(Lifecycle, AwakeAndOnEnableAtOnceThenStartBeforeFirstUpdate) {
    Journal j;  // outlives the world, which still writes to it while it tears down
    World world;
    GameObject& go = world.CreateObject("A");
    go.AddComponent<Probe>(&j, "A");
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable"}));
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.Update"}));
}

TEST(Lifecycle, InactiveObjectGetsNoAwakeUntilActivated) {
    Journal j;
    World world;
    GameObject& go = world.CreateObject("A");
    go.SetActive(false);
    go.AddComponent<Probe>(&j, "A");
    world.Step(kFrame);
    // A frame passes without waking the component; only activation does that.
    EXPECT_TRUE(j.empty());
    go.SetActive(true);
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A.Start", "A.Update"}));
}

TEST(Lifecycle, DisabledComponentGetsNoUpdateAndStartsOnlyOnce) {
    Journal j;
    World world;
    Probe& p = world.CreateObject("A").AddComponent<Probe>(&j, "A");
    world.Step(kFrame);
    // OnDisable comes at once, and the two frames that follow add nothing. Enabling again brings
    // OnEnable and Update but no second Start.
    p.SetEnabled(false);
    world.Step(kFrame);
    world.Step(kFrame);
    p.SetEnabled(true);
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.OnDisable", "A.OnEnable", "A.Update"}));
}

TEST(Lifecycle, ComponentDisabledBeforeItsFirstFrameStartsWhenEnabled) {
    Journal j;
    World world;
    Probe& p = world.CreateObject("A").AddComponent<Probe>(&j, "A");
    // The component is awake but has not started. Its Start stays due through the skipped frame
    // and comes in the first frame in which it is enabled.
    p.SetEnabled(false);
    world.Step(kFrame);
    EXPECT_EQ(Only(j, "A.Start"), Journal{});
    p.SetEnabled(true);
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable", "A.Start", "A.Update"}));
}

TEST(Lifecycle, DeactivatingAParentDisablesTheChildrenAndStopsTheirUpdates) {
    Journal j;
    World world;
    GameObject& parent = world.CreateObject("P");
    GameObject& child = world.CreateObject("C", &parent.transform());
    child.AddComponent<Probe>(&j, "C");
    world.Step(kFrame);
    parent.SetActive(false);
    // activeSelf is the child's own switch and is left alone; activeInHierarchy also takes the
    // parents into account. That is how the child comes back when the parent does.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    world.Step(kFrame);
    parent.SetActive(true);
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"C.Awake", "C.OnEnable", "C.Start", "C.Update", "C.OnDisable", "C.OnEnable", "C.Update"}));
}

TEST(Lifecycle, ReparentingUnderAnInactiveObjectDisables) {
    Journal j;
    World world;
    GameObject& hidden = world.CreateObject("Hidden");
    hidden.SetActive(false);
    GameObject& go = world.CreateObject("A");
    go.AddComponent<Probe>(&j, "A");
    // Moving under an inactive parent counts as deactivation and takes effect at once, without a
    // step.
    go.transform().SetParent(&hidden.transform());
    EXPECT_FALSE(go.activeInHierarchy());
    EXPECT_EQ(j.back(), "A.OnDisable");
}

TEST(Lifecycle, ComponentAddedDuringUpdateStartsNextFrameBeforeItsUpdate) {
    struct Spawner : Component {
        Journal* j = nullptr;
        bool done = false;
        void Update() override {
            // Adds a component while the world is running its updates. The new one wakes
            // immediately but gets neither Start nor Update in this frame; done keeps later frames
            // from adding more.
            if (!done) gameObject().AddComponent<Probe>(j, "New");
            done = true;
        }
    };
    Journal j;
    World world;
    world.CreateObject("S").AddComponent<Spawner>().j = &j;
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"New.Awake", "New.OnEnable"}));
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"New.Awake", "New.OnEnable", "New.Start", "New.Update"}));
}

TEST(Lifecycle, DestroyDisablesThenDestroysAtTheEndOfTheFrame) {
    Journal j;
    World world;
    GameObject& go = world.CreateObject("A");
    go.AddComponent<Probe>(&j, "A");
    world.Step(kFrame);
    // Only a request: the next step still updates A once more before OnDisable and OnDestroy.
    world.Destroy(&go);
    EXPECT_EQ(j.back(), "A.Update");  // nothing happens until the frame ends
    world.Step(kFrame);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.Update", "A.OnDisable", "A.OnDestroy"}));
    EXPECT_EQ(world.Find("A"), nullptr);
}

TEST(Lifecycle, NeverAwokenComponentGetsNoOnDestroy) {
    Journal j;
    World world;
    GameObject& go = world.CreateObject("A");
    go.SetActive(false);
    go.AddComponent<Probe>(&j, "A");
    // The component never woke up, so it has nothing to undo and the journal stays empty, although
    // the object itself is removed.
    world.Destroy(&go);
    world.Step(kFrame);
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(Lifecycle, ApplicationPauseReachesOnlyEnabledComponents) {
    Journal j;
    World world;
    world.CreateObject("A").AddComponent<Probe>(&j, "A");
    world.CreateObject("B").AddComponent<Probe>(&j, "B").SetEnabled(false);
    // Drops the entries from the setup, among them the OnDisable of B.
    j.clear();
    world.SetApplicationPaused(true);
    world.SetApplicationPaused(false);
    EXPECT_EQ(j, (Journal{"A.Pause", "A.Resume"}));
}

// In a batch (a scene being loaded) every object exists, and can be found, before the first Awake.
class Finder : public Probe {
public:
    using Probe::Probe;
    // Looks for another object at the moment of waking. lookFor is set after AddComponent has
    // returned, so this works only in a batch; otherwise Awake would already have run with an
    // empty name.
    void Awake() override {
        Probe::Awake();
        GameObject* other = world().Find(lookFor);
        Note(other ? "found " + lookFor : "missing " + lookFor);
    }
    std::string lookFor;
};

TEST(Lifecycle, BatchCreatesEverythingBeforeAnyAwakeThenGoesObjectByObject) {
    Journal j;
    World world;
    world.BeginBatch();
    GameObject& a = world.CreateObject("A");
    a.AddComponent<Finder>(&j, "A").lookFor = "B/Child";
    a.AddComponent<Probe>(&j, "A2");
    GameObject& b = world.CreateObject("B");
    world.CreateObject("Child", &b.transform()).AddComponent<Finder>(&j, "Child").lookFor = "A";
    GameObject& off = world.CreateObject("Off");
    off.SetActive(false);
    off.AddComponent<Probe>(&j, "Off");
    EXPECT_TRUE(j.empty());
    world.EndBatch();
    // The order goes by object, then by component: A wakes and enables both of its components
    // before Child has its turn. A finds B/Child although that was created later.
    EXPECT_EQ(j, (Journal{"A.Awake", "A.found B/Child", "A.OnEnable", "A2.Awake", "A2.OnEnable", "Child.Awake",
                          "Child.found A", "Child.OnEnable"}));
    world.Step(kFrame);
    EXPECT_EQ(Only(j, "A.Start").size(), 1u);
    EXPECT_EQ(Only(j, "Child.Start").size(), 1u);
    EXPECT_TRUE(Only(j, "Off").empty());
}

TEST(Lifecycle, AwakeThatHidesALaterBatchObjectKeepsItAsleep) {
    struct Hider : Component {
        // B exists but has not had its turn yet. EndBatch must therefore look at the active state
        // when it reaches an object, not when the batch was filled.
        void Awake() override { world().Find("B")->SetActive(false); }
    };
    Journal j;
    World world;
    world.BeginBatch();
    world.CreateObject("A").AddComponent<Hider>();
    world.CreateObject("B").AddComponent<Probe>(&j, "B");
    world.EndBatch();
    world.Step(kFrame);
    EXPECT_TRUE(j.empty());
}

TEST(Lifecycle, BatchObjectsUnderAnInactiveLiveParentStayInactive) {
    Journal j;
    World world;
    GameObject& hidden = world.CreateObject("Hidden");
    hidden.SetActive(false);
    world.BeginBatch();
    // The parent is outside the batch and inactive, so ending the batch must not wake A.
    // Activating the parent later does so at once, as for an object made without a batch.
    GameObject& go = world.CreateObject("A", &hidden.transform());
    go.AddComponent<Probe>(&j, "A");
    world.EndBatch();
    EXPECT_FALSE(go.activeInHierarchy());
    EXPECT_TRUE(j.empty());
    hidden.SetActive(true);
    EXPECT_EQ(j, (Journal{"A.Awake", "A.OnEnable"}));
}

}  // namespace
}  // namespace hf::test

namespace hf::test {
namespace {

TEST(Lifecycle, UnloadSceneKeepsOnlyWhatWasKeptAcrossSceneChanges) {
    Journal j;
    World world;
    GameObject& kept = world.CreateObject("Kept");
    GameObject& keptChild = world.CreateObject("KeptChild", &kept.transform());
    world.CreateObject("Gone").AddComponent<Probe>(&j, "Gone");
    world.DontDestroyOnLoad(&keptChild);  // keeps the whole tree it belongs to
    // Destroys at once: the journal below already holds OnDestroy without a step.
    world.UnloadScene();
    EXPECT_EQ(world.Find("Kept"), &kept);
    EXPECT_EQ(world.Find("Kept/KeptChild"), &keptChild);
    EXPECT_EQ(world.Find("Gone"), nullptr);
    EXPECT_EQ(j, (Journal{"Gone.Awake", "Gone.OnEnable", "Gone.OnDisable", "Gone.OnDestroy"}));
}

TEST(Lifecycle, DestroyAskedForInOnDestroyHappensInTheSameFrame) {
    struct Chain : Component {
        GameObject* next = nullptr;
        void OnDestroy() override {
            // This request arrives while the world is already destroying A. The same step has to
            // pick it up, so the pending objects must be worked through until none are left.
            if (next) world().Destroy(next);
        }
    };
    World world;
    GameObject& a = world.CreateObject("A");
    GameObject& b = world.CreateObject("B");
    a.AddComponent<Chain>().next = &b;
    world.Destroy(&a);
    world.Step(kFrame);
    EXPECT_EQ(world.ObjectCount(), 0u);
}

}  // namespace
}  // namespace hf::test
