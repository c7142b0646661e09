// The tutorial on the real scene, opened by the lobby's Btn_Tutorial and played by hand: its opening
// view, the slowed time while a finger is down, kills by any hit, the dots and the completion panel,
// its gentler sensitivity, and leaving it (the offer used up, the time scale whole again).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/StateDump.h"
#include "engine/physics/Collider.h"
#include "game/ads/AdControll.h"
#include "game/ingame/Target.h"
#include "game/ingame/TouchTutorial.h"
#include "game/ui/UIGamePanel.h"
#include "IngameFixture.h"

namespace hf::testing {
namespace {

// Plays the tutorial through the real scene: it is opened from the lobby button, fed with pointer
// events, and judged by what is shown, the time scale and the stored offer. Open must run before
// the helpers that use tut, since it finds the TouchTutorial and waits for the practice monsters.
// A shot follows the path press, one frame to zoom, aim, release; the aim is written straight to
// the camera, so hits do not depend on drag lengths. Pressing slows the whole world's clock and a
// zoomed release restores it, so a touch that ends otherwise leaves the slowed time for whatever
// comes next.
class Tutorial : public IngameScene {
public:
    bool StartsInPlay() const override { return false; }
    // A failed ASSERT leaves only this helper, not the test that called it. The 0.4 s wait exceeds
    // the 0.35 s after which the opening test finds the monsters shown.
    void Open() {
        Tap("Btn_Tutorial");
        tut = w.FindObjectOfType<TouchTutorial>(true);
        ASSERT_NE(tut, nullptr);
        StepSeconds(0.4f);  // the monsters come in
    }
    Transform& Cam() const { return *tut->t_Cam; }
    // Turns the tutorial's camera so its view's centre lies on p.
    void AimAt(const Vec3& p) {
        // Needs p to differ from the camera's position, as a zero vector has no direction to
        // normalize.
        const Vec3 d = glm::normalize(p - Cam().Position());
        const float toDeg = 180.0f / kPi;
        // Positive pitch looks down, hence the minus sign. From (0, 10, -20) to the origin, d.y is
        // -0.447, which gives a pitch of about 26.6 degrees and a yaw of 0.
        Cam().SetEulerAngles(Vec3(-std::asin(d.y) * toDeg, std::atan2(d.x, d.z) * toDeg, 0));
    }
    // A Target of the named practice monster, critical or not.
    Target* TargetOf(const std::string& monster, bool critical) const {
        // A killed monster is no longer found, and the answer is then null, so callers check the
        // result before using it.
        GameObject* m = Obj("TutorialStage/TutoMonsters/" + monster);
        if (!m) return nullptr;
        for (Target* t : m->GetComponentsInChildren<Target>())
            if (t->b_Critical == critical) return t;
        return nullptr;
    }
    // A zoomed shot at the centre of the given Target's collider.
    void ShootAt(Target& t) {
        Press();
        runner.Step();  // zoomed
        // The aim is set after the zoom frame and right before the release, so no earlier step can
        // move it off the target.
        AimAt(t.transform().Position());
        // A release fires only from the zoom; setting the flag keeps the shot from depending on
        // how quickly the zoom came.
        tut->b_zoom = true;
        Release();
    }
    // Shoots the body, since any hit kills here. The 0.3 s wait ends with b_fire false again, so
    // the next press starts from a finished shot.
    void Kill(const std::string& monster) {
        Target* t = TargetOf(monster, false);
        ASSERT_NE(t, nullptr) << monster;
        ShootAt(*t);
        StepSeconds(0.3f);  // the zoom-out
    }
    float TimeScale() const { return w.time().timeScale; }

