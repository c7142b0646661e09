// The stage flow on the real scene: set-up, the bonus-bullet offer, a kill and the next stage, the
// last bullet and the result window, the best stage, and the developer keys.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Preferences.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "game/ui/AdViewBounsWin.h"
#include "game/ui/CustomButton.h"
#include "game/ui/ResultWin.h"
#include "IngameFixture.h"

namespace hf::testing {
namespace {

using Stage = IngameScene;

// SetUp has only just tapped Btn_Go, so these values are read before the input delay ends; waiting
// first would make the b_StartDelay check fail.
TEST_F(Stage, TheStartOfARunSetsStageOneUp) {
    EXPECT_EQ(ud->stage, 1);
    EXPECT_EQ(igm->getgold, 0);
    EXPECT_EQ(ud->total_score, 0);
    EXPECT_EQ(igm->text_stage->text, "STAGE.01");
    EXPECT_EQ(igm->text_gold->text, "0");
    EXPECT_EQ(igm->text_HPCount->text, "20 HP");
    EXPECT_FLOAT_EQ(igm->hp, 20);
    EXPECT_EQ(igm->text_npcName->text, "Grub");
    EXPECT_EQ(igm->bullet, 2) << "the Scout at bullet level 0";
    // Six regular slots: with 2 bullets, slots 0 and 1 show both the icon and its backing, and
    // slots 2 to 5 show neither. Slot 6 is the bonus bullet and stays hidden until one is granted.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(igm->g_bullet[static_cast<size_t>(i)]->activeSelf(), i < 2) << i;
        EXPECT_EQ(igm->g_bulletBack[static_cast<size_t>(i)]->activeSelf(), i < 2) << i;
    }
    EXPECT_FALSE(igm->g_bullet[6]->activeSelf());
    EXPECT_FALSE(Shown("IngameWin/BonusWin"));
    EXPECT_FALSE(Shown("MainUI")) << "the lobby makes way";
    ASSERT_NE(Gun(), nullptr);
    EXPECT_EQ(Gun()->layer(), 8);
    EXPECT_EQ(Gun()->transform().Parent(), &Obj("CameraRig/Camera/GunHolder")->transform());
    ASSERT_TRUE(MainUI::I(w)->g_monster);
    EXPECT_TRUE(igm->b_StartDelay);
    // The input delay: 0.5 s of frames ignore presses.
    Steps(20);
    Press();
    EXPECT_FALSE(igm->b_touch);
    Release();
}

struct DotCase {
    int stage;
    int dot;
    const char* label;
};
class Dots : public IngameScene, public ::testing::WithParamInterface<DotCase> {};

// Writing the stage and calling Init runs the set-up without a kill. The dot is the stage's place
// within its ten, counted from 0, or (stage - 1) % 10: 7 gives 6, 10 gives 9, 11 starts again at 0
// and 30 gives 9. The label keeps the whole number, padded to two digits.
TEST_P(Dots, TheMarkerSitsOnTheStagesPlaceInItsBlockOfTen) {
    ud->stage = GetParam().stage;
    igm->Init();
    Transform* dot = igm->g_stageDot->transform().GetChild(GetParam().dot);
    EXPECT_LT(glm::distance(igm->t_thisDot->Position(), dot->Position()), 1e-3f);
    EXPECT_EQ(igm->text_stage->text, GetParam().label);
}
INSTANTIATE_TEST_SUITE_P(Stages, Dots,
                         ::testing::Values(DotCase{1, 0, "STAGE.01"}, DotCase{7, 6, "STAGE.07"}, DotCase{10, 9, "STAGE.10"},
                                           DotCase{11, 0, "STAGE.11"}, DotCase{30, 9, "STAGE.30"}),
                         [](const ::testing::TestParamInfo<DotCase>& i) { return "Stage" + std::to_string(i.param.stage); });

// The best value climbs from 3 to 5 when stage 5 is set up and holds when stage 2 is. The
// preference is read beside the getter, since a value that is right only in memory would be lost
// at the next start.
TEST_F(Stage, BestStageRisesOnAHigherStageOnly) {
    ud->best_stage(3);
    ud->stage = 5;
    igm->Init();
    EXPECT_EQ(ud->best_stage(), 5);
    EXPECT_EQ(w.prefs().GetInt("best_stage"), 5) << "stored";
    ud->stage = 2;
    igm->Init();
    EXPECT_EQ(ud->best_stage(), 5);
    EXPECT_EQ(w.prefs().GetInt("best_stage"), 5);
}

TEST_F(Stage, AKillBringsTheNextStageInAbout2Point7SecondsLater) {
    WaitForInput();
    igm->hp = 1;  // the next hit kills
    const int gold = ud->gold();
    Shoot();
    EXPECT_EQ(ud->stage, 2);
    EXPECT_TRUE(igm->b_NextStage);
    EXPECT_EQ(igm->getgold, 50);
    EXPECT_EQ(ud->gold(), gold + 50);
    EXPECT_EQ(igm->text_gold->text, "50");
    EXPECT_EQ(igm->bullet, 1);
    EXPECT_FALSE(igm->onUI) << "no result for the last bullets of a won stage";
    EXPECT_TRUE(Shown("Effects/EffDestroy"));
    EXPECT_EQ(Obj("Effects/EffDestroy")->GetComponent<Animator>()->CurrentState(), "CameraShake_Reflash");

    // The zoom-out of 0.2 s, the wait of 2 s and the input delay of 0.5 s add up to 2.7 s. At 2.6
    // s the new stage is therefore set up but still ignores touches, and 0.2 s later the delay is
    // over.
    StepSeconds(2.6f);
    EXPECT_EQ(igm->text_stage->text, "STAGE.02") << "set up after 0.2 + 2 s";
    EXPECT_LT(glm::distance(igm->t_thisDot->Position(), igm->g_stageDot->transform().GetChild(1)->Position()), 1e-3f);
    EXPECT_EQ(igm->bullet, 2) << "refilled";
    EXPECT_FLOAT_EQ(igm->hp, 25);
    EXPECT_TRUE(MainUI::I(w)->g_monster) << "a new monster on the stand";
    Press();
    EXPECT_FALSE(igm->b_touch) << "still in the input delay at 2.6 s";
    Release();
    StepSeconds(0.2f);
    Press();
    EXPECT_TRUE(igm->b_touch) << "playable at 2.8 s";
}

TEST_F(Stage, TheLastBulletWithoutAKillOpensTheResultTwoSecondsLater) {
    WaitForInput();
    igm->hp = 1e6f;
    CustomButton* pause = igm->btn_Pause.Get();
    for (int shot = 0; shot < 2; ++shot) {  // the Scout's two bullets
        Shoot();
        // Fifteen frames outlast the 0.2 s zoom-out, so the next press is taken and not lost.
        // After the last shot they already count towards the two seconds before the result window.
        Steps(15);
    }
    EXPECT_EQ(igm->bullet, 0);
    EXPECT_TRUE(igm->onUI) << "blocked at once";
    EXPECT_FALSE(pause->enabled()) << "the pause button ignores presses meanwhile";
    ResultWin* result = igm->mResultWin.Get();
    ASSERT_NE(result, nullptr);
    StepSeconds(1.5f);
    EXPECT_FALSE(result->gameObject().activeSelf());
    EXPECT_TRUE(Shown("IngameWin/IngameUI/OutOfBullets")) << "the wait says why play stopped";
    Press();
    EXPECT_FALSE(igm->b_touch) << "further touches do nothing";
    Release();
    StepSeconds(0.6f);
    EXPECT_TRUE(result->gameObject().activeSelf());
    EXPECT_FALSE(igm->g_OutOfBullets->activeSelf());
    EXPECT_EQ(result->text_stage->text, "1");
    EXPECT_EQ(result->text_GetCoin->text, "0");
    EXPECT_EQ(result->GetComponent<Animator>()->CurrentState(), "Result_ContinueOn") << "the continue is offered";
    EXPECT_TRUE(pause->enabled());
    EXPECT_FALSE(Hud()->activeSelf());
}

TEST_F(Stage, ALastBulletThatKillsGoesOnToTheNextStage) {
    WaitForInput();
    igm->hp = 1e6f;
    Shoot();
    Steps(15);
    ASSERT_EQ(igm->bullet, 1);
    // The first shot had to leave the monster alive; with 1 HP the last bullet now kills. The
    // count reaches 0 here as well, so the clear has to win over the empty magazine: onUI stays
    // false and the next stage comes instead of the result.
    igm->hp = 1;
    Shoot();
    EXPECT_EQ(igm->bullet, 0);
    EXPECT_FALSE(igm->onUI) << "a kill is not a run out of bullets";
    EXPECT_TRUE(igm->b_NextStage);
    StepSeconds(2.3f);
    EXPECT_EQ(igm->text_stage->text, "STAGE.02");
    EXPECT_EQ(igm->bullet, 2);
    EXPECT_FALSE(igm->mResultWin->gameObject().activeSelf());
}

TEST_F(Stage, ClearingTheLastStageOpensTheFinalResult) {
    WaitForInput();
    const int last = static_cast<int>(dm->StageDB.size());
    // Stages count from 1 and records from 0, so the table's size is also the number of its last
    // stage. Init restarts the input delay, which is why WaitForInput is called a second time.
    ud->stage = last;
    igm->Init();
    WaitForInput();
    igm->hp = 1;
    Shoot();
    EXPECT_EQ(ud->stage, last) << "no stage past the table";
    EXPECT_FALSE(igm->b_NextStage);
    StepSeconds(2.1f);
    ResultWin* result = igm->mResultWin.Get();
    EXPECT_TRUE(result->gameObject().activeSelf());
    EXPECT_EQ(result->text_stage->text, std::to_string(last));
    EXPECT_EQ(result->GetComponent<Animator>()->CurrentState(), "Result_ResultOn");
}

TEST_F(Stage, TheBonusBulletIsSpentFirstAndHiddenByTheNextStage) {
    WaitForInput();
    igm->hp = 1e6f;
    igm->g_bullet[6]->SetActive(true);  // as a granted bonus shows it
    Shoot();
    EXPECT_FALSE(igm->g_bullet[6]->activeSelf());
    // The bonus is not part of the bullet count; its active icon marks it as held. The first shot
    // switches slot 6 off and leaves the count at 2, and the second takes it to 1.
    EXPECT_EQ(igm->bullet, 2) << "the bonus went first";
    Steps(15);
    Shoot();
    EXPECT_EQ(igm->bullet, 1);

    Steps(15);
    igm->g_bullet[6]->SetActive(true);
    igm->hp = 1;
    Shoot();
    StepSeconds(2.4f);
    ASSERT_EQ(igm->text_stage->text, "STAGE.02");
    EXPECT_FALSE(igm->g_bullet[6]->activeSelf()) << "an unused bonus does not carry over";
}

TEST_F(Stage, ABonusStageWaitsForTheOfferToClose) {
    ASSERT_TRUE(dm->StageDB[4].b_BonusBullet);
    ud->stage = 5;
    igm->NextStage();
    GameObject* offer = Obj("IngameWin/BonusWin");
    EXPECT_TRUE(offer->activeSelf());
    EXPECT_TRUE(igm->onUI);
    // One second is longer than the 0.5 s input delay, so a touch refused here is held back by the
    // open offer and not by the delay.
    StepSeconds(1);
    Press();
    EXPECT_FALSE(igm->b_touch) << "touches wait for the offer";
    Release();

    // "NO THANKS": a click on the close button.
    Button* close = offer->GetComponent<AdViewBounsWin>()->CloseBtn.Get();
    ASSERT_NE(close, nullptr);
    close->onClick.Invoke();
    EXPECT_FALSE(offer->activeSelf());
    EXPECT_FALSE(igm->onUI);
    EXPECT_FALSE(igm->g_bullet[6]->activeSelf()) << "no bonus without the video";
    EXPECT_TRUE(igm->b_StartDelay) << "the input delay counts from the close on";
    WaitForInput();
    Press();
    EXPECT_TRUE(igm->b_touch);
}

TEST_F(Stage, AGrantedBonusSitsOnTopOfTheRegularBullets) {
    ud->stage = 5;
    igm->NextStage();
    runner.Step();  // the offer starts and finds the controller
    AdViewBounsWin* offer = Obj("IngameWin/BonusWin")->GetComponent<AdViewBounsWin>();
    // Called directly, because the fixture boots without services. The icon's height follows the
    // bullets it sits on, 90 units for each: with 2 bullets y is 180.
    offer->Reward();
    EXPECT_TRUE(igm->g_bullet[6]->activeSelf());
    EXPECT_EQ(igm->g_bullet[6]->transform().LocalPosition(), Vec3(0, 90.0f * igm->bullet, 0));
    EXPECT_FALSE(offer->gameObject().activeSelf());
    EXPECT_FALSE(igm->onUI);
}

// Configure runs from the boot's afterSettings hook, before the scene loads, so the setting is in
// place when the components start.
class DevKeys : public IngameScene {
    void Configure() override { w.SetSetting("devKeys", "true"); }
};

TEST_F(DevKeys, KeyCClearsTheStage) {
    WaitForInput();
    Key(Key::C);
    EXPECT_EQ(ud->stage, 2);
    EXPECT_FALSE(MainUI::I(w)->g_monster) << "the monster is gone";
    EXPECT_EQ(igm->getgold, 50);
    EXPECT_EQ(igm->text_gold->text, "0") << "the gold text lags until the next set-up";
    // 2.1 s is enough here, while a kill by a shot needs more than 2.2 s: no scope was up, so the
    // 0.2 s zoom-out drops out and only the 2 s wait is left.
    StepSeconds(2.1f);
    EXPECT_EQ(igm->text_stage->text, "STAGE.02");
    EXPECT_EQ(igm->text_gold->text, "50");
}

// Key C kills without a shot, so no release takes its clear back; the next stage's set-up does, and
// the first shot there that does not kill leaves the loop open.
TEST_F(DevKeys, AfterKeyCTheNextStagesFirstMissBlocksNothing) {
    WaitForInput();
    Key(Key::C);
    ASSERT_TRUE(igm->b_clear);
    StepSeconds(2.1f);
    ASSERT_EQ(ud->stage, 2);
    EXPECT_FALSE(igm->b_clear);
    WaitForInput();
    igm->hp = 1e6f;
    Shoot();
    ASSERT_TRUE(igm->b_fire);
    EXPECT_FALSE(igm->b_StartDelay) << "no block as after a kill";
    StepSeconds(0.3f);
    Press();
    EXPECT_TRUE(igm->b_touch) << "the next touch is taken";
}

// The jump of key B goes to the last stage of the table: stage 100 has no record.
TEST_F(DevKeys, KeyBJumpsToTheLastStage) {
    WaitForInput();
    const int last = static_cast<int>(dm->StageDB.size());
    ASSERT_LT(last, 100);
    Key(Key::B);
    EXPECT_EQ(ud->stage, last);
    StepSeconds(2.1f);
    // The label pads to two digits, so the bare number matches only from stage 10 on; the table
    // has to be at least that long.
    EXPECT_EQ(igm->text_stage->text, "STAGE." + std::to_string(last));
    EXPECT_FLOAT_EQ(igm->hp, static_cast<float>(dm->StageDB.back().HP));
}

// Saved gold at the top of its range: a kill holds it at the largest int instead of wrapping round
// to a negative balance that would then be saved.
class GoldAtTheTop : public IngameScene {
    void Configure() override {
        w.SetSetting("devKeys", "true");
        // Ten below the largest int, so the 50 gold of the first kill would overshoot it by 40. It
        // is stored before the scene loads, so that the balance starts from it.
        w.prefs().SetInt("text_gold", std::numeric_limits<int>::max() - 10);
    }
};

TEST_F(GoldAtTheTop, AKillSaturatesInsteadOfWrapping) {
    WaitForInput();
    ASSERT_EQ(ud->gold(), std::numeric_limits<int>::max() - 10);
    Key(Key::C);
    EXPECT_EQ(ud->stage, 2);
    EXPECT_EQ(ud->gold(), std::numeric_limits<int>::max());
    EXPECT_EQ(w.prefs().GetInt("text_gold", 0), std::numeric_limits<int>::max());
    // Only the balance is capped; the run's own tally keeps the full 50, although just 10 were
    // credited.
    EXPECT_EQ(igm->getgold, 50);
}

class NoDevKeys : public IngameScene {
    void Configure() override { w.SetSetting("devKeys", "false"); }
};
TEST_F(Stage, DeveloperKeysFollowTheBuildUnlessSet) {
    // This fixture leaves devKeys unset, so the default compiled in through HF_DEV_KEYS_DEFAULT
    // decides.
    EXPECT_EQ(igm->DevKeysOn(), static_cast<bool>(HF_DEV_KEYS_DEFAULT));
}

TEST_F(NoDevKeys, KeysDoNothing) {
    WaitForInput();
    Key(Key::C);
    Key(Key::B);
    // With the keys on, C would have moved the stage to 2 and removed the monster, and B would
    // have jumped to the last stage. Stage 1 with its monster still there shows that neither ran.
    EXPECT_EQ(ud->stage, 1);
    EXPECT_TRUE(MainUI::I(w)->g_monster);
}

}  // namespace
}  // namespace hf::testing
