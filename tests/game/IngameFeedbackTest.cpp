// What the player sees besides the hit itself, on the real scene: a shot into the sky shows MISS as
// one into the ground does; while the monster is out of the view an arrow at the screen's edge points
// to it; a kill shows STAGE CLEAR with the gold won while the next stage comes in.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Graphic.h"
#include "IngameFixture.h"

namespace hf::testing {
namespace {

class Feedback : public IngameScene {
public:
    GameObject* Arrow() const { return Obj("IngameWin/IngameUI/Pointer/Arrow"); }
    void LookAt(float pitch, float yaw) { igm->t_Cam->SetEulerAngles(Vec3(pitch, yaw, 0)); }
};

TEST_F(Feedback, AShotIntoTheSkyShowsMiss) {
    StillAim();
    WaitForInput();
    LookAt(-70, 0);
    Shoot();
    EXPECT_TRUE(Shown("IngameWin/Miss"));
    EXPECT_EQ(igm->bullet, dm->ArmoryDB[static_cast<size_t>(ud->selArm)].bullet[0] - 1);
}

// Where the view looks, and where the arrow should point (degrees, counter-clockwise from right).
struct LookCase {
    const char* name;
    float pitch, yaw;
    float pointsAt;
};
class Pointer : public Feedback, public ::testing::WithParamInterface<LookCase> {};
TEST_P(Pointer, PointsToTheMonsterWhileItIsOutOfView) {
    StillAim();
    WaitForInput();
    Steps(2);
    EXPECT_FALSE(Arrow()->activeSelf()) << "the monster is in view at the start";
    LookAt(GetParam().pitch, GetParam().yaw);
    Steps(2);
    ASSERT_TRUE(Arrow()->activeSelf());
    const float angle = Arrow()->transform().LocalEulerAngles().z;
    EXPECT_NEAR(std::remainder(angle - GetParam().pointsAt, 360.0f), 0.0f, 30.0f) << angle;
    LookAt(0, 0);
    Steps(2);
    EXPECT_FALSE(Arrow()->activeSelf()) << "back in view";
}
INSTANTIATE_TEST_SUITE_P(Views, Pointer,
                         ::testing::Values(LookCase{"Sky", -70, 0, -90}, LookCase{"Ground", 70, 0, 90},
                                           LookCase{"FarLeft", 0, -80, 0}, LookCase{"FarRight", 0, 80, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Feedback, AKillShowsStageClearWithTheGoldWon) {
    WaitForInput();
    igm->hp = 1;
    Shoot();
    Steps(10);
    ASSERT_TRUE(Shown("IngameWin/StageClear"));
    const Text* gold = Obj("IngameWin/StageClear/Gold")->GetComponent<Text>();
    EXPECT_EQ(gold->text, "+" + std::to_string(dm->StageDB[0].GetGold) + " GOLD");
    StepSeconds(2.6f);
    EXPECT_EQ(ud->stage, 2);
    EXPECT_FALSE(Shown("IngameWin/StageClear")) << "gone when the next stage is set up";
}

}  // namespace
}  // namespace hf::testing
