// The one scope gesture under its three sets of rules: one seeded touch (press, a drag in the frame
// the zoom comes in, zoomed drags, release) played through the in-game, practice and tutorial
// controllers on their real scenes, each camera path checked frame by frame against the gesture's
// rules written out here (turn mapping, zoom timing, the sway's half-second segments and their
// drift values), and the autoplay's mapping of a drag checked against the controllers' own.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/SceneDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/ingame/InGameManager_Tai.h"
#include "game/ingame/ScopeGesture.h"
#include "game/ingame/TouchTutorial.h"

namespace hf::testing {
namespace {

constexpr float kDpi = 400;

float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The touch every controller gets: down at the centre, a small drag in the next frame (the zoom
// comes in, and the drag still turns once without the sensitivity factor), then a seeded wander
// while zoomed, long enough for three sway segments at full time.
struct Touch {
    Vec2 down{960, 540};
    std::vector<Vec2> moves;  // one a frame from the frame after the press
};
Touch SeededTouch(unsigned seed, int frames) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-6, 6);
    Touch t;
    Vec2 p = t.down + Vec2(3, 2);
    t.moves.push_back(p);
    for (int i = 1; i < frames; ++i) {
        p += Vec2(static_cast<float>(step(rng)), static_cast<float>(step(rng)));
        t.moves.push_back(p);
    }
    return t;
}

// The rules written out from the design, independent of the gesture's code: where the camera
// should stand after each frame of the touch.
struct Expected {
    float factor = 1;     // the zoomed drag's sensitivity factor
    float swaySpeed = 0;  // the sway's bound on each drift component
    float dt = 0;         // game time of a frame while the finger is down
};
struct Reference {
    std::vector<Vec3> path;
    std::vector<Vec3> segmentTargets;  // each sway segment's drift target (pitch, yaw, 0)
};
Reference Predict(const Touch& touch, const Expected& e, Random random, Vec3 euler) {
    Reference r;
    Vec2 from = touch.down;
    Vec3 v(0, 0, 0), applied(0, 0, 0);
    float t = 0;
    auto draw = [&] {
        const float yaw = random.Range(-e.swaySpeed, e.swaySpeed);
        const float pitch = random.Range(-e.swaySpeed, e.swaySpeed);
        v = Vec3(pitch, yaw, 0);
        applied = Vec3(0, 0, 0);
        t = 0;
        r.segmentTargets.push_back(v);
    };
    auto drift = [&] {
        const float limit = std::sin(std::min(1.0f, std::max(0.0f, t / 1.0f)) * kPi / 2);
        const float len = glm::length(v);
        const Vec3 offset = len <= limit ? v : v * (limit / len);
        euler += offset - applied;
        applied = offset;
    };
    for (size_t i = 0; i < touch.moves.size(); ++i) {
        const Vec2 to = touch.moves[i];
        const float f = i == 0 ? 1 : e.factor;  // the zoom-in frame's drag has no factor
        if (i == 0) {
            draw();  // the zoom-in starts the sway at once
            drift();
        }
        euler += Vec3(kDpi * (from.y - to.y) / 10000 * f, (to.x - from.x) * kDpi / 10000 * f, 0);
        from = to;
        if (i > 0) {
            // The sway's step of a later frame runs after the controller's, a frame's time on.
            t += e.dt;
            if (t >= 0.5f) draw();
            drift();
        }
        r.path.push_back(euler);
    }
    return r;
}

struct Played {
    std::vector<Vec3> path;
    std::vector<Vec3> segmentTargets;
    float swaySpeed = 0;
    Random randomAtZoom{1};
    Vec3 eulerAtZoom{0, 0, 0};
};

// One World on one scene with its controller, the touch played on it.
class SceneRun {
public:
    SceneRun(uint64_t seed, const char* scene) : w(seed), runner(w) {
        BootOptions boot;
        boot.dpi = kDpi;
        boot.services = false;
        boot.scene = scene;
        EXPECT_EQ(Boot(w, boot, std::cerr), boot_status::kOk);
    }
    void Tap(const std::string& name) { ASSERT_TRUE(drive.Tap(name)) << runner.error(); }
    void Steps(int n) { drive.Steps(n); }
    // Plays the touch; `gesture` and `cam` are the controller's.
    Played Play(const Touch& touch, ScopeGesture& gesture, Transform& cam) {
        Played out;
        drive.Press(touch.down);
        EXPECT_FALSE(gesture.b_zoom) << "a press alone does not zoom";
        out.randomAtZoom = w.random();
        out.eulerAtZoom = cam.EulerAngles();
        Vec3 lastTarget(1e9f, 0, 0);
        for (Vec2 p : touch.moves) {
            drive.Move(p);
            EXPECT_TRUE(gesture.b_zoom);
            out.path.push_back(cam.EulerAngles());
            if (gesture.sway.v != lastTarget) out.segmentTargets.push_back(lastTarget = gesture.sway.v);
        }
        out.swaySpeed = gesture.sway.speed;
        drive.Release(touch.moves.back());
        EXPECT_FALSE(gesture.b_zoom) << "the release fires";
        return out;
    }

