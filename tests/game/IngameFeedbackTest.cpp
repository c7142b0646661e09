// What the player sees besides the hit itself, on the real scene: a shot into the sky shows MISS as
// one into the ground does; while the monster is out of the view an arrow at the screen's edge points
// to it; a kill shows STAGE CLEAR with the gold won while the next stage comes in.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animation.h"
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

// Seen: shown, and drawn with some opacity.
bool Seen(const GameObject* go, const Graphic* g) { return go && go->activeInHierarchy() && g && g->DrawColor().a > 0.05f; }

// The killing shot's damage number plays out first, then STAGE CLEAR comes in with the gold won, and
// goes with the next stage: the two are never seen at once, so no number shows through the sign's
// translucent panel. A critical kill's number (the longer one) is played beside the body hit's.
TEST_F(Feedback, AKillShowsItsDamageThenStageClearWithTheGoldWon) {
    WaitForInput();
    igm->hp = 1;
    Shoot();
    GameObject* cri = Obj("IngameWin/DamageCri");
    ASSERT_NE(cri, nullptr);
    cri->SetActive(true);
    cri->GetComponent<Animation>()->Play("Damage_Cri");
    const Graphic* panel = Obj("IngameWin/StageClear/Panel")->GetComponent<Graphic>();
    const Graphic* title = Obj("IngameWin/StageClear/Panel/Title")->GetComponent<Graphic>();
    const Graphic* numbers[] = {Obj("IngameWin/DamageNor/Count")->GetComponent<Graphic>(),
                                Obj("IngameWin/DamageCri/Count")->GetComponent<Graphic>()};
    int numberFrames = 0, signFrames = 0;
    ASSERT_TRUE(igm->b_NextStage) << "the shot killed";
    for (int frame = 0; igm->b_NextStage && frame < 400; ++frame) {
        runner.Step();
        const bool sign = Seen(&panel->gameObject(), panel) || Seen(&title->gameObject(), title);
        signFrames += sign;
        for (const Graphic* n : numbers) {
            if (!Seen(&n->gameObject(), n)) continue;
            ++numberFrames;
            EXPECT_FALSE(sign) << n->gameObject().name() << " of " << n->gameObject().ParentObject()->name()
                               << " is seen with the sign at frame " << frame << " after the kill";
        }
    }
    EXPECT_FALSE(igm->b_NextStage) << "the next stage came in";
    EXPECT_GT(numberFrames, 0) << "the kill's damage is seen";
    EXPECT_GE(signFrames * kFrame, 1.0f) << "STAGE CLEAR is seen long enough to read";
    const Text* gold = Obj("IngameWin/StageClear/Panel/Gold")->GetComponent<Text>();
    EXPECT_EQ(gold->text, "+" + std::to_string(dm->StageDB[0].GetGold) + " GOLD");
    EXPECT_FALSE(Shown("IngameWin/StageClear")) << "gone when the next stage is set up";
}

}  // namespace
}  // namespace hf::testing
