// The result window on the real scene, played as a player would: bullets run out, the window opens,
// and its buttons are tapped. Replay goes back to stage 1 without a screen change; home brings the
// lobby back. No ad network is connected, so no rewarded video is ever ready.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Format.h"
#include "engine/ui/Graphic.h"
#include "game/sound/SoundManager.h"
#include "game/ui/ResultWin.h"
#include "IngameFixture.h"

namespace hf::testing {
namespace {

class Result : public IngameScene {
public:
    ResultWin* win() const { return igm->mResultWin.Get(); }
    std::string Face() const { return win()->GetComponent<Animator>()->CurrentState(); }

    // Spends every bullet without a kill, then waits out the 2 s before the window.
    void RunOutOfBullets() {
        SpendEveryBullet();
        StepSeconds(2.1f);
        ASSERT_TRUE(win()->gameObject().activeSelf());
    }
    // A tap on a window button, then time for the face's opening animation to settle.
    void TapAndSettle(const std::string& name) {
        Tap(name);
        StepSeconds(0.4f);
    }
    static bool Playing(const Ref<AudioSource>& s) { return s && s->isPlaying(); }
};

TEST_F(Result, ShowsTheOfferedVideoGold) {
    EXPECT_EQ(win()->text_AdRewardGold->text, "+" + FormatN0(dm->AdRewardGold));
}

// How the run ended before the replay: out of bullets on stage 2 (the continue offer is declined
// first) or the last stage cleared (the window opens on the result face).
struct ReplayCase {
    const char* name;
    bool lastStage;
};
class Replay : public Result, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(Replay, StartsAgainFromStageOneWithFullBulletsAndNoRunGold) {
    WaitForInput();
    if (GetParam().lastStage) {
        ud->stage = static_cast<int>(dm->StageDB.size());
        igm->Init();
        WaitForInput();
        igm->hp = 1;
        Shoot();
        StepSeconds(2.1f);
        ASSERT_TRUE(win()->gameObject().activeSelf());
        EXPECT_EQ(Face(), "Result_ResultOn");
    } else {
        igm->hp = 1;  // clear stage 1, so the run has gold and a later stage
        Shoot();
        StepSeconds(2.6f);
        ASSERT_EQ(ud->stage, 2);
        RunOutOfBullets();
        EXPECT_EQ(Face(), "Result_ContinueOn");
        EXPECT_EQ(win()->text_stage->text, "2");
        EXPECT_EQ(win()->text_GetCoin->text, "50");
        TapAndSettle("btn_AdClose");
        EXPECT_EQ(Face(), "Result_ResultOn");
    }
    ASSERT_GT(igm->getgold, 0);
    ud->total_score = 5000;
    const int gold = ud->gold();
    GameObject* oldMonster = MainUI::I(w)->g_monster.Get();
    win()->b_ContinueOnOff = false;

    TapAndSettle("btn_Replay");
    EXPECT_FALSE(win()->gameObject().activeSelf());
    EXPECT_EQ(ud->stage, 1);
    EXPECT_EQ(igm->getgold, 0);
    EXPECT_EQ(igm->text_gold->text, "0");
    EXPECT_EQ(igm->text_stage->text, "STAGE.01");
    EXPECT_EQ(igm->bullet, 2) << "the Scout's full clip";
    EXPECT_FLOAT_EQ(igm->hp, 20);
    EXPECT_FALSE(igm->onUI);
    EXPECT_TRUE(Hud()->activeSelf());
    EXPECT_TRUE(win()->b_ContinueOnOff) << "the continue is offered again";
    EXPECT_EQ(ud->total_score, 5000) << "the score keeps counting";
    EXPECT_EQ(ud->gold(), gold) << "the profile keeps the gold paid";
    ASSERT_TRUE(MainUI::I(w)->g_monster);
    EXPECT_NE(MainUI::I(w)->g_monster.Get(), oldMonster) << "a new monster on the stand";
    EXPECT_TRUE(Shown("IngameWin"));

