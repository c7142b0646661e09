#pragma once
// The window that ends a stretch of play: the stage reached and the gold won in the run. Its
// animator's default state is the continue offer; "Result_ResultOn" is the result proper.
// For now it opens and shows the figures; the continue, reward, replay, home and share buttons
// are declared for the layout and get their handlers with the rest of the window.
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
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
    int autoAdCount = 0;

    // Opens the window with the stage and the run's gold; b_retry false (the last stage cleared)
    // goes straight to the result face.
    void Init(bool b_retry);
    void ContinueOnOff(bool on) { b_ContinueOnOff = on; }

    // Every opening: without the continue the result face shows; the aim sound plays.
    void OnEnable() override;

    static void Describe(Fields<ResultWin>& f);

private:
    void PlayResultFace();
};

}  // namespace hf
