// The aim, zoom and fire loop on the real scene: a press, a hold that zooms, drags with and without
// the zoom, a release that fires, and what blocks the loop (the pause button, a shot in progress,
// a disabled screen).
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "IngameFixture.h"

namespace hf::testing {
namespace {

using Loop = IngameScene;

TEST_F(Loop, HeldStillZoomsOnTheSecondFrameAndAReleaseFiresOneShot) {
    WaitForInput();
    const int bullets = igm->bullet;
    const float hp = igm->hp;
    SoundManager* sound = SoundManager::soundManager(w);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(Gun(), nullptr);
    ASSERT_TRUE(Gun()->activeSelf());

    Press();
    EXPECT_TRUE(igm->b_touch);
    EXPECT_FALSE(igm->b_zoom) << "the press frame only starts the touch";
    EXPECT_FALSE(Hud()->activeSelf()) << "the HUD hides at the press";

    runner.Step();
    EXPECT_TRUE(igm->b_zoom);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 30);
    EXPECT_TRUE(Scope()->activeSelf());
    EXPECT_FALSE(Gun()->activeSelf()) << "the in-game gun hides behind the scope";
    EXPECT_GT(sound->IngameAimSource->voiceCount(), 0u) << "the aim sound plays";
    EXPECT_FALSE(igm->t_Cam->GetComponent<Animator>()->enabled()) << "aiming owns the camera now";

    Steps(20);
    EXPECT_TRUE(igm->b_zoom) << "holding stays zoomed";
    const int score = ud->total_score;
    Release();
    EXPECT_TRUE(igm->b_fire);
    EXPECT_FALSE(igm->b_zoom);
    EXPECT_EQ(igm->bullet, bullets - 1);
    EXPECT_FALSE(igm->g_bullet[static_cast<size_t>(bullets - 1)]->activeSelf()) << "the spent bullet's icon";
    EXPECT_LT(igm->hp, hp) << "the shot at the middle of the view meets the monster";
    EXPECT_GT(ud->total_score, score);
    EXPECT_TRUE(Hud()->activeSelf());
    EXPECT_TRUE(Gun()->activeSelf());
    EXPECT_EQ(Scope()->GetComponent<Animator>()->CurrentState(), "aim");