    World w;
    HeadlessRunner runner;
    SceneDriver drive{w, runner};
};

class ScopeGestureTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { log::SetEcho(false); }
    void Check(const char* who, const Played& got, const Expected& e, const Touch& touch) {
        SCOPED_TRACE(who);
        const Reference want = Predict(touch, e, got.randomAtZoom, got.eulerAtZoom);
        EXPECT_EQ(got.swaySpeed, e.swaySpeed);
        // The drift targets as values: each segment's draw, in order, at this speed.
        ASSERT_EQ(got.segmentTargets.size(), want.segmentTargets.size()) << "segments of half a second";
        for (size_t i = 0; i < want.segmentTargets.size(); ++i) {
            EXPECT_FLOAT_EQ(got.segmentTargets[i].x, want.segmentTargets[i].x) << "segment " << i;
            EXPECT_FLOAT_EQ(got.segmentTargets[i].y, want.segmentTargets[i].y) << "segment " << i;
        }
        ASSERT_EQ(got.path.size(), want.path.size());
        for (size_t i = 0; i < want.path.size(); ++i) {
            ASSERT_NEAR(DeltaAngle(want.path[i].x, got.path[i].x), 0, 2e-3) << "pitch, frame " << i;
            ASSERT_NEAR(DeltaAngle(want.path[i].y, got.path[i].y), 0, 2e-3) << "yaw, frame " << i;
        }
    }
    static float WeaponSway(World& w) {
        UserData* u = UserData::I(w);
        const ArmoryData& arm = DataManager::I(w)->ArmoryDB[static_cast<size_t>(u->selArm)];
        return 100 * arm.control[static_cast<size_t>(u->myArmoryList[static_cast<size_t>(u->selArm)].controlLv)];
    }
};

constexpr float kFrame = HeadlessRunner::kDefaultFrameTime;
constexpr int kTouchFrames = 100;  // 1.67 s zoomed: four sway segments at full time

TEST_F(ScopeGestureTest, OneTouchTurnsEachControllersCameraByTheSameRulesWithItsOwnParameters) {
    const Touch touch = SeededTouch(2026, kTouchFrames);

    {  // in play, sensitivity 1: (1 + 4) / 3
        SceneRun run(7, "Main");
        run.runner.Step();
        UserData::I(run.w)->controlSpeed(1);
        run.Tap("Btn_Go");
        auto* igm = run.w.FindObjectOfType<InGameManager>(true);
        ASSERT_NE(igm, nullptr);
        for (int i = 0; i < 600 && (igm->b_StartDelay || igm->onUI || igm->b_fire); ++i) run.runner.Step();
        const Played got = run.Play(touch, *igm, *igm->t_Cam);
        Check("in play", got, {5.0f / 3, WeaponSway(run.w), kFrame}, touch);
        EXPECT_EQ(igm->bullet + 1, DataManager::I(run.w)->ArmoryDB[0].bullet[0]) << "one shot fired";
    }
    {  // practice: no factor, the fixed sway of 100
        SceneRun run(7, "Practice");
        run.runner.Step();
        UserData::I(run.w)->controlSpeed(5);  // not read here
        auto* tai = run.w.FindObjectOfType<InGameManager_Tai>(true);
        ASSERT_NE(tai, nullptr);
        const Played got = run.Play(touch, *tai, *tai->t_Cam);
        Check("practice", got, {1, 100, kFrame}, touch);
    }
    {  // the tutorial, sensitivity 3: (3 + 2) / 3, the same factor as play at 1; time at a fifth
        SceneRun run(7, "Main");
        run.runner.Step();
        UserData::I(run.w)->controlSpeed(3);
        run.Tap("Btn_Tutorial");
        auto* tut = run.w.FindObjectOfType<TouchTutorial>(true);
        ASSERT_NE(tut, nullptr);
        run.Steps(30);  // the monsters come in
        const Played got = run.Play(touch, *tut, *tut->t_Cam);
        Check("tutorial", got, {5.0f / 3, WeaponSway(run.w), kFrame * 0.2f}, touch);
        EXPECT_EQ(got.segmentTargets.size(), 1u) << "the slowed sway stays in its first segment";
    }
}

