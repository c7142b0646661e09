#include "game/ingame/InGameManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "engine/platform/Haptics.h"
#include "engine/render/Camera.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"
#include "game/ui/SaveNotice.h"
#include "game/ui/ResultWin.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
// The trailing gauge's colour once it has caught up: (206, 35, 25) / 255.
constexpr Color kGaugeRed{0.80784315f, 0.13725491f, 0.09803922f, 1.0f};

// Restarts the named clip of the legacy animation on g and shows g.
void Replay(GameObject* g, const std::string& clip) {
    if (!g) return;
    if (auto* anim = g->GetComponent<Animation>()) {
        // Stopped first so that a clip still running from the previous shot begins again.
        anim->Stop();
        anim->Play(clip);
    }
    // Shown even without an Animation, so the text on it can still be read.
    g->SetActive(true);
}

// The "+N" of gold a kill pays, under the HUD's gold (the child "GoldWon" of the in-game window).
void ShowGoldWon(Component& igm, int gold) {
    // The sign is optional: a window without this child shows nothing and logs nothing.
    Transform* sign = igm.transform().Find("GoldWon");
    if (!sign) return;
    if (Transform* count = sign->Find("Count"))
        if (Text* t = count->GetComponent<Text>()) t->text = "+" + FormatN0(gold);
    Replay(&sign->gameObject(), "GoldWon");
}

// "STAGE CLEAR" with the gold won, over the stand while the next stage comes in (the child
// "StageClear" of the in-game window; its clip brings it in after the kill's damage number).
void ShowStageClear(Component& igm, int gold) {
    Transform* sign = igm.transform().Find("StageClear");
    if (!sign) return;
    if (Transform* count = sign->Find("Panel/Gold"))
        if (Text* t = count->GetComponent<Text>()) t->text = "+" + FormatN0(gold) + " GOLD";
    Replay(&sign->gameObject(), "StageClear");
}
}  // namespace

// ================================================================ shot resolution

void InGameManager::Hit() {
    if (RaycastHit hit; AimedShot(*this, hit)) {
        HitProcess(hit);
        return;
    }
    // Into the sky: nothing was met, and the player sees the miss as on the ground.
    if (GameObject* miss = Need(*this, g_Miss, "g_Miss")) {
        miss->SetActive(true);
        if (auto* anim = miss->GetComponent<Animation>()) anim->Play("Damage_Miss");
    }
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->GunSound();
}

void InGameManager::HitProcess(const RaycastHit& m_Hit) {
    UserData* user = UserData::I(world());
    Target* target = m_Hit.collider ? m_Hit.collider->gameObject().GetComponent<Target>() : nullptr;

    if (target) {
        const int damage = DamageOf(*target);
        hp -= static_cast<float>(damage);
        StartRoutine(HPGaugeEff());
    } else if (GameObject* miss = Need(*this, g_Miss, "g_Miss")) {
        miss->SetActive(true);
        if (auto* anim = miss->GetComponent<Animation>()) anim->Play("Damage_Miss");
    }

    if (Text* t = Need(*this, text_HPCount, "text_HPCount"))
        t->text = std::to_string(static_cast<int>(std::max(0.0f, hp))) + " HP";
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->GunSound();
    if (user->vibration())
        Platform(world()).Get<Haptics>().Vibrate(target && hp <= 0 ? Haptics::Pulse::Kill : Haptics::Pulse::Shot);
    if (GameObject* bump = Need(*this, g_eff_bump, "g_eff_bump")) {
        bump->transform().SetPosition(m_Hit.point);
        Util::reBirthEff(bump);
    }

    if (target && hp <= 0) ClearStage(KillBy::Shot, m_Hit.point);
}

int InGameManager::DamageOf(const Target& target) {
    const bool critical = target.b_Critical;
    const int damage = PlayerRules::Of(world()).Shot(critical);
    const Ref<Text>& number = critical ? DamageCountCritical : DamageCountNor;
    Text* shown = Need(*this, number, critical ? "DamageCountCritical" : "DamageCountNor");
    Replay(shown ? shown->gameObject().ParentObject() : nullptr, critical ? "Damage_Cri" : "Damage_Nor");
    if (shown) shown->text = std::to_string(damage);
    return damage;
}