    TouchTutorial* tut = nullptr;
};

TEST_F(Tutorial, OpensWideFromAboveWithTheBannerHiddenAndTheMonstersAfterAMoment) {
    Tap("Btn_Tutorial");
    tut = w.FindObjectOfType<TouchTutorial>(true);
    ASSERT_NE(tut, nullptr);
    EXPECT_EQ(DumpState(w)["window"], "tutorial");
    EXPECT_FLOAT_EQ(tut->mCam->fieldOfView, 90);
    const Vec3 p = Cam().Position();
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, 10, 1e-4);
    EXPECT_NEAR(p.z, -20, 1e-4);
    EXPECT_FALSE(AdControll::I(w)->b_BannerShow);
    EXPECT_FALSE(Shown("TutorialStage/TutoMonsters")) << "not yet";
    EXPECT_FALSE(Shown("MainUI")) << "the lobby makes way";
    EXPECT_TRUE(Shown("TutorialWin/TutorialUI/Press"));
    EXPECT_TRUE(Clickable("Btn_TutorialClose"));
    StepSeconds(0.35f);
    EXPECT_TRUE(Shown("TutorialStage/TutoMonsters"));
    for (const char* m : {"Practice1", "Practice2", "Practice3"}) {
        SCOPED_TRACE(m);
        // Each monster's Target colliders lie exactly five levels below its root.
        GameObject* root = Obj(std::string("TutorialStage/TutoMonsters/") + m);
        ASSERT_NE(root, nullptr);
        auto targets = root->GetComponentsInChildren<Target>();
        ASSERT_FALSE(targets.empty());
        for (Target* t : targets) {
            // Climbs exactly five parents. A collider nested one level deeper or shallower in the
            // scene would end on some other transform than the root, and this check would catch
            // it.
            Transform* up = &t->transform();
            for (int i = 0; i < 5; ++i) up = up->Parent();
            EXPECT_EQ(up, &root->transform());
        }
    }
}

// The clock slows on the press itself, a frame before the zoom is in. After the shot the view
// settles at 60 degrees, not at the opening 90.
TEST_F(Tutorial, HoldingSlowsTimeAndAZoomedReleaseRestoresItAndFires) {
    Open();
    Press();
    EXPECT_FLOAT_EQ(TimeScale(), 0.2f);
    EXPECT_FALSE(Shown("TutorialWin/TutorialUI"));
    runner.Step();
    EXPECT_TRUE(tut->b_zoom);
    EXPECT_FLOAT_EQ(tut->mCam->fieldOfView, 30);
    EXPECT_TRUE(Shown("TutorialWin/Scope"));
    Release();
    EXPECT_FLOAT_EQ(TimeScale(), 1);
    EXPECT_TRUE(tut->b_fire);
    EXPECT_EQ(tut->bullet, 1);
    EXPECT_TRUE(Shown("TutorialWin/TutorialUI"));
    StepSeconds(0.3f);
    EXPECT_FLOAT_EQ(tut->mCam->fieldOfView, 60);
    EXPECT_FALSE(tut->b_fire);
}

TEST_F(Tutorial, AReleaseBeforeTheZoomLeavesTimeSlowedUntilTheNextZoomedRelease) {
    Open();
    // Both events are handled in a single frame, so the finger is up again before the zoom has
    // come and the release does not count as a shot. The slow time and the hidden hints stay until
    // a later touch reaches the zoom.
    Queue(InputEvent::Type::PointerDown, 960, 540);
    Queue(InputEvent::Type::PointerUp, 960, 540);
    runner.Step();
    EXPECT_FALSE(tut->b_touch);
    EXPECT_FLOAT_EQ(TimeScale(), 0.2f);
    EXPECT_FALSE(Shown("TutorialWin/TutorialUI"));
    Press();
    runner.Step();
    Release();
    EXPECT_FLOAT_EQ(TimeScale(), 1);
}

struct HitCase {
    const char* name;
    bool critical;
    int damage;  // with a base of exactly 10 and a weak-spot multiplier of 2.5
};
// Runs the same hit once on the body and once on the weak spot, with the expected number from
// HitCase: 10, and 10 x 2.5 = 25.
class TutorialHit : public Tutorial, public ::testing::WithParamInterface<HitCase> {};

TEST_P(TutorialHit, AnyHitKillsItsMonsterAndShowsItsDamage) {
    ArmoryData& arm = dm->ArmoryDB[static_cast<size_t>(ud->selArm)];
    // Equal limits take the chance out of the draw. Only the first level is changed, which relies
    // on the weapon's parts being at level 0.
    arm.damageMin[0] = arm.damageMax[0] = 10;
    arm.critical[0] = 2.5f;
    Open();
    Target* t = TargetOf("Practice2", GetParam().critical);
    ASSERT_NE(t, nullptr);
    const int before = ud->total_score;
    ShootAt(*t);
    // A destroyed monster leaves the scene at the end of a frame, so one has to pass before
    // looking for it.
    Steps(1);
    EXPECT_EQ(Obj("TutorialStage/TutoMonsters/Practice2"), nullptr) << "destroyed";
    EXPECT_EQ(tut->tuto_monsterCount, 2);
    const char* number = GetParam().critical ? "TutorialWin/DamageCri" : "TutorialWin/DamageNor";
    EXPECT_TRUE(Shown(number));
    const Text* count = Obj(std::string(number) + "/Count")->GetComponent<Text>();
    EXPECT_EQ(count->text, std::to_string(GetParam().damage)) << "the weak spot multiplies as in play";
    EXPECT_EQ(ud->total_score - before, GetParam().damage);
    EXPECT_EQ(ud->best_score(), 0) << "the lesson's damage is no record";
    EXPECT_FALSE(Shown("TutorialWin/Miss"));
}
// The last argument names the cases after HitCase::name, so those names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BodyAndCritical, TutorialHit,
                         ::testing::Values(HitCase{"Body", false, 10}, HitCase{"Critical", true, 25}),
                         [](const auto& i) { return std::string(i.param.name); });