// The autoplay aims with the controller's own mapping: a drag of PixelsPerDegree pixels turns the
// zoomed view by one degree at every sensitivity, in play and in the tutorial.
TEST_F(ScopeGestureTest, TheAutoplaysPixelsPerDegreeIsTheInverseOfTheZoomedTurn) {
    for (const ScopeRules* rules : {&kInGameScope, &kTutorialScope, &kPracticeScope}) {
        const ScopeGesture g(*rules);
        for (float cs : {0.0f, 3.0f, 5.0f}) {
            const float px = g.PixelsPerDegree(kDpi, cs);
            const Vec3 turn = ScopeGesture::TurnOf(Vec2(0, 0), Vec2(px, -px), kDpi, rules->SensitivityFactor(cs));
            EXPECT_NEAR(turn.x, 1, 1e-5) << cs;
            EXPECT_NEAR(turn.y, 1, 1e-5) << cs;
            EXPECT_NEAR(g.DegreesPerPixel(kDpi, cs) * px, 1, 1e-6);
        }
    }
    // The factors of the design: play (s + 4) / 3, the tutorial (s + 2) / 3, practice none.
    EXPECT_FLOAT_EQ(kInGameScope.SensitivityFactor(3), 7.0f / 3);
    EXPECT_FLOAT_EQ(kTutorialScope.SensitivityFactor(3), 5.0f / 3);
    EXPECT_FLOAT_EQ(kPracticeScope.SensitivityFactor(3), 1);
}

// The sway as a value: segments of half a second whose drift eases in along a quarter sine to at
// most sin(pi / 4) and is never undone; a small speed drifts by the target itself.
TEST_F(ScopeGestureTest, TheSwayDriftsByItsTargetInHalfSecondSegments) {
    struct Case {
        float speed;
        float dt;
    } cases[] = {{100, kFrame}, {0.3f, kFrame}, {100, kFrame * 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ScopeSway s;
        s.Begin(c.speed);
        Random random(42), copy(42);
        Vec3 euler(0, 0, 0);
        int frames = 0, redraws = 0;
        float t = 0;
        Vec3 v(0, 0, 0), atEnd(0, 0, 0);
        while (frames * c.dt < 1.2f) {
            if (frames == 0 || t >= 0.5f) {
                atEnd = euler;
                const float yaw = copy.Range(-c.speed, c.speed);
                v = Vec3(copy.Range(-c.speed, c.speed), yaw, 0);
                t = 0;
                ++redraws;
            }
            euler = s.Step(random).Applied(euler);
            EXPECT_TRUE(s.v == v) << "frame " << frames;
            const float limit = std::sin(std::min(1.0f, t) * kPi / 2);
            const Vec3 moved = euler - atEnd;
            EXPECT_NEAR(glm::length(moved), std::min(limit, glm::length(v)), 1e-4) << "frame " << frames;
            s.Advance(c.dt);
            t += c.dt;
            ++frames;
        }
        EXPECT_EQ(redraws, 3) << "1.2 s of sway: segments from 0, 0.5 and 1 s";
    }
}

}  // namespace
}  // namespace hf::testing