void InGameManager::ClearStage(KillBy by, const Vec3& hitPoint) {
    UserData* user = UserData::I(world());
    PlayerRules& rules = PlayerRules::Of(world());
    b_clear = true;
    if (Image* g = Need(*this, i_HPGauge, "i_HPGauge")) g->SetFillAmount(0);

    MainUI* lobby = MainUI::I(world());
    GameObject* monster = lobby ? lobby->g_monster.Get() : nullptr;
    if (monster && monster->destroyRequested()) monster = nullptr;
    if (GameObject* eff = Need(*this, g_eff_destroy, "g_eff_destroy")) {
        if (by == KillBy::Shot) eff->transform().SetPosition(hitPoint);
        else if (monster) eff->transform().SetPosition(monster->transform().Position());
        Util::reBirthEff(eff);
        if (auto* animator = eff->GetComponent<Animator>()) animator->Play("CameraShake_Reflash");
    }
    if (monster) world().Destroy(monster);

    const int gold = rules.StageCleared();
    // The shortcut's gold text lags behind the run's gold until the next set-up refreshes it.
    if (by == KillBy::Shortcut)
        if (Text* t = Need(*this, text_gold, "text_gold")) t->text = FormatN0(getgold);
    getgold = SaturatingAdd(getgold, gold);
    if (by == KillBy::Shot)
        if (Text* t = Need(*this, text_gold, "text_gold")) t->text = FormatN0(getgold);
    ShowGoldWon(*this, gold);
    ShowStageClear(*this, gold);

    const int stages = rules.StageCount();
    if (by == KillBy::Shortcut) log::Write(std::to_string(stages) + " " + std::to_string(user->stage));
    if (user->stage < stages) {
        user->stage += 1;
        b_NextStage = true;
        NextStageTime = 0;
    } else {
        StartRoutine(ResultWin(false));
    }
}

Routine InGameManager::HPGaugeEff() {
    const float time = 0.3f;
    // Read each time: the stage may change while the gauge trails (a kill brings the next one in).
    auto fraction = [this] {
        return hp / static_cast<float>(PlayerRules::Of(world()).Stage().HP);
    };
    if (Image* back = Need(*this, i_HPGaugeBack, "i_HPGaugeBack")) back->color = Color::White();
    if (Image* front = Need(*this, i_HPGauge, "i_HPGauge")) front->SetFillAmount(fraction());
    co_await Seconds(0.3f);
    Image* back = i_HPGaugeBack.Get();
    float from = back ? back->fillAmount() : 0.0f;
    float to = fraction();
    float t = 0;
    while (t < time) {
        float blend = std::sin(std::min(1.0f, std::max(0.0f, t / time)) * kPi / 2);
        if (Image* b = i_HPGaugeBack.Get()) {
            b->SetFillAmount(from + (to - from) * blend);
            b->color = Color::Lerp(Color::White(), kGaugeRed, blend);
        }
        co_await NextFrame();
        t += world().time().deltaTime;
    }
}

// ================================================================ input loop and stage flow

namespace {
// Shows or hides a designer object; a missing one is logged once.
void SetActive(const Component& owner, const Ref<GameObject>& r, std::string_view field, bool on) {
    if (GameObject* g = Need(owner, r, field)) g->SetActive(on);
}

// The quiet counterpart of NeedAt: an index outside the list gives null without a log line, so
// callers may pass one unchecked.
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

// Entry i of a designer list; a missing one (unset, gone, or past the list) is logged once.
template <class T>
T* NeedAt(const Component& owner, const std::vector<Ref<T>>& list, int i, std::string_view field) {
    if (T* p = At(list, i)) return p;
    LogMissingReference(owner, std::string(field) + "[" + std::to_string(i) + "]");
    return nullptr;
}

// The in-game copy of the lobby gun (a destroyed one counts as none).
GameObject* IngameGun(World& world) {
    MainUI* lobby = MainUI::I(world);
    GameObject* g = lobby ? lobby->Gun_Ingame.Get() : nullptr;
    return g && !g->destroyRequested() ? g : nullptr;
}

// Moves the in-game gun's holder along world x. The holder's animator places it again after
// Update (frame step 7), so the move leaves no trace on screen.
void NudgeGunHolder(World& world) {
    if (GameObject* gun = IngameGun(world))
        if (Transform* holder = gun->transform().Parent()) holder->Translate(Vec3(10, 0, 0));
}

// Place of the bonus bullet's icon in g_bullet. Whether that icon is active is itself the record
// of the bonus being available; no separate flag is kept.
constexpr int kBonusSlot = 6;
constexpr int kDevJumpStage = 100;
}  // namespace