// The lesson's damage adds to the run's score as play does: held at the top, not wrapped round.
TEST_F(Tutorial, AHitAtTheTopOfTheScoreHoldsThere) {
    Open();
    Target* t = TargetOf("Practice2", false);
    ASSERT_NE(t, nullptr);
    // One below the largest int, so any damage above 1 would overflow in a plain addition. The
    // score must stop at the maximum instead.
    ud->total_score = std::numeric_limits<int>::max() - 1;
    ShootAt(*t);
    EXPECT_EQ(ud->total_score, std::numeric_limits<int>::max());
}

TEST_F(Tutorial, AMissShowsTheMissSignAndKillsNothing) {
    Open();
    Press();
    runner.Step();
    // Turned after the zoom frame, so the release is a real shot that misses and not a touch
    // ending too early.
    Cam().SetEulerAngles(Vec3(60, 40, 0));  // the ground, far from every monster
    Release();
    EXPECT_TRUE(Shown("TutorialWin/Miss"));
    EXPECT_EQ(tut->tuto_monsterCount, 3);
    EXPECT_EQ(ud->total_score, 0);
}

// The first two dots light with their kills. The third kill opens the panel, hides the hint and
// the monsters, and switches the tutorial component off, so the touch that follows can neither
// start a shot nor slow the clock.
TEST_F(Tutorial, ThreeKillsLightTheDotsThenShowTheCompletionPanel) {
    Open();
    const char* dots[] = {"TutorialWin/TutorialUI/Dots/Dot0/On", "TutorialWin/TutorialUI/Dots/Dot1/On",
                          "TutorialWin/TutorialUI/Dots/Dot2/On"};
    for (const char* d : dots) EXPECT_FALSE(Shown(d));
    Kill("Practice1");
    EXPECT_TRUE(Shown(dots[0]));
    EXPECT_FALSE(Shown(dots[1]));
    Kill("Practice2");
    EXPECT_TRUE(Shown(dots[1]));
    EXPECT_FALSE(Shown("TutorialWin/Complete"));
    Kill("Practice3");
    EXPECT_TRUE(Shown("TutorialWin/Complete"));
    EXPECT_FALSE(Shown("TutorialWin/TutorialUI/Press"));
    EXPECT_FALSE(Shown("TutorialStage/TutoMonsters"));
    EXPECT_TRUE(Shown(dots[2])) << "the completion lights the third dot";
    EXPECT_FALSE(Shown("TutorialWin/DamageNor")) << "no number of the last shot over the panel";
    EXPECT_FALSE(Shown("TutorialWin/DamageCri"));
    EXPECT_FALSE(Shown("GunStand/MainGun")) << "the lobby gun does not lie on the practice ground";
    EXPECT_FALSE(tut->enabled());
    EXPECT_FLOAT_EQ(TimeScale(), 1);
    Press();
    EXPECT_FALSE(tut->b_touch) << "no more input";
    EXPECT_FLOAT_EQ(TimeScale(), 1);
    Release();
    EXPECT_TRUE(Clickable("Btn_TutorialClose"));
    Tap("Btn_TutorialClose");
    EXPECT_EQ(DumpState(w)["window"], "lobby");
    EXPECT_TRUE(Shown("GunStand/MainGun")) << "back with the lobby";
}

