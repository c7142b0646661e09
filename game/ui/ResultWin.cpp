/*
 * Runs the end-of-run window, from the opening in Init to the buttons that resume, restart or
 * leave. Init activates the object, which brings in OnEnable, then fills the texts and picks the
 * title. Each button handler is attached in Start behind a wrapper that first cancels any delayed
 * call. The two rewarded videos pay through callbacks: Reward leads to RewardHome and RewardTry to
 * RewardTry2, each after a short delay. While a continue video is out, Update watches for one that
 * ends without its reward. b_ContinueOnOff says which face the next opening gets, so it has to be
 * set before the window opens.
 */
#include "game/ui/ResultWin.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "game/ads/AdControll.h"
#include "game/platform/ShareMain.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/sound/SoundManager.h"
#include "game/ui/BoardReport.h"
#include "game/ui/MainUI.h"

namespace hf {

namespace {
constexpr float kRewardDelay = 0.5f;

void Show(GameObject* g, bool on) {
    if (g && !g->destroyRequested()) g->SetActive(on);
}

}  // namespace

void ResultWin::PlayResultFace() {
    if (Animator* a = GetComponent<Animator>()) a->Play("Result_ResultOn");
}

void ResultWin::ShowSpentFace() {
    PlayResultFace();
    if (Text* t = text_Title.Get()) t->text = "GAME OVER";
}

// Only the two buttons of the offer are held; the others keep their state.
void ResultWin::SetOfferTaps(bool on) {
    for (Ref<Button>* b : {&btn_AdTry, &btn_AdClose})
        if (Button* button = b->Get()) button->interactable = on;
}

void ResultWin::Start() {
    if (Text* t = Need(*this, text_AdRewardGold, "text_AdRewardGold")) t->text = "+" + FormatN0(PlayerRules::Of(world()).RewardGold(PlayerRules::RewardKind::ResultVideo));
    // A button that acts drops the delayed call of an earlier one (home half a second after the
    // gold video must not throw a replay started meanwhile back to the lobby).
    auto on = [this](Ref<Button>& ref, const char* name, void (ResultWin::*handler)()) {
        // The listener copies the handler pointer, because the helper and its arguments are gone
        // when Start returns while the listener lives on with the button.
        if (Button* b = Need(*this, ref, name)) b->onClick.AddListener([this, handler] {
            CancelInvoke();
            (this->*handler)();
        });
    };
    on(btn_Share, "btn_Share", &ResultWin::OnShare);
    on(btn_AdTry, "btn_AdTry", &ResultWin::OnContinue);
    on(btn_Ad, "btn_Ad", &ResultWin::OnGoldVideo);
    on(btn_AdClose, "btn_AdClose", &ResultWin::OnDecline);
    on(btn_Replay, "btn_Replay", &ResultWin::OnReplay);
    on(btn_Home, "btn_Home", &ResultWin::OnHome);
}

void ResultWin::OnEnable() {
    // With the continue still open the animator stays in its default state, the offer. Init(false)
    // then switches to the result face itself.
    if (!b_ContinueOnOff) PlayResultFace();
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->AimSound();
}

void ResultWin::OnDisable() {
    // A delayed call belongs to this opening of the window.
    CancelInvoke();
    // Closing ends the wait for a video on every path, so the next opening starts with no continue
    // under way and with the offer's buttons taking taps again.
    continueOnItsWay_ = false;
    continueEarned_ = false;
    SetOfferTaps(true);
}

void ResultWin::Update() {
    // Once the reward has come, RewardTry2 is already on its way, and the end of the video must
    // not be read as a spent continue.
    if (!continueOnItsWay_ || continueEarned_) return;
    // The continue video ended without its reward (skipped, failed, or no network took it): the
    // continue is spent all the same.
    AdControll* ads = world().FindObjectOfType<AdControll>(true);
    // A missing controller counts as nothing pending, so the offer cannot stay locked waiting for
    // it.
    if (ads && ads->RewardPending()) return;
    continueOnItsWay_ = false;
    SetOfferTaps(true);
    ShowSpentFace();
}

void ResultWin::Init(bool b_retry) {
    gameObject().SetActive(true);
    if (Text* t = Need(*this, text_stage, "text_stage")) t->text = std::to_string(UserData::I(world())->stage);
    if (Text* t = Need(*this, text_GetCoin, "text_GetCoin")) {
        InGameManager* igm = world().FindObjectOfType<InGameManager>(true);
        t->text = FormatN0(igm ? igm->getgold : 0);
    }
    // A stretch that ended without clearing everything reads OUT OF BULLETS while the continue is
    // open and GAME OVER once it is spent.
    if (Text* t = text_Title.Get()) t->text = b_retry ? (b_ContinueOnOff ? "OUT OF BULLETS" : "GAME OVER") : "ALL CLEAR!";
    if (!b_retry) PlayResultFace();
    // The run's damage, as the board will rank it; the shots raise the best as they land, so a run
    // that set the best ends equal to it.
    const int damage = PlayerRules::Of(world()).RunDamage();
    const UserData* user = UserData::I(world());
    // With an old best of 900 and a run of 1200, the best already stands at 1200 here, so the test
    // must be "at least" and not "above". The check for damage above 0 keeps a run without a hit
    // from matching a best of 0.
    const bool best = damage > 0 && user && damage >= user->best_score();
    if (Text* t = text_Damage.Get()) t->text = FormatN0(damage);
    if (Text* t = text_DamageLabel.Get()) {
        t->text = best ? "NEW BEST!" : "DAMAGE";
        t->color = best ? Color{1.0f, 0.83f, 0.3f, 1} : Color{0.62f, 0.70f, 0.82f, 1};
    }
    ReportRunDamage(world());
}

void ResultWin::ShowNoVideoWindow() {
    if (MainUI* lobby = world().FindObjectOfType<MainUI>(true)) Show(Need(*lobby, lobby->g_NotADWin, "g_NotADWin"), true);
}

void ResultWin::OnContinue() {
    // Spent even when no video could be shown.
    b_ContinueOnOff = false;
    AdControll* ads = AdControll::I(world());
    // From here the wait ends in one of two ways: RewardTry marks the continue as earned, or
    // Update finds no reward pending and shows the spent face.
    if (ads && ads->IsRewardBasedVide()) {
        // The offer takes no taps while its video plays and play comes back.
        continueOnItsWay_ = true;
        SetOfferTaps(false);
        ads->RewardBasedVideoShow([this] { RewardTry(); });
    } else {
        ShowNoVideoWindow();
        ShowSpentFace();
    }
}

// This video does not touch the continue flags, so Update ignores one that ends unpaid and the
// window stays as it was.
void ResultWin::OnGoldVideo() {
    AdControll* ads = AdControll::I(world());
    if (ads && ads->IsRewardBasedVide()) ads->RewardBasedVideoShow([this] { Reward(); });
    else ShowNoVideoWindow();
}

void ResultWin::OnDecline() {
    ShowSpentFace();
    // From a count of 0, the first two declines only count up and the third is the first that can
    // draw. A failed draw leaves the count growing, so every later decline draws again. After an
    // ad the count goes to 0 and then to 1 below, so one decline passes before the next draw.
    if (autoAdCount >= 2 && world().random().Range(0, 10) <= 2) {
        autoAdCount = 0;
        if (AdControll* ads = AdControll::I(world())) ads->InterstitialShow();
    }
    ++autoAdCount;
}

void ResultWin::OnShare() {
    if (ShareMain* share = ShareMain::I(world())) share->shareImageWithText("Share", "Result");
}

// Hiding the window first also runs OnDisable, which clears the continue state. The monster, the
// stage and the run's gold are reset before NextStage begins the new run.
void ResultWin::OnReplay() {
    gameObject().SetActive(false);
    if (MainUI* lobby = world().FindObjectOfType<MainUI>(true)) lobby->DestroyMonster();
    UserData::I(world())->stage = 1;
    if (InGameManager* igm = world().FindObjectOfType<InGameManager>(true)) {
        igm->getgold = 0;
        if (Text* t = Need(*igm, igm->text_gold, "text_gold")) t->text = "0";
        igm->NextStage();
        igm->onUI = false;
        if (GameObject* hud = igm->IngameHud()) hud->SetActive(true);
    }
    // The new run gets its own continue, which the next opening reads in OnEnable.
    b_ContinueOnOff = true;
}

void ResultWin::Close() {
    if (InGameManager* igm = world().FindObjectOfType<InGameManager>(true)) igm->onUI = false;
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOff();
}

void ResultWin::OnHome() { Close(); }

void ResultWin::Reward() {
    // The gold is paid at once and only the way home is delayed. A replay pressed in between
    // cancels the trip, not the payment.
    PlayerRules::Of(world()).Reward(PlayerRules::RewardKind::ResultVideo);
    Invoke("RewardHome", kRewardDelay);
}

void ResultWin::RewardHome() {
    if (Button* b = Need(*this, btn_Home, "btn_Home")) b->onClick.Invoke();
}

void ResultWin::RewardTry() {
    // Set before the delay, so that Update leaves the offer alone until play resumes.
    continueEarned_ = true;
    Invoke("RewardTry2", kRewardDelay);
}

// Stage, run gold and monster are left as they are. b_ContinueOnOff also stays false, so the next
// opening in this run goes to the result face.
void ResultWin::RewardTry2() {
    gameObject().SetActive(false);
    if (InGameManager* igm = world().FindObjectOfType<InGameManager>(true)) {
        igm->onUI = false;
        igm->bulletSet();
        if (GameObject* hud = igm->IngameHud()) hud->SetActive(true);
    }
}

// RewardHome and RewardTry2 are also the strings handed to Invoke above, so a rename has to change
// both places.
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
        .Field("text_Title", &ResultWin::text_Title)
        .Field("text_Damage", &ResultWin::text_Damage)
        .Field("text_DamageLabel", &ResultWin::text_DamageLabel)
        .Method("Init", &ResultWin::Init)
        .Method("ContinueOnOff", &ResultWin::ContinueOnOff)
        .Method("Close", &ResultWin::Close)
        .Method("Reward", &ResultWin::Reward)
        .Method("RewardHome", &ResultWin::RewardHome)
        .Method("RewardTry", &ResultWin::RewardTry)
        .Method("RewardTry2", &ResultWin::RewardTry2);
}

}  // namespace hf