bool InGameManager::DevKeysOn() const {
    const std::string v = world().Setting("devKeys");  // declared with the build's default
    return v == "true" || v == "1";
}

GameObject* InGameManager::IngameHud() const { return FindChildOf(world(), "IngameWin", "IngameUI"); }

void InGameManager::Start() {
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (GameObject* aim = NeedAt(*this, g_Aim, UserData::I(world())->selArm, "g_Aim")) aim->SetActive(false);
    if (CustomButton* pause = Need(*this, btn_Pause, "btn_Pause"))
        pause->onCustomDown.AddListener([this](CustomButton* b) { OnPointerDown(b); });
}

void InGameManager::OnPointerDown(CustomButton* /*eventData*/) {
    onUI = true;
    pausePressed_ = true;
}

void InGameManager::b_onUI(bool /*mbool*/) {
    onUI = false;
    pausePressed_ = false;
}

void InGameManager::Update() {
    World& w = world();
    const Input& in = w.input();
    const float dt = w.time().deltaTime;

    if (DevKeysOn()) DeveloperKeys(in);
    // A press on the pause button that the system took back opened nothing: play on.
    if (pausePressed_ && in.PointerCancelled()) b_onUI(false);
    if (b_fire || onUI) return;
    CountDownToNextStage(dt);
    NudgeGunHolder(world());
    if (InputDelayRunning(dt)) return;
    if (Press(in)) return;
    if (Hold(in, dt)) return;
    Release(in);
}

void InGameManager::DeveloperKeys(const Input& in) {
    if (in.KeyDown(Key::C)) Clear();
    if (in.KeyDown(Key::B)) {
        Clear();
        // The jump goes to stage 100, or to the last stage of a shorter table: a stage past the
        // table has no record to set up.
        const int stages = PlayerRules::Of(world()).StageCount();
        UserData::I(world())->stage = std::max(1, std::min(kDevJumpStage, stages));
    }
}

void InGameManager::CountDownToNextStage(float dt) {
    if (!b_NextStage) return;
    NextStageTime += dt;
    if (NextStageTime >= NextStageTimeMax) {
        b_NextStage = false;
        NextStage();
    }
}

// True while touches have to wait. The count runs from StartDelayTime up to StartDelayMax, so a
// lower starting value means a longer wait, and the frame that reaches the limit already accepts
// input.
bool InGameManager::InputDelayRunning(float dt) {
    if (!b_StartDelay) return false;
    StartDelayTime += dt;
    if (StartDelayTime < StartDelayMax) return true;
    b_StartDelay = false;
    return false;
}

bool InGameManager::Press(const Input& in) {
    if (!in.PointerDown() || b_touch) return false;
    const Vec2 p = in.PointerPosition();
    if (zoomHeld_) {
        // Tap to zoom: a finger on the held zoom drags the aim, or fires when it lifts unmoved.
        b_touch = true;
        startPos = Vec3(p.x, p.y, 0);
        touchTime = 0;
        touchPath_ = 0;
        if ((in.PointerUp() || in.PointerCancelled()) && !in.PointerHeld()) Release(in);
        return true;
    }
    PressStep(in);
    if (GameObject* hud = IngameHud()) hud->SetActive(false);
    // Let go within the same frame (a fast click, a touchpad tap): the release ends the touch as it
    // would a frame later; not zoomed yet, so no shot. Left held, the next press would drag from here.
    if ((in.PointerUp() || in.PointerCancelled()) && !in.PointerHeld()) Release(in);
    return true;
}