TEST_F(Tutorial, ZoomedDragsTurnByFiveThirdsAtTheDefaultSensitivity) {
    StillAim();
    Open();
    // The factor of five thirds belongs to sensitivity 3, so a changed default should stop the
    // test here and not look like a wrong angle below.
    ASSERT_EQ(ud->controlSpeed(), 3);
    Press(960, 540);
    runner.Step();
    ASSERT_TRUE(tut->b_zoom);
    const float yaw = Cam().EulerAngles().y;
    Move(1060, 540);
    const float dpi = w.input().Dpi();
    // At 400 dpi, for example, 100 pixels give 100 x 400 / 10000 = 4 degrees, times 5/3 about
    // 6.67. DeltaAngle keeps the comparison right when the yaw passes 360.
    EXPECT_NEAR(DeltaAngle(yaw, Cam().EulerAngles().y), 100 * dpi / 10000 * 5.0f / 3.0f, 1e-3);
    Release(1060, 540);
}

TEST_F(Tutorial, LeavingMidTouchStoresZeroAndRestoresTheTimeScale) {
    Open();
    // Press and release within one frame leave the clock at 0.2, the state in which leaving
    // matters most.
    Queue(InputEvent::Type::PointerDown, 960, 540);
    Queue(InputEvent::Type::PointerUp, 960, 540);
    runner.Step();
    ASSERT_FLOAT_EQ(TimeScale(), 0.2f);
    UIGamePanel::instance(w)->TutorialExit();
    EXPECT_FLOAT_EQ(TimeScale(), 1) << "the lobby and every run after it at full speed";
    // The fallback is 1, so a key that was never written cannot pass for the expected 0.
    EXPECT_EQ(w.prefs().GetInt("tutoChk", 1), 0);
    EXPECT_EQ(DumpState(w)["window"], "lobby");
    EXPECT_FALSE(Clickable("Btn_Tutorial"));
}

TEST_F(Tutorial, TheCloseButtonAndTheBackKeyLeaveTheLessonAndItsGround) {
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "back key" : "close button");
        // Offers the tutorial twice more before each pass: the stored number and the panel's count
        // are both set to 2, and TutorialChk then applies them to the lobby button. Leaving uses
        // one up, which is why 1 is expected at the end and the second pass has to set 2 again.
        w.prefs().SetInt("tutoChk", 2);
        UIGamePanel::instance(w)->tutoCount = 2;
        UIGamePanel::instance(w)->TutorialChk();
        Tap("Btn_Tutorial");
        EXPECT_TRUE(Shown("TutorialStage/TutorialCam"));
        // The namespace is needed because the fixture's own Key function hides the enum of the
        // same name.
        if (back) Key(hf::Key::Escape);
        else Tap("Btn_TutorialClose");
        Steps(1);
        EXPECT_EQ(DumpState(w)["window"], "lobby");
        EXPECT_FALSE(Shown("TutorialStage/TutorialCam")) << "the lobby's camera is the one that draws";
        EXPECT_TRUE(Shown("MainUI"));
        EXPECT_EQ(w.prefs().GetInt("tutoChk", 1), 1);
    }
}

}  // namespace
}  // namespace hf::testing
