// The shared helpers: time texts, the wrap-around step, swapping an object for a placed copy,
// placement and layer copies, and replaying effects and animator states from their start.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/ui/Util.h"

namespace hf {
namespace {

// Checks the shared helpers in three ways. The time texts and the wrap-around step are plain
// functions run through tables of inputs and results. The placement helpers work on a small object
// tree in a fresh World, where a replaced object lives until the frame ends, so tests step once
// before checking that it has gone. The effect and animator helpers are followed over many frames
// of this fixed length, since a restart shows only against a state that has already run on.
constexpr float kDt = 1.f / 60;

bool Near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }
// A quaternion and its negative describe the same rotation, hence the absolute value. For unit
// quaternions the limit allows a difference of about half a degree.
bool SameRotation(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 1 - 1e-5f; }

TEST(UtilTime, Texts) {
    struct Case {
        float t;
        const char* ss;  // TimeViewSS
        const char* s;   // TimeViewS
    };
    const Case cases[] = {
        {0, "00:00", "00:00"},
        {3.5f, "03:50", "00:03"},
        {9.99f, "09:98", "00:09"},  // a float holds 9.99 as 9.98999..., so its hundredths read 98
        {10, "10:00", "00:10"},
        {59, "59:00", "00:59"},
        {61, "01:00", "01:01"},
        {65.25f, "05:25", "01:05"},
        {125.75f, "05:75", "02:05"},  // minutes are dropped by the seconds text
        {599.9f, "59:90", "09:59"},
        {600, "00:00", "10:00"},
        {6000, "00:00", "100:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Util::TimeViewSS(c.t), c.ss) << c.t;
        EXPECT_EQ(Util::TimeViewS(c.t), c.s) << c.t;
    }
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so the helpers must
// deal with such values before converting. NaN has a fixed text; for the huge values only some
// text is required.
TEST(UtilTime, ValuesNoNumberHoldsStayDefined) {
    EXPECT_EQ(Util::TimeViewS(std::nanf("")), "00:00");
    EXPECT_FALSE(Util::TimeViewS(1e20f).empty());
    EXPECT_FALSE(Util::TimeViewSS(-1e20f).empty());
}

// A value past one end comes out at the other: in 0..3, -1 becomes 3 and 4 becomes 0, while both
// ends themselves are kept. A range of one value always gives that value.
TEST(UtilMinMax, WrapsAround) {
    struct Case {
        int now, min, max, after;
    };
    const Case cases[] = {{-1, 0, 3, 3}, {4, 0, 3, 0}, {2, 0, 3, 2}, {0, 0, 3, 0}, {3, 0, 3, 3}, {-5, 0, 0, 0}, {1, 0, 0, 0}};
    for (Case c : cases) {
        // MinMax changes its argument in place, so it gets a copy and the message below can still
        // show the input.
        int v = c.now;
        Util::MinMax(v, c.min, c.max);
        EXPECT_EQ(v, c.after) << c.now << " in " << c.min << ".." << c.max;
    }
}

// The parent is moved, turned and unevenly scaled, so local and world values differ and a helper
// that mixed them up would fail. The template has a placement and scale of its own, which shows
// whether a copy took over the old object's values or kept the template's.
class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        parent = &w.CreateObject("Parent");
        parent->transform().SetPosition({1, 2, 3});
        parent->transform().SetEulerAngles({10, 45, 0});
        parent->transform().SetLocalScale({2, 3, 2});
        old = &w.CreateObject("Old", &parent->transform());
        old->transform().SetLocalPosition({0.5f, -1, 2});
        old->transform().SetLocalEulerAngles({0, 30, 15});
        old->transform().SetLocalScale({1.5f, 0.5f, 1});
        templ = &w.CreateTemplate("Part");
        templ->transform().SetLocalPosition({9, 9, 9});
        templ->transform().SetLocalScale({7, 7, 7});
        // A child on the template lets a test see that the copy brings its children along.
        w.CreateTemplate("Mesh", &templ->transform());
    }
    World w;
    GameObject* parent = nullptr;
    GameObject* old = nullptr;
    GameObject* templ = nullptr;
};

TEST_F(Placement, ChangeObjectInsStandsTheCopyWhereTheOldOneStood) {
    Ref<GameObject> ref(old);
    // Taken before the call as the reference value. The old object can still be read after the
    // call, because its destruction waits for the end of the frame.
    const Vec3 worldPos = old->transform().Position();
    Util::ChangeObjectIns(ref, Prefab(templ));
    GameObject* copy = ref.Get();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, old);
    EXPECT_FALSE(copy->IsTemplate());
    EXPECT_EQ(copy->transform().Parent(), &parent->transform());
    EXPECT_EQ(copy->transform().ChildCount(), 1);
    EXPECT_TRUE(Near(copy->transform().Position(), worldPos));
    EXPECT_TRUE(Near(copy->transform().LocalScale(), {1.5f, 0.5f, 1}));
    EXPECT_TRUE(SameRotation(copy->transform().LocalRotation(), old->transform().LocalRotation()));
    // ref now points to the copy, so watching the old object needs a second handle, made while
    // that object still exists.
    Ref<GameObject> gone(old);
    w.Step(kDt);
    EXPECT_FALSE(gone);  // destroyed at the end of the frame
    EXPECT_TRUE(ref);
}