bool InGameManager::Hold(const Input& in, float dt) {
    if (!in.PointerHeld() || !b_touch) return false;
    const Held h = HoldStep(in, dt, UserData::I(world())->controlSpeed());
    touchPath_ += h.dragPixels;
    if (h.zoomIn) ZoomIn();
    if (h.turned) Turn(h.turn);
    return true;
}

void InGameManager::Turn(const Vec3& angles) {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetEulerAngles(cam->EulerAngles() + angles);
}

void InGameManager::ZoomIn() {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam"))
        if (Animator* a = cam->GetComponent<Animator>()) a->SetEnabled(false);
    b_zoom = true;
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomIn;
    if (GameObject* aim = NeedAt(*this, g_Aim, UserData::I(world())->selArm, "g_Aim")) aim->SetActive(true);
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->AimSound();
    StartRoutine(AimRunOut());
    if (GameObject* gun = IngameGun(world())) gun->SetActive(false);
}

void InGameManager::Release(const Input& in) {
    if (in.PointerCancelled()) {
        // The system took the touch (the notification shade, a call, a palm): no shot, the wide
        // view and the HUD back, as before the press.
        if (CancelStep(in)) {
            DropHeldZoom();
            if (GameObject* hud = IngameHud()) hud->SetActive(true);
        }
        return;
    }
    if (!ReleaseStep(in)) return;
    if (TapZoomOn()) {
        ReleaseTapZoom();
        return;
    }
    if (b_zoom) Fire();
}

bool InGameManager::TapZoomOn() const {
    const UserData* user = UserData::I(world());
    return user && user->tapZoom();
}

namespace {
// A touch on the held zoom that travelled less than this (in inches) is a tap: it fires.
constexpr float kTapSlopInches = 0.05f;
}  // namespace

// Handles the two kinds of release under tap to zoom: the one that leaves the view zoomed, and the
// later ones that fire or merely end a drag.
void InGameManager::ReleaseTapZoom() {
    if (zoomHeld_) {
        // At 160 dots per inch the limit is 0.05 * 160 = 8 pixels; a longer path moved the aim,
        // and the zoom stays held.
        if (touchPath_ <= kTapSlopInches * world().input().Dpi()) Fire();
        return;
    }
    if (b_zoomOff) return;  // a drag before the zoom only turned the view
    if (!b_zoom) ZoomIn();  // a tap quicker than the zoom's hold time
    // From now on Press takes a touch as a drag or a shot on this zoom and skips its usual first
    // step.
    zoomHeld_ = true;
    // The HUD (and on it the pause button) comes back while the zoom waits for its next tap.
    if (GameObject* hud = IngameHud()) hud->SetActive(true);
}

void InGameManager::DropHeldZoom() {
    zoomHeld_ = false;
    if (!b_zoom) return;
    b_zoom = false;
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
    if (UserData* user = UserData::I(world()))
        if (GameObject* aim = NeedAt(*this, g_Aim, user->selArm, "g_Aim")) aim->SetActive(false);
    if (GameObject* gun = IngameGun(world())) gun->SetActive(true);
}

void InGameManager::Fire() {
    zoomHeld_ = false;
    FireStep(NeedAt(*this, g_Aim, UserData::I(world())->selArm, "g_Aim"));
    if (GameObject* gun = IngameGun(world())) gun->SetActive(true);
    Hit();
    StartRoutine(ZoomOutDelay());
    if (GameObject* hud = IngameHud()) hud->SetActive(true);

    SpendBullet();

    if (b_clear) {
        b_StartDelay = true;
        StartDelayTime = -10;
        b_clear = false;
    } else if (bullet <= 0) {
        onUI = true;
        StartRoutine(ResultWin(true));
    }
}

void InGameManager::SpendBullet() {
    // The bonus bullet goes first.
    GameObject* bonus = At(g_bullet, kBonusSlot);
    if (bonus && bonus->activeSelf()) {
        bonus->SetActive(false);
    } else {
        // Lowered first, because the new count is also the index of the icon to hide: going from 5
        // to 4 hides entry 4, the fifth icon.
        bullet -= 1;
        if (GameObject* icon = NeedAt(*this, g_bullet, bullet, "g_bullet")) icon->SetActive(false);
    }
}

