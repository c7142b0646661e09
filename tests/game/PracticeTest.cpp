// The practice screen (scenes/Practice.json) with its practice controller, played by hand: shots
// without end, the zoom's fixed fields of view, the log lines of a shot, no sensitivity factor.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app/Boot.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/SceneDriver.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "game/GameTypes.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager_Tai.h"
#include "game/sound/SoundManager.h"

namespace hf::testing {
namespace {

class Practice : public ::testing::Test {
public:
    // Boots the scene without services and steps once before looking for the controller. The fatal
    // assertions end a test here instead of letting it follow a null controller. The dpi of 400 is
    // part of the turn that the drag test expects.
    void SetUp() override {
        log::SetEcho(false);
        BootOptions boot;
        boot.dpi = 400;
        boot.services = false;
        boot.scene = "Practice";
        ASSERT_EQ(Boot(w, boot, std::cerr), boot_status::kOk);
        runner.Step();
        tai = w.FindObjectOfType<InGameManager_Tai>(true);
        ASSERT_NE(tai, nullptr);
    }
    void Queue(InputEvent::Type type, float x, float y) { drive.Queue(InputEvent::Pointer(type, Vec2(x, y))); }
    void Press(float x = 960, float y = 540) { drive.Press(Vec2(x, y)); }
    void Move(float x, float y) { drive.Move(Vec2(x, y)); }
    void Release(float x = 960, float y = 540) { drive.Release(Vec2(x, y)); }
    void Steps(int n) { drive.Steps(n); }
    Camera& Cam() const { return *tai->mCam; }
    Transform& CamT() const { return *tai->t_Cam; }
    GameObject& Bump() const { return *tai->g_eff_bump; }
    // IngameWin has to be in the scene. An IngameUI that is not found counts as hidden, so only
    // the checks for a shown HUD would notice its loss.
    bool HudShown() const {
        Transform* hud = w.Find("IngameWin")->transform().Find("IngameUI");
        return hud && hud->gameObject().activeInHierarchy();
    }

    // Declared first because the runner and the driver are built on it.
    World w{11};
    HeadlessRunner runner{w};
    SceneDriver drive{w, runner};
    InGameManager_Tai* tai = nullptr;
};

// Each round is a whole shot: press, zoom, aim, release, then enough steps for the fire state to
// end before the next press.
TEST_F(Practice, ShotsNeverRunOutAndEachShowsWhereItLands) {
    LogCapture logs;
    for (int shot = 0; shot < 12; ++shot) {
        SCOPED_TRACE(shot);
        CamT().SetEulerAngles(Vec3(0, 0, 0));  // the monster ahead
        Press();
        EXPECT_FALSE(HudShown());
        runner.Step();
        ASSERT_TRUE(tai->b_zoom);
        tai->b_zoom = false;  // the sway stops: the shot goes where it was aimed
        CamT().SetEulerAngles(Vec3(3, 0, 0));
        tai->b_zoom = true;
        // Hidden before the release, so finding it active afterwards proves that this shot placed
        // it and not the one before.
        Bump().SetActive(false);
        Release();
        EXPECT_TRUE(tai->b_fire);
        EXPECT_TRUE(Bump().activeSelf());
        EXPECT_GT(Bump().transform().Position().z, 5) << "on the far monster or the ground";
        EXPECT_TRUE(HudShown());
        Steps(15);
        EXPECT_FALSE(tai->b_fire);
    }
    EXPECT_EQ(logs.Count("fire on"), 12u);
    EXPECT_EQ(logs.Count("fire off"), 12u);
}

TEST_F(Practice, TheZoomGoesToThirtyAndBackToSixtyWhateverTheViewWas) {
    // Neither of the two fixed views, so a zoom-out that restored the earlier view would end at 75
    // and fail.
    Cam().fieldOfView = 75;
    Press();
    runner.Step();
    EXPECT_FLOAT_EQ(Cam().fieldOfView, 30);
    EXPECT_TRUE(tai->g_Aim->activeSelf());
    Release();
    EXPECT_FLOAT_EQ(Cam().fieldOfView, 30) << "the zoom-out waits 0.2 s";
    // Enough steps to get past the wait; only then are the view and the aim back.
    Steps(13);
    EXPECT_FLOAT_EQ(Cam().fieldOfView, 60);
    EXPECT_FALSE(tai->g_Aim->activeSelf());
}

// The ray meets nothing, so the bump stays hidden, yet the shot still runs from "fire on" to "fire
// off" like any other.
TEST_F(Practice, AShotIntoTheSkyOnlyLogsAndAReleaseWithoutZoomDoesNothing) {
    LogCapture logs;
    Press();
    runner.Step();
    tai->b_zoom = false;
    CamT().SetEulerAngles(Vec3(-60, 0, 0));  // up into the sky
    tai->b_zoom = true;
    Bump().SetActive(false);
    Release();
    EXPECT_FALSE(Bump().activeSelf()) << "nothing met";
    EXPECT_EQ(logs.Count("fire on"), 1u);
    Steps(15);
    EXPECT_EQ(logs.Count("fire off"), 1u);

    // A press and release in one frame never zooms.
    Queue(InputEvent::Type::PointerDown, 960, 540);
    // Both events are queued before the step, so they arrive in the same frame. The second step
    // gives a late zoom or shot the chance to appear.
    Queue(InputEvent::Type::PointerUp, 960, 540);
    runner.Step();
    runner.Step();
    EXPECT_FALSE(tai->b_fire);
    // Still the one line of the shot above, as the capture covers the whole test.
    EXPECT_EQ(logs.Count("fire on"), 1u);
}

TEST_F(Practice, DragsTurnTheViewWithoutTheSensitivityFactor) {
    // The two ends of the setting's range. A factor taken from it would give two different angles,
    // but both rounds expect the same one.
    for (int speed : {0, 5}) {
        SCOPED_TRACE(speed);
        UserData::I(w)->controlSpeed(static_cast<float>(speed));
        CamT().SetEulerAngles(Vec3(0, 0, 0));
        Press(960, 540);
        // The first held frame zooms in and drags; the sway has not moved yet.
        Move(1060, 540);
        ASSERT_TRUE(tai->b_zoom);
        // 100 pixels at 400 dpi: 100 * 400 / 10000 = 4 degrees.
        EXPECT_NEAR(CamT().EulerAngles().y, 100 * 400 / 10000.0f, 1e-3);
        Release(1060, 540);
        // Lets the shot finish, so the next round can press and zoom again.
        Steps(15);
    }
}

}  // namespace
}  // namespace hf::testing