TEST_F(Placement, ChangeObjectInsWithoutATemplateLeavesTheObject) {
    Ref<GameObject> ref(old);
    Util::ChangeObjectIns(ref, Prefab());
    // The step matters: a destruction requested by mistake would show only after the frame.
    w.Step(kDt);
    EXPECT_EQ(ref.Get(), old);
}

// With no old object there is no placement to take over, so the copy stands at the root with the
// template's own scale of 7.
TEST_F(Placement, ChangeObjectInsWithNothingToReplaceStillMakesTheCopy) {
    Ref<GameObject> ref;
    Util::ChangeObjectIns(ref, Prefab(templ));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->transform().Parent(), nullptr);
    EXPECT_TRUE(Near(ref->transform().LocalScale(), {7, 7, 7}));
}

TEST_F(Placement, ChangeObjectSwapsWithoutCopying) {
    GameObject& other = w.CreateObject("Other");
    Ref<GameObject> ref(old);
    Ref<GameObject> gone(old);
    Util::ChangeObject(ref, &other);
    EXPECT_EQ(ref.Get(), &other);
    w.Step(kDt);
    EXPECT_FALSE(gone);
    // Unlike ChangeObjectIns, this only redirects the handle and destroys the old object; the new
    // one keeps its place at the root.
    EXPECT_EQ(other.transform().Parent(), nullptr);
}

// The first argument is the source and the second is changed. The loose object starts elsewhere
// without a parent, so each match below has to come from the call.
TEST_F(Placement, SameTransformCopiesParentWorldPositionLocalScaleAndRotation) {
    GameObject& loose = w.CreateObject("Loose");
    loose.transform().SetPosition({-4, 0, 0});
    Util::SameTransform(old->transform(), loose.transform());
    EXPECT_EQ(loose.transform().Parent(), &parent->transform());
    EXPECT_TRUE(Near(loose.transform().Position(), old->transform().Position()));
    EXPECT_TRUE(Near(loose.transform().LocalScale(), old->transform().LocalScale()));
    EXPECT_TRUE(SameRotation(loose.transform().LocalRotation(), old->transform().LocalRotation()));
}

TEST_F(Placement, ChangeLayerReachesEveryDescendant) {
    GameObject& child = w.CreateObject("Child", &old->transform());
    GameObject& grandchild = w.CreateObject("Grandchild", &child.transform());
    // Being inactive must not shield an object from the layer change.
    grandchild.SetActive(false);
    Util::Change_layer(parent, 8);
    for (GameObject* g : {parent, old, &child, &grandchild}) EXPECT_EQ(g->layer(), 8) << g->name();
}