void InGameManager::OnDisable() {
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOff();
    b_touch = false;
    pausePressed_ = false;
    // A zoom (held by a finger, or by tap to zoom) loses its sway routine and its touch with this
    // object: leave it, so the screen comes back wide.
    if (zoomHeld_ || b_zoom) DropHeldZoom();
    // The zoom-out routine ends with this object; left pending, b_fire would block the loop for good
    // once the screen comes back. Finish it now instead.
    if (b_fire) {
        if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
        if (UserData* user = UserData::I(world()))
            if (GameObject* aim = NeedAt(*this, g_Aim, user->selArm, "g_Aim")) aim->SetActive(false);
        b_fire = false;
    }
}

void InGameManager::bulletSet() {
    bullet = PlayerRules::Of(world()).Bullets();
    for (int i = 0; i < static_cast<int>(g_bulletBack.size()); ++i) {
        const bool on = i < bullet;
        SetActive(*this, g_bulletBack[static_cast<size_t>(i)], "g_bulletBack[" + std::to_string(i) + "]", on);
        if (GameObject* icon = NeedAt(*this, g_bullet, i, "g_bullet")) icon->SetActive(on);
    }
    if (GameObject* bonus = NeedAt(*this, g_bullet, kBonusSlot, "g_bullet")) bonus->SetActive(false);
}

Routine InGameManager::AimRunOut() {
    for (SwayBegin(world()); SwayFrame(*this);) co_await NextFrame();
}

Routine InGameManager::ZoomOutDelay() {
    co_await Seconds(0.2f);
    ZoomedOut(*this);
    if (GameObject* aim = NeedAt(*this, g_Aim, UserData::I(world())->selArm, "g_Aim")) aim->SetActive(false);
}

void InGameManager::Init() {
    UserData* user = UserData::I(world());
    if (GameObject* g = g_OutOfBullets.Get()) g->SetActive(false);
    const bool tap = TapZoomOn();
    if (Text* t = text_Hint.Get())
        t->text = tap ? "TAP TO ZOOM  \u00b7  DRAG TO AIM  \u00b7  TAP TO FIRE" : "HOLD TO ZOOM  \u00b7  DRAG TO AIM  \u00b7  RELEASE TO FIRE";
    if (Text* t = text_HintShort.Get())
        t->text = tap ? "TAP TO ZOOM\nDRAG TO AIM\nTAP TO FIRE" : "HOLD TO ZOOM\nDRAG TO AIM\nRELEASE TO FIRE";

    for (int i = 0; i < static_cast<int>(g_Aim.size()); ++i)
        if (GameObject* aim = NeedAt(*this, g_Aim, i, "g_Aim")) aim->SetActive(false);
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetLocalEulerAngles(Vec3(0, 0, 0));
    b_fire = false;
    onUI = false;
    // A kill by the developer shortcut fires no shot to take this back; left set, the next shot that
    // does not kill would block input as if it had.
    b_clear = false;
    if (zoomHeld_) DropHeldZoom();

    if (Text* t = Need(*this, DamageCountNor, "DamageCountNor"))
        if (GameObject* g = t->gameObject().ParentObject()) g->SetActive(false);
    if (Text* t = Need(*this, DamageCountCritical, "DamageCountCritical"))
        if (GameObject* g = t->gameObject().ParentObject()) g->SetActive(false);
    SetActive(*this, g_Miss, "g_Miss", false);
    if (Transform* sign = transform().Find("StageClear")) sign->gameObject().SetActive(false);
    SetActive(*this, g_eff_destroy, "g_eff_destroy", false);
    SetActive(*this, g_eff_bump, "g_eff_bump", false);

    if (Text* t = Need(*this, text_gold, "text_gold")) t->text = FormatN0(getgold);
    if (Text* t = Need(*this, text_stage, "text_stage")) {
        const std::string n = std::to_string(user->stage);
        t->text = "STAGE." + (user->stage >= 0 && user->stage <= 9 ? "0" + n : n);
    }

    PlayerRules::Of(world()).StageStarted();

    if (GameObject* dots = Need(*this, g_stageDot, "g_stageDot"))
        if (Transform* marker = Need(*this, t_thisDot, "t_thisDot")) {
            const int i = ((user->stage - 1) % 10 + 10) % 10;
            if (Transform* dot = dots->transform().GetChild(i)) marker->SetPosition(dot->Position());
        }

    if (Image* g = Need(*this, i_HPGauge, "i_HPGauge")) g->SetFillAmount(1);
    if (Image* g = Need(*this, i_HPGaugeBack, "i_HPGaugeBack")) g->SetFillAmount(1);

    const StageData& stage = PlayerRules::Of(world()).Stage();
    if (Text* t = Need(*this, text_npcName, "text_npcName")) {
        const MainUI* lobby = MainUI::I(world());
        const int m = lobby ? lobby->monsterIndex : 0;
        t->text = m >= 0 && m < static_cast<int>(stage.Monster.size()) ? stage.Monster[static_cast<size_t>(m)].Name : "";
    }

    SetActive(*this, AdViewBounsWin, "AdViewBounsWin", stage.b_BonusBullet);
    onUI = stage.b_BonusBullet;

    bulletSet();

    hp = static_cast<float>(stage.HP);
    if (Text* t = Need(*this, text_HPCount, "text_HPCount")) t->text = std::to_string(stage.HP) + " HP";

    b_StartDelay = true;
    StartDelayTime = 0;

    NudgeGunHolder(world());

    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;

    b_NextStage = false;
}