    WaitForInput();
    Press();
    runner.Step();
    EXPECT_TRUE(igm->b_zoom) << "a hold zooms again";
    Release();
    EXPECT_EQ(igm->bullet, 1);
}
INSTANTIATE_TEST_SUITE_P(Ends, Replay,
                         ::testing::Values(ReplayCase{"OutOfBullets", false}, ReplayCase{"LastStageCleared", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Result, HomeShowsTheLobbyAndHidesPlay) {
    RunOutOfBullets();
    TapAndSettle("btn_AdClose");
    SoundManager* sound = SoundManager::soundManager(w);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(Playing(sound->IngameBGSource));
    MainCam().fieldOfView = 30;  // as if the view had stayed zoomed

    TapAndSettle("btn_Home");
    EXPECT_FALSE(Shown("ResultWin"));
    EXPECT_FALSE(Shown("IngameWin"));
    EXPECT_TRUE(Shown("MainUI"));
    EXPECT_TRUE(Shown("GunStand/MainGun"));
    ASSERT_NE(Gun(), nullptr);
    EXPECT_FALSE(Gun()->activeInHierarchy()) << "the in-game gun is not drawn over the lobby";
    EXPECT_FALSE(Shown("Target")) << "nor the monster behind the lobby gun";
    EXPECT_FALSE(igm->onUI) << "the block is lifted";
    EXPECT_FALSE(Playing(sound->IngameBGSource));
    EXPECT_TRUE(Playing(sound->MainBGSoundOn));
    EXPECT_FLOAT_EQ(MainCam().fieldOfView, 60);
    EXPECT_LT(glm::length(igm->t_Cam->LocalEulerAngles()), 1e-3f);
    EXPECT_LT(glm::distance(igm->t_Cam->LocalPosition(), Vec3(0, 1.3f, 0)), 1e-3f) << "the lobby spot";
}

// PLAY (bottom centre of the lobby) starts the next run after going home.
TEST_F(Result, PlayInTheLobbyStartsAFreshRunAfterHome) {
    RunOutOfBullets();
    TapAndSettle("btn_AdClose");
    TapAndSettle("btn_Home");
    ASSERT_TRUE(Shown("MainUI"));

    TapAndSettle("Btn_Go");
    EXPECT_TRUE(Shown("IngameWin"));
    EXPECT_FALSE(Shown("MainUI"));
    EXPECT_FALSE(Shown("GunStand/MainGun"));
    EXPECT_EQ(ud->stage, 1);
    EXPECT_EQ(igm->bullet, 2);
    EXPECT_EQ(igm->getgold, 0);
    ASSERT_NE(Gun(), nullptr);
    EXPECT_TRUE(Gun()->activeInHierarchy()) << "the in-game gun is back";
    EXPECT_TRUE(Shown("Target"));

    WaitForInput();
    Press();
    runner.Step();
    EXPECT_TRUE(igm->b_zoom);
    Release();
    EXPECT_EQ(igm->bullet, 1);
}

TEST_F(Result, ContinueWithoutAVideoIsSpentUntilAReplay) {
    RunOutOfBullets();
    ASSERT_EQ(Face(), "Result_ContinueOn");
    TapAndSettle("btn_AdTry");
    EXPECT_FALSE(win()->b_ContinueOnOff) << "spent though no video could be shown";
    EXPECT_TRUE(win()->gameObject().activeSelf());
    EXPECT_TRUE(Shown("NotADWin")) << "the no-video window says why";
    EXPECT_TRUE(igm->onUI) << "play does not resume without the video";
    TapAndSettle("Btn_Close");
    EXPECT_FALSE(Shown("NotADWin"));
    // The spent continue is not offered again: the window shows the result.
    EXPECT_EQ(Face(), "Result_ResultOn");
    EXPECT_FALSE(Clickable("btn_AdTry"));
    EXPECT_TRUE(Clickable("btn_Replay"));
    EXPECT_EQ(win()->text_Title->text, "GAME OVER");

    // A second opening in the same run goes straight to the result face.
    win()->gameObject().SetActive(false);
    win()->GetComponent<Animator>()->Play("Result_ContinueOn");
    win()->Init(true);
    Steps(1);
    EXPECT_EQ(Face(), "Result_ResultOn");

    TapAndSettle("btn_Replay");
    ASSERT_TRUE(win()->b_ContinueOnOff);
    RunOutOfBullets();
    EXPECT_EQ(Face(), "Result_ContinueOn") << "offered again after the replay";
}

TEST_F(Result, DeclinesCountTowardsTheInterstitialFromTheThirdOn) {
    RunOutOfBullets();
    Button* decline = win()->btn_AdClose.Get();
    decline->onClick.Invoke();
    EXPECT_EQ(win()->autoAdCount, 1);
    decline->onClick.Invoke();
    EXPECT_EQ(win()->autoAdCount, 2) << "the first two declines never draw";
    int eligible = 0, requested = 0;
    for (int i = 0; i < 1000; ++i) {
        const int before = win()->autoAdCount;
        decline->onClick.Invoke();
        const int after = win()->autoAdCount;
        if (before < 2) {
            EXPECT_EQ(after, before + 1) << "no request right after one";
            continue;
        }
        ++eligible;
        if (after == 1) ++requested;
        else EXPECT_EQ(after, before + 1);
    }
    ASSERT_GT(eligible, 0);
    const float rate = static_cast<float>(requested) / static_cast<float>(eligible);
    EXPECT_GT(rate, 0.25f);
    EXPECT_LT(rate, 0.35f);
    EXPECT_EQ(Face(), "Result_ResultOn");
}

TEST_F(Result, TheGoldVideoRewardPaysOnceThenGoesHomeHalfASecondLater) {
    RunOutOfBullets();
    const int gold = ud->gold();
    win()->Reward();
    EXPECT_EQ(ud->gold(), gold + dm->AdRewardGold);
    EXPECT_EQ(w.prefs().GetInt("text_gold"), gold + dm->AdRewardGold) << "stored";
    StepSeconds(0.4f);
    EXPECT_TRUE(Shown("ResultWin"));
    StepSeconds(0.2f);
    EXPECT_FALSE(Shown("ResultWin"));
    EXPECT_FALSE(Shown("IngameWin"));
    EXPECT_TRUE(Shown("MainUI"));
    EXPECT_EQ(ud->gold(), gold + dm->AdRewardGold) << "paid once";
    // The lobby's pill says what arrived, then counts up to it.
    Text* pill = MainUI::I(w)->text_gold.Get();
    EXPECT_EQ(pill->text, "+" + FormatN0(dm->AdRewardGold));
    StepSeconds(MainUI::kGainShownSeconds + MainUI::kCountSeconds * 0.5f);
    const int midway = MainUI::I(w)->ShownGold();
    EXPECT_GT(midway, gold);
    EXPECT_LT(midway, gold + dm->AdRewardGold);
    EXPECT_EQ(pill->text, FormatN0(midway));
    StepSeconds(MainUI::kCountSeconds);
    EXPECT_EQ(pill->text, FormatN0(gold + dm->AdRewardGold));
}

TEST_F(Result, TheContinueRewardResumesTheSameStageHalfASecondLater) {
    RunOutOfBullets();
    const float hp = igm->hp;
    win()->RewardTry();
    StepSeconds(0.4f);
    EXPECT_TRUE(Shown("ResultWin"));
    StepSeconds(0.2f);
    EXPECT_FALSE(Shown("ResultWin"));
    EXPECT_FALSE(igm->onUI);
    EXPECT_EQ(igm->bullet, 2);
    EXPECT_FLOAT_EQ(igm->hp, hp) << "the monster keeps the hit points it had";
    EXPECT_EQ(ud->stage, 1);
    EXPECT_TRUE(Hud()->activeSelf());
    Press();
    runner.Step();
    EXPECT_TRUE(igm->b_zoom);
    Release();
}

}  // namespace
}  // namespace hf::testing