TEST(UtilEffects, ReBirthEffRestartsEveryActiveParticleSystem) {
    log::SetEcho(false);
    World w;
    GameObject& root = w.CreateObject("Eff");
    GameObject& child = w.CreateObject("Sparks", &root.transform());
    GameObject& off = w.CreateObject("Off", &root.transform());
    std::vector<ParticleSystem*> systems;
    for (GameObject* g : {&root, &child, &off}) {
        auto& ps = g->AddComponent<ParticleSystem>();
        ps.loop = false;
        // Without this, switching the root back on could start the systems by itself and hide a
        // missing restart.
        ps.playOnAwake = false;
        ps.duration = 0.5f;
        systems.push_back(&ps);
    }
    // Its own inactive flag keeps this child off when the root comes back, so its system must stay
    // silent.
    off.SetActive(false);
    root.SetActive(false);
    Util::reBirthEff(&root);
    EXPECT_TRUE(root.activeSelf());
    EXPECT_TRUE(systems[0]->IsEmitting());
    EXPECT_TRUE(systems[1]->IsEmitting());
    EXPECT_FALSE(systems[2]->IsEmitting());
    // 45 frames are 0.75 s, beyond the 0.5 s duration.
    for (int i = 0; i < 45; ++i) w.Step(kDt);  // past a one-shot's cycle
    EXPECT_FALSE(systems[0]->IsEmitting());
    Util::reBirthEff(&root);  // once run, it starts over
    EXPECT_TRUE(systems[0]->IsEmitting());
    EXPECT_FLOAT_EQ(systems[0]->Time(), 0.0f);
}

TEST(UtilEffects, ForciblyPlayRestartsEvenTheStateThatPlays) {
    log::SetEcho(false);
    World w;
    GameObject& g = w.CreateObject("Cam");
    auto& animator = g.AddComponent<Animator>();
    animator.states = {AnimClip{"Idle", 1, true, {}}, AnimClip{"Shake", 2, false, {}}};
    // Starting disabled shows that forciblyPlay also switches the animator on.
    animator.SetEnabled(false);
    Util::forciblyPlay(&g, "Shake");
    EXPECT_TRUE(animator.enabled());
    for (int i = 0; i < 30; ++i) w.Step(kDt);
    EXPECT_EQ(animator.CurrentState(), "Shake");
    // Half a second into the two-second clip is about 0.25, far enough from the start for the
    // restart below to be visible.
    EXPECT_GT(animator.NormalizedTime(), 0.2f);
    for (int round = 0; round < 2; ++round) {
        Util::forciblyPlay(&g, "Shake");
        w.Step(kDt);
        // One frame of 1/60 s in a two-second clip is about 0.008. Had the call left the running
        // state alone, the value would be near 0.25.
        EXPECT_LT(animator.NormalizedTime(), 0.01f) << round;  // back at its start
        for (int i = 0; i < 30; ++i) w.Step(kDt);
    }
    Util::forciblyPlay(&g, "Idle");
    w.Step(kDt);
    EXPECT_EQ(animator.CurrentState(), "Idle");
}

// The null calls pass simply by returning. An object that exists but has no Animator is also
// skipped, but leaves a line in the log.
TEST(UtilEffects, AbsentObjectsAreIgnored) {
    log::SetEcho(false);
    World w;
    Util::reBirthEff(nullptr);
    Util::forciblyPlay(nullptr, "X");
    Util::Change_layer(nullptr, 3);
    GameObject& bare = w.CreateObject("Bare");
    LogCapture log;
    Util::forciblyPlay(&bare, "X");
    EXPECT_TRUE(log.Contains("no animator"));
}

}  // namespace
}  // namespace hf