void InGameManager::NextStage() {
    if (MainUI* lobby = MainUI::I(world())) {
        lobby->MakeMonster();
        if (Transform* cam = Need(*this, t_Cam, "t_Cam")) Util::forciblyPlay(&cam->gameObject(), "Camera_IngameOn");
        Util::forciblyPlay(world().Find("IngameWin"), "IngameOpen");
        Util::forciblyPlay(world().Find("Plane"), "StageBase_NewOpen");
        Util::forciblyPlay(Need(*lobby, lobby->TargetObj, "TargetObj"), "Target_Reflash");
    }
    Init();
}

// The zero vector only fills the parameter; ClearStage uses the point for shots alone.
void InGameManager::Clear() { ClearStage(KillBy::Shortcut, Vec3(0, 0, 0)); }

Routine InGameManager::ResultWin(bool b_retry) {
    onUI = true;
    if (CustomButton* pause = Need(*this, btn_Pause, "btn_Pause")) pause->SetEnabled(false);
    // The wait says why play stopped.
    if (GameObject* g = g_OutOfBullets.Get()) g->SetActive(b_retry);
    co_await Seconds(2.0f);
    if (GameObject* g = g_OutOfBullets.Get()) g->SetActive(false);
    if (CustomButton* pause = Need(*this, btn_Pause, "btn_Pause")) pause->SetEnabled(true);
    if (hf::ResultWin* win = Need(*this, mResultWin, "mResultWin")) win->Init(b_retry);
    if (GameObject* hud = IngameHud()) hud->SetActive(false);
}

// ================================================================ state dump

void InGameManager::DumpState(World& world, Json& out) {
    // Looks things up without creating them: a dump must not change what it shows.
    const UserData* user = world.FindObjectOfType<UserData>(true);
    const InGameManager* igm = world.FindObjectOfType<InGameManager>(true);
    if (user) {
        out["stage"] = user->stage;
        out["gold"] = user->gold();
        out["total_score"] = user->total_score;
        out["best_stage"] = user->best_stage();
        out["best_score"] = user->best_score();
    }
    out["saving"] = world.prefs().Mode() == StoreMode::Saves;
    if (const SaveNotice* notice = world.FindObjectOfType<SaveNotice>(true)) out["notSavedNotice"] = notice->Showing();
    // What the lobby's gold pill shows (it counts a gain up to the profile's gold).
    if (const MainUI* lobby = world.FindObjectOfType<MainUI>(true))
        if (const Text* pill = lobby->text_gold.Get()) out["lobbyGoldText"] = pill->text;
    if (!igm) return;
    out["hp"] = igm->hp;
    out["bullet"] = igm->bullet;
    const GameObject* bonus = At(igm->g_bullet, kBonusSlot);
    out["bonus_bullet"] = bonus && bonus->activeSelf();
    out["getgold"] = igm->getgold;
    out["onUI"] = igm->onUI;
    out["b_zoom"] = igm->b_zoom;
    out["b_fire"] = igm->b_fire;
    if (const Transform* cam = igm->t_Cam.Get()) {
        const Camera* c = cam->GetComponent<Camera>();
        out["camera_fov"] = c ? Json(c->fieldOfView) : Json();
        const Vec3 e = cam->EulerAngles();
        out["camera_euler"] = {e.x, e.y, e.z};
    }
}