    // 0.2 s later: wide again, without the overlay, and the loop takes touches again.
    int frames = 0;
    while (igm->b_fire && frames < 60) {
        EXPECT_FLOAT_EQ(MainCam().fieldOfView, 30);
        runner.Step();
        ++frames;
    }
    EXPECT_NEAR(frames * kFrame, 0.2f, 1.5f * kFrame);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    EXPECT_FALSE(Scope()->activeSelf());
    EXPECT_EQ(igm->bullet, bullets - 1) << "one release, one bullet";
}

struct DragCase {
    float controlSpeed;
    bool zoomed;
    float dx, dy;          // pixels the finger moves in one frame
    float pitch, yaw;      // expected change in degrees (positive pitch looks down)
};

class Drag : public IngameScene, public ::testing::WithParamInterface<DragCase> {};

// 400 dpi: 30 px are 1.2 degrees before the factor (controlSpeed + 4) / 3.
TEST_P(Drag, TurnsTheCameraByTheSensitivityFactor) {
    const DragCase& c = GetParam();
    StillAim();
    ud->controlSpeed(c.controlSpeed);
    if (!c.zoomed) igm->touchTimeStandard = 10;  // a designer value that leaves time to drag before the zoom
    WaitForInput();

    Press(900, 500);
    runner.Step();  // zoom (or not), with the finger still
    ASSERT_EQ(igm->b_zoom, c.zoomed);
    const Vec3 before = igm->t_Cam->EulerAngles();
    Move(900 + c.dx, 500 + c.dy);
    const Vec3 after = igm->t_Cam->EulerAngles();
    EXPECT_NEAR(DeltaAngle(before.x, after.x), c.pitch, 1e-3f);
    EXPECT_NEAR(DeltaAngle(before.y, after.y), c.yaw, 1e-3f);
    EXPECT_EQ(igm->b_zoom, c.zoomed) << "a drag never changes the zoom";
}

INSTANTIATE_TEST_SUITE_P(
    Sensitivity, Drag,
    ::testing::Values(DragCase{0, true, 0, 30, -1.6f, 0}, DragCase{3, true, 0, 30, -2.8f, 0},
                      DragCase{5, true, 0, 30, -3.6f, 0}, DragCase{3, true, 30, 0, 0, 2.8f},
                      DragCase{3, true, -30, -30, 2.8f, -2.8f}, DragCase{0, false, 0, 30, -1.2f, 0},
                      DragCase{3, false, 0, 30, -1.2f, 0}, DragCase{5, false, 30, 0, 0, 1.2f}),
    // Speed3ZoomedUp: the sensitivity, zoomed or not, and which way the finger goes.
    [](const ::testing::TestParamInfo<DragCase>& i) {
        const DragCase& c = i.param;
        std::string name = "Speed" + std::to_string(static_cast<int>(c.controlSpeed)) + (c.zoomed ? "Zoomed" : "Wide");
        if (c.dx != 0) name += c.dx > 0 ? "Right" : "Left";
        if (c.dy != 0) name += c.dy > 0 ? "Up" : "Down";
        return name;
    });

// A replay's "move 3.4e38 540" while zoomed: the camera turns to where the screen's edge would
// take it and stays a number, so later shots still land.
TEST_F(Loop, APointerFarOffTheScreenLeavesTheAnglesNumbers) {
    StillAim();
    WaitForInput();
    Press(960, 540);
    runner.Step();
    ASSERT_TRUE(igm->b_zoom);
    for (float x : {3.4e38f, 1e32f, -3.4e38f}) {
        Move(x, 540);
        const Vec3 e = igm->t_Cam->EulerAngles();
        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << x;
        EXPECT_LT(std::fabs(DeltaAngle(0, e.y)), 180.0f) << x;
    }
    Release(960, 540);
    const Vec3 e = igm->t_Cam->EulerAngles();
    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
}

TEST_F(Loop, ADragBeforeTheZoomNeverZoomsAndItsReleaseFiresNothing) {
    igm->touchTimeStandard = 0.1f;
    WaitForInput();
    const int bullets = igm->bullet;
    Press();
    Move(960, 560);
    EXPECT_TRUE(igm->b_zoomOff);
    Steps(60);  // held far past the hold time
    EXPECT_FALSE(igm->b_zoom);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    Release(960, 560);
    EXPECT_FALSE(igm->b_fire);
    EXPECT_EQ(igm->bullet, bullets);
    EXPECT_FALSE(Hud()->activeSelf()) << "hidden at the press until a fired shot shows it";
}

// A fast click or a touchpad tap: down and up within one frame. The release ends the touch as it
// would a frame later (no zoom yet, so no shot), and the next press starts a touch of its own.
TEST_F(Loop, APressAndReleaseInOneFrameEndTheTouch) {
    StillAim();
    WaitForInput();
    const int bullets = igm->bullet;
    Queue(InputEvent::Type::PointerDown, 400, 300);
    Queue(InputEvent::Type::PointerUp, 400, 300);
    runner.Step();
    EXPECT_FALSE(igm->b_touch);
    EXPECT_FALSE(igm->b_zoom);
    EXPECT_FALSE(igm->b_fire);
    EXPECT_EQ(igm->bullet, bullets);
    EXPECT_FALSE(Hud()->activeSelf()) << "as after any release without the zoom";
    Steps(5);
    EXPECT_FALSE(igm->b_zoom) << "no touch is held";

    const Vec3 before = igm->t_Cam->EulerAngles();
    Press(1400, 800);
    EXPECT_TRUE(igm->b_touch);
    EXPECT_FALSE(igm->b_zoom) << "a new touch, not a held one";
    EXPECT_EQ(igm->t_Cam->EulerAngles(), before) << "no drag from where the tap was";
    runner.Step();
    EXPECT_TRUE(igm->b_zoom);
    igm->hp = 1e6f;
    Release(1400, 800);
    EXPECT_TRUE(igm->b_fire);
    EXPECT_EQ(igm->bullet, bullets - 1);
    EXPECT_TRUE(Hud()->activeSelf());
}

// A designer reference left empty skips what needed it and says so once, not at every shot.
TEST_F(Loop, AMissingDesignerReferenceIsLoggedOnceWithThePath) {
    WaitForInput();
    igm->text_HPCount.Reset();
    igm->hp = 1e6f;
    const int bullets = igm->bullet;
    LogCapture cap;
    for (int shot = 0; shot < 2; ++shot) {
        Shoot();
        Steps(20);
    }
    EXPECT_EQ(igm->bullet, bullets - 2) << "both shots went on without the text";
    EXPECT_EQ(cap.Count("InGameManager " + igm->gameObject().Path() + ": text_HPCount is not set"), 1u);
}

TEST_F(Loop, OnePixelOfJitterStillZooms) {
    WaitForInput();
    Press(960, 540);
    Move(961, 540);  // 0.0025 inch at 400 dpi: past disStandard, but the zoom test runs first
    EXPECT_TRUE(igm->b_zoom);
}

TEST_F(Loop, APressWhileAShotIsInProgressIsLost) {
    WaitForInput();
    igm->hp = 1e6f;
    Shoot();
    ASSERT_TRUE(igm->b_fire);
    Press();
    EXPECT_FALSE(igm->b_touch);
    Steps(20);
    EXPECT_FALSE(igm->b_touch) << "the press was not kept for later";
    Release();
    EXPECT_FALSE(igm->b_fire);
}

TEST_F(Loop, APressOnThePauseButtonBlocksTheLoop) {
    WaitForInput();
    // The pause button sits in the top right corner: 104 px, 36 px from the right, 30 from the top.
    Press(1920 - 36 - 52, 1080 - 30 - 52);
    EXPECT_TRUE(igm->onUI);
    EXPECT_FALSE(igm->b_touch) << "the press never reaches the aim";
    Release(1920 - 36 - 52, 1080 - 30 - 52);
    EXPECT_TRUE(Shown("PauseWin")) << "the click opens the pause window";
    Press();
    runner.Step();
    EXPECT_FALSE(igm->b_touch);
    EXPECT_FALSE(igm->b_zoom);
    Release();
    Tap("Btn_Resume");  // the window closes and the block is lifted
    EXPECT_FALSE(igm->onUI);
    Press();
    EXPECT_TRUE(igm->b_touch);
}

// A touch the system takes back (the notification shade pulled over the game, a call, a palm) is
// not a lift: zoomed or not, no bullet is spent and nothing is hit; the scope zooms out and the
// next touch plays as any other. Also for a touch that went down in the cancel's own frame.
TEST_F(Loop, ACancelledTouchFiresNothingAndZoomsOut) {
    struct Case {
        const char* what;
        int heldFrames;  // frames between the press and the cancel (-1: both in one frame)
    };
    const Case cases[] = {{"zoomed", 20}, {"before the zoom", 0}, {"in the press's frame", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaitForInput();
        const int bullets = igm->bullet;
        const float hp = igm->hp;
        if (c.heldFrames < 0) {
            Queue(InputEvent::Type::PointerDown, 960, 540);
            drive.Queue(InputEvent::Cancel(0));
            runner.Step();
        } else {
            Press();
            Steps(c.heldFrames);
            if (c.heldFrames > 0) ASSERT_TRUE(igm->b_zoom);
            drive.Queue(InputEvent::Cancel(0));
            runner.Step();
        }
        EXPECT_FALSE(igm->b_touch);
        EXPECT_FALSE(igm->b_zoom);
        EXPECT_FALSE(igm->b_fire);
        EXPECT_EQ(igm->bullet, bullets);
        EXPECT_FLOAT_EQ(igm->hp, hp);
        EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
        EXPECT_FALSE(Scope()->activeSelf());
        EXPECT_TRUE(Hud()->activeSelf());
        EXPECT_TRUE(Gun()->activeSelf());
        Steps(30);
        EXPECT_EQ(igm->bullet, bullets) << "nothing fires later either";
        Shoot();
        EXPECT_EQ(igm->bullet, bullets - 1) << "the next touch plays";
        Steps(30);
        igm->bullet = bullets;
    }
}

// The shade pulled down over the pause button: its press opened nothing, so play goes on.
TEST_F(Loop, ACancelledPressOnThePauseButtonLeavesPlayGoingOn) {
    WaitForInput();
    Press(1920 - 36 - 52, 1080 - 30 - 52);
    ASSERT_TRUE(igm->onUI);
    drive.Queue(InputEvent::Cancel(0));
    runner.Step();
    EXPECT_FALSE(Shown("PauseWin"));
    EXPECT_FALSE(igm->onUI);
    Press();
    EXPECT_TRUE(igm->b_touch);
}

// The app going to the background in a run opens the pause window, as the pause button does. The
// system cancels the touch as it takes the screen (a call comes in mid-aim).
TEST_F(Loop, GoingToTheBackgroundPausesTheRun) {
    WaitForInput();
    const int bullets = igm->bullet;
    Press();
    runner.Step();
    ASSERT_TRUE(igm->b_zoom);
    drive.Queue(InputEvent::Cancel(0));
    drive.Queue(InputEvent::Pause(true));
    runner.Step();
    EXPECT_TRUE(Shown("PauseWin"));
    EXPECT_EQ(Window(), "pause");
    drive.Queue(InputEvent::Pause(false));
    Steps(10);
    EXPECT_EQ(Window(), "pause") << "coming back finds the run paused";
    Tap("Btn_Resume");
    EXPECT_EQ(Window(), "ingame");
    EXPECT_EQ(igm->bullet, bullets);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    Steps(2);
    Shoot();
    EXPECT_EQ(igm->bullet, bullets - 1) << "play goes on";
}


TEST_F(Loop, DisablingMidTouchForgetsTheTouch) {
    WaitForInput();
    const int bullets = igm->bullet;
    Press();
    runner.Step();
    ASSERT_TRUE(igm->b_zoom);
    GameObject* win = Obj("IngameWin");
    win->SetActive(false);
    EXPECT_FALSE(igm->b_touch);
    runner.Step();
    win->SetActive(true);
    Release();
    EXPECT_FALSE(igm->b_fire) << "the release of a forgotten touch fires nothing";
    EXPECT_EQ(igm->bullet, bullets);
}

// The zoom-out routine ends with the screen; left pending, the shot's block would never lift.
TEST_F(Loop, DisablingDuringAShotFinishesTheZoomOut) {
    WaitForInput();
    igm->hp = 1e6f;
    Shoot();
    ASSERT_TRUE(igm->b_fire);
    GameObject* win = Obj("IngameWin");
    win->SetActive(false);
    EXPECT_FALSE(igm->b_fire);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    EXPECT_FALSE(Scope()->activeSelf());
    win->SetActive(true);
    Press();
    EXPECT_TRUE(igm->b_touch) << "play goes on after the screen comes back";
}

TEST_F(Loop, TheSecondCameraFollowsTheZoom) {
    WaitForInput();
    Press();
    Steps(2);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 30);
    EXPECT_FLOAT_EQ(GunCam().fieldOfView, 30);
    igm->hp = 1e6f;
    Release();
    Steps(20);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    EXPECT_FLOAT_EQ(GunCam().fieldOfView, 60);
}

TEST_F(Loop, TheSwayDriftsTheZoomedViewByLessThanItsLimit) {
    WaitForInput();
    const Vec3 start = igm->t_Cam->EulerAngles();
    Press();
    Steps(29);  // within the first half-second segment
    const Vec3 now = igm->t_Cam->EulerAngles();
    const float drift = std::hypot(DeltaAngle(start.x, now.x), DeltaAngle(start.y, now.y));
    EXPECT_GT(drift, 0.0f);
    EXPECT_LE(drift, std::sin(kPi / 4) + 1e-3f);
    igm->hp = 1e6f;
    Release();
    const Vec3 fired = igm->t_Cam->EulerAngles();
    runner.Step();
    runner.Step();
    EXPECT_EQ(igm->t_Cam->EulerAngles(), fired) << "the sway ends with the zoom";
}

}  // namespace
}  // namespace hf::testing
