#include "game/ui/ResultWin.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/sound/SoundManager.h"

namespace hf {

void ResultWin::PlayResultFace() {
    if (Animator* a = GetComponent<Animator>()) a->Play("Result_ResultOn");
}

void ResultWin::OnEnable() {
    if (!b_ContinueOnOff) PlayResultFace();
    if (SoundManager* sound = SoundManager::soundManager()) sound->AimSound();
}

void ResultWin::Init(bool b_retry) {
    gameObject().SetActive(true);
    if (Text* t = text_stage.Get()) t->text = std::to_string(UserData::I()->stage);
    if (Text* t = text_GetCoin.Get()) {
        InGameManager* igm = world().FindObjectOfType<InGameManager>(true);
        t->text = FormatN0(igm ? igm->getgold : 0);
    }
    if (!b_retry) PlayResultFace();
}

void ResultWin::Describe(Fields<ResultWin>& f) {
    f.Field("MainAnimator", &ResultWin::MainAnimator)
        .Field("text_stage", &ResultWin::text_stage)
        .Field("text_GetCoin", &ResultWin::text_GetCoin)
        .Field("text_AdRewardGold", &ResultWin::text_AdRewardGold)
        .Field("btn_AdTry", &ResultWin::btn_AdTry)
        .Field("btn_Ad", &ResultWin::btn_Ad)
        .Field("btn_AdClose", &ResultWin::btn_AdClose)
        .Field("btn_Replay", &ResultWin::btn_Replay)
        .Field("btn_Home", &ResultWin::btn_Home)
        .Field("btn_Share", &ResultWin::btn_Share)
        .Field("b_ContinueOnOff", &ResultWin::b_ContinueOnOff)
        .Field("autoAdCount", &ResultWin::autoAdCount)
        .Method("Init", &ResultWin::Init)
        .Method("ContinueOnOff", &ResultWin::ContinueOnOff);
}

}  // namespace hf