// ================================================================ designer fields

void InGameManager::Describe(Fields<InGameManager>& f) {
    f.Field("t_Cam", &InGameManager::t_Cam)
        .Field("startPos", &InGameManager::startPos)
        .Field("endPos", &InGameManager::endPos)
        .Field("touchTime", &InGameManager::touchTime)
        .Field("touchTimeStandard", &InGameManager::touchTimeStandard)
        .Field("disStandard", &InGameManager::disStandard)
        .Field("b_touch", &InGameManager::b_touch)
        .Field("b_zoom", &InGameManager::b_zoom)
        .Field("b_zoomOff", &InGameManager::b_zoomOff)
        .Field("fovZoomIn", &InGameManager::fovZoomIn)
        .Field("fovZoomOut", &InGameManager::fovZoomOut)
        .Field("g_Aim", &InGameManager::g_Aim)
        .Field("g_eff_bump", &InGameManager::g_eff_bump)
        .Field("g_eff_destroy", &InGameManager::g_eff_destroy)
        .Field("straightDis", &InGameManager::straightDis)
        .Field("downAngle", &InGameManager::downAngle)
        .Field("b_fire", &InGameManager::b_fire)
        .Field("b_clear", &InGameManager::b_clear)
        .Field("hp", &InGameManager::hp)
        .Field("bullet", &InGameManager::bullet)
        .Field("getgold", &InGameManager::getgold)
        .Field("text_gold", &InGameManager::text_gold)
        .Field("text_stage", &InGameManager::text_stage)
        .Field("g_stageDot", &InGameManager::g_stageDot)
        .Field("t_thisDot", &InGameManager::t_thisDot)
        .Field("i_HPGauge", &InGameManager::i_HPGauge)
        .Field("i_HPGaugeBack", &InGameManager::i_HPGaugeBack)
        .Field("text_HPCount", &InGameManager::text_HPCount)
        .Field("text_npcName", &InGameManager::text_npcName)
        .Field("btn_Pause", &InGameManager::btn_Pause)
        .Field("g_OutOfBullets", &InGameManager::g_OutOfBullets)
        .Field("text_Hint", &InGameManager::text_Hint)
        .Field("text_HintShort", &InGameManager::text_HintShort)
        .Field("g_Orgbullet", &InGameManager::g_Orgbullet)
        .Field("g_OrgbulletBack", &InGameManager::g_OrgbulletBack)
        .Field("g_bulletBack", &InGameManager::g_bulletBack)
        .Field("g_bullet", &InGameManager::g_bullet)
        .Field("mResultWin", &InGameManager::mResultWin)
        .Field("DamageCountNor", &InGameManager::DamageCountNor)
        .Field("DamageCountCritical", &InGameManager::DamageCountCritical)
        .Field("g_Miss", &InGameManager::g_Miss)
        .Field("AdViewBounsWin", &InGameManager::AdViewBounsWin)
        .Field("onUI", &InGameManager::onUI)
        .Field("b_NextStage", &InGameManager::b_NextStage)
        .Field("NextStageTime", &InGameManager::NextStageTime)
        .Field("NextStageTimeMax", &InGameManager::NextStageTimeMax)
        .Field("b_StartDelay", &InGameManager::b_StartDelay)
        .Field("StartDelayTime", &InGameManager::StartDelayTime)
        .Field("StartDelayMax", &InGameManager::StartDelayMax)
        .Method("b_onUI", &InGameManager::b_onUI)
        .Method("bulletSet", &InGameManager::bulletSet)
        .Method("Init", &InGameManager::Init)
        .Method("NextStage", &InGameManager::NextStage)
        .Method("Clear", &InGameManager::Clear);
}

}  // namespace hf
