#pragma once
// The window that ends a stretch of play: the stage reached and the gold won in the run. Its
// animator's default state is the continue offer; "Result_ResultOn" is the result proper.
// Continue (once per run) and the gold video go through the ad controller's rewarded video, or show
// the no-video window; declining may bring an interstitial. Replay starts again from stage 1
// without a screen change; home's own part lifts the in-game block and stops the in-game music (the
// designer's bindings on the button bring the lobby back). Share sends a screenshot of the window
// (ShareMain).
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace hf {

class ResultWin : public Component {
public:
    Ref<Animator> MainAnimator;
    Ref<Text> text_stage;
    Ref<Text> text_GetCoin;
    Ref<Text> text_AdRewardGold;
    Ref<Button> btn_AdTry;
    Ref<Button> btn_Ad;
    Ref<Button> btn_AdClose;
    Ref<Button> btn_Replay;
    Ref<Button> btn_Home;
    Ref<Button> btn_Share;
    // The continue is still available in this run.
    bool b_ContinueOnOff = true;
    // Declines counted towards the next automatic interstitial; not stored.
    int autoAdCount = 0;
    // The window's title: how the stretch of play ended (out of bullets, or every stage cleared).
    Ref<Text> text_Title;
    // The run's damage (what the board ranks) and its label, which says NEW BEST when the run set
    // the best score.
    Ref<Text> text_Damage;
    Ref<Text> text_DamageLabel;

    // Opens the window with the stage and the run's gold; b_retry false (the last stage cleared)
    // goes straight to the result face.
    void Init(bool b_retry);
    void ContinueOnOff(bool on) { b_ContinueOnOff = on; }

    // The home button's own part: lifts the in-game block and stops the in-game music.
    void Close();
    // The gold video's reward: AdRewardGold into the profile, then home half a second later.
    void Reward();
    // Presses the home button: every click listener runs, coded and bound.
    void RewardHome();
    // The continue video's reward: play resumes half a second later.
    void RewardTry();
    // Back to the same stage and monster with the bullets refilled.
    void RewardTry2();

    // Attaches the button handlers and writes the offered video gold.
    void Start() override;
    // Every opening: without the continue the result face shows; the aim sound plays.
    void OnEnable() override;
    // Drops the delayed calls of this opening.
    void OnDisable() override;
    // A continue video that ended unpaid turns the offer to the result face.
    void Update() override;

    static void Describe(Fields<ResultWin>& f);

private:
    void PlayResultFace();
    // The result face once the continue is spent, titled as the end of the run.
    void ShowSpentFace();
    // Whether the continue offer's two buttons take taps.
    void SetOfferTaps(bool on);
    void OnContinue();
    void OnGoldVideo();
    void OnDecline();
    void OnReplay();
    void OnHome();
    void OnShare();
    void ShowNoVideoWindow();

    // A continue video is showing or its reward is on its way.
    bool continueOnItsWay_ = false;
    // Its reward came: play resumes shortly.
    bool continueEarned_ = false;
};

}  // namespace hf
