// "tap to zoom, tap to fire": the first tap zooms and keeps the zoom without a finger down, a drag
// aims, the next tap fires, the pause button still pauses; the switch in the options window.
#include <gtest/gtest.h>

#include "IngameFixture.h"

namespace hf::testing {
namespace {

class TapZoom : public IngameScene {
public:
    void Configure() override { w.prefs().SetInt("tapZoom", 1); }
    // A tap: down in one frame, up in the next.
    void TapAt(float x = 960, float y = 540) {
        Press(x, y);
        Release(x, y);
    }
    void HoldZoom() {
        WaitForInput();
        StillAim();
        Press();
        runner.Step();
        Release();
    }
};

// The hint says how this player zooms and fires.
TEST_F(TapZoom, TheHintSaysTapToZoomAndTapToFire) {
    EXPECT_EQ(igm->text_Hint->text, "TAP TO ZOOM  \u00b7  DRAG TO AIM  \u00b7  TAP TO FIRE");
    EXPECT_EQ(igm->text_HintShort->text, "TAP TO ZOOM\nDRAG TO AIM\nTAP TO FIRE");
}

TEST_F(TapZoom, TheZoomingTapKeepsTheZoomWithoutAFingerAndSpendsNothing) {
    WaitForInput();
    const int bullets = igm->bullet;
    Press();
    runner.Step();
    ASSERT_TRUE(igm->b_zoom);
    Release();
    EXPECT_TRUE(igm->b_zoom);
    EXPECT_FALSE(igm->b_touch);
    EXPECT_FALSE(igm->b_fire);
    EXPECT_EQ(igm->bullet, bullets);
    StepSeconds(1);
    EXPECT_TRUE(igm->b_zoom) << "the zoom stays with no finger down";
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 30);
    EXPECT_TRUE(Scope()->activeSelf());
}

TEST_F(TapZoom, ATapQuickerThanTheHoldTimeZoomsToo) {
    WaitForInput();
    Queue(InputEvent::Type::PointerDown, 960, 540);
    Queue(InputEvent::Type::PointerUp, 960, 540);
    runner.Step();
    EXPECT_TRUE(igm->b_zoom);
    EXPECT_FALSE(igm->b_touch);
}

TEST_F(TapZoom, ADragOnTheHeldZoomAimsAndTheNextTapFires) {
    HoldZoom();
    const int bullets = igm->bullet;
    const float pitch = igm->t_Cam->EulerAngles().x;
    Press();
    Move(960, 570);  // 30 px up at 400 dpi and sensitivity 3: 2.8 degrees up
    Release(960, 570);
    EXPECT_NEAR(DeltaAngle(pitch, igm->t_Cam->EulerAngles().x), -2.8f, 0.01f);
    EXPECT_TRUE(igm->b_zoom) << "a drag aims; it does not fire";
    EXPECT_EQ(igm->bullet, bullets);

    TapAt(960, 570);
    EXPECT_TRUE(igm->b_fire);
    EXPECT_FALSE(igm->b_zoom);
    EXPECT_EQ(igm->bullet, bullets - 1);
    StepSeconds(0.25f);
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    EXPECT_FALSE(Scope()->activeSelf());
}

TEST_F(TapZoom, ATapOnThePauseButtonPausesAndTheZoomIsLeft) {
    HoldZoom();
    const int bullets = igm->bullet;
    TapAt(1920 - 36 - 52, 1080 - 30 - 52);
    EXPECT_TRUE(Shown("PauseWin"));
    EXPECT_EQ(igm->bullet, bullets) << "the pause tap fires nothing";
    Tap("Btn_Resume");
    EXPECT_FALSE(igm->b_zoom) << "the zoom went with the screen";
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    WaitForInput();
    TapAt();
    EXPECT_TRUE(igm->b_zoom) << "after the pause a tap zooms again";
    EXPECT_EQ(igm->bullet, bullets);
}

class TapZoomSwitch : public IngameScene {
public:
    bool StartsInPlay() const override { return false; }
};

TEST_F(TapZoomSwitch, IsOffByDefaultAndTheOptionsSwitchStoresIt) {
    EXPECT_FALSE(ud->tapZoom());
    Tap("Btn_Option");
    Tap("btn_TapZoom");
    EXPECT_TRUE(ud->tapZoom());
    EXPECT_EQ(w.prefs().GetInt("tapZoom", 0), 1);
    Tap("btn_TapZoom");
    EXPECT_FALSE(ud->tapZoom());
    EXPECT_EQ(w.prefs().GetInt("tapZoom", 1), 0);
}

}  // namespace
}  // namespace hf::testing
