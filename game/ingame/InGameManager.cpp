#include "game/ingame/InGameManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "engine/render/Camera.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"
#include "game/ui/ResultWin.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
constexpr float kPi = 3.14159265358979f;
// The trailing gauge's colour once it has caught up: (206, 35, 25) / 255.
constexpr Color kGaugeRed{0.80784315f, 0.13725491f, 0.09803922f, 1.0f};

// Restarts the named clip of the legacy animation on g and shows g.
void Replay(GameObject* g, const std::string& clip) {
    if (!g) return;
    if (auto* anim = g->GetComponent<Animation>()) {
        anim->Stop();
        anim->Play(clip);
    }
    g->SetActive(true);
}

// Stage n is StageDB[n - 1]. A stage number past the table (the developer jump to stage 100) reads
// the nearest stage instead of memory that is not there.
const StageData& StageOf(const DataManager& data, int stage) {
    const int last = static_cast<int>(data.StageDB.size()) - 1;
    const int i = std::clamp(stage - 1, 0, std::max(0, last));
    if (i != stage - 1) log::Write("InGameManager: stage " + std::to_string(stage) + " is not in the stage table");
    return data.StageDB[static_cast<size_t>(i)];
}

// The "+N" of gold a kill pays, under the HUD's gold (the child "GoldWon" of the in-game window).
void ShowGoldWon(Component& igm, int gold) {
    Transform* sign = igm.transform().Find("GoldWon");
    if (!sign) return;
    if (Transform* count = sign->Find("Count"))
        if (Text* t = count->GetComponent<Text>()) t->text = "+" + FormatN0(gold);
    Replay(&sign->gameObject(), "GoldWon");
}

GameObject* ParentObject(Text* t) {
    if (!t) return nullptr;
    Transform* p = t->transform().Parent();
    return p ? &p->gameObject() : nullptr;
}
}  // namespace

// ================================================================ shot resolution

void InGameManager::Hit() {
    Transform* cam = t_Cam.Get();
    if (!cam) return;
    World& w = world();
    const Vec3 origin = cam->Position();
    const Vec3 forward = cam->Forward();
    RaycastHit hit;
    if (Raycast(w, origin, forward, hit, straightDis, kDefaultRaycastLayers)) {
        HitProcess(hit);
        return;
    }
    // Past straightDis the view is lowered a little, so a monster far off on its stand is still met.
    if (Raycast(w, origin, forward + Vec3(0, -0.01f, 0), hit, std::numeric_limits<float>::infinity(),
                kDefaultRaycastLayers))
        HitProcess(hit);
}

void InGameManager::HitProcess(const RaycastHit& m_Hit) {
    UserData* user = UserData::I();
    DataManager* data = DataManager::I();
    Target* target = m_Hit.collider ? m_Hit.collider->gameObject().GetComponent<Target>() : nullptr;

    if (target) {
        const ArmoryData& arm = data->ArmoryDB[static_cast<size_t>(user->selArm)];
        const UserData::myArmory& mine = user->myArmoryList[static_cast<size_t>(user->selArm)];
        const float max = arm.damageMax[static_cast<size_t>(mine.damageLv)];
        const float min = arm.damageMin[static_cast<size_t>(mine.damageLv)];
        const float crit = arm.critical[static_cast<size_t>(mine.criticalLv)];
        const float base = world().random().Range(min, max);
        int damage;
        if (target->b_Critical) {
            Replay(ParentObject(DamageCountCritical.Get()), "Damage_Cri");
            damage = static_cast<int>(crit * base);
            if (Text* t = DamageCountCritical.Get()) t->text = std::to_string(damage);
        } else {
            Replay(ParentObject(DamageCountNor.Get()), "Damage_Nor");
            damage = static_cast<int>(base);
            if (Text* t = DamageCountNor.Get()) t->text = std::to_string(damage);
        }
        hp -= static_cast<float>(damage);
        user->total_score += damage;
        StartRoutine(HPGaugeEff());
        if (user->total_score > user->best_score()) user->best_score(user->total_score);
    } else if (GameObject* miss = g_Miss.Get()) {
        miss->SetActive(true);
        if (auto* anim = miss->GetComponent<Animation>()) anim->Play("Damage_Miss");
    }

    if (Text* t = text_HPCount.Get()) t->text = std::to_string(static_cast<int>(std::max(0.0f, hp))) + " HP";
    if (SoundManager* sound = SoundManager::soundManager()) sound->GunSound();
    if (GameObject* bump = g_eff_bump.Get()) {
        bump->transform().SetPosition(m_Hit.point);
        Util::reBirthEff(bump);
    }

    if (target && hp <= 0) {
        b_clear = true;
        if (Image* g = i_HPGauge.Get()) g->SetFillAmount(0);
        if (GameObject* eff = g_eff_destroy.Get()) {
            eff->transform().SetPosition(m_Hit.point);
            Util::reBirthEff(eff);
            if (auto* animator = eff->GetComponent<Animator>()) animator->Play("CameraShake_Reflash");
        }
        if (MainUI* lobby = MainUI::I())
            if (GameObject* monster = lobby->g_monster.Get()) world().Destroy(monster);
        const int stages = static_cast<int>(data->StageDB.size());
        const StageData& stage = StageOf(*data, user->stage);
        user->gold(user->gold() + stage.GetGold);
        getgold += stage.GetGold;
        if (Text* t = text_gold.Get()) t->text = FormatN0(getgold);
        ShowGoldWon(*this, stage.GetGold);
        if (user->stage < stages) {
            user->stage += 1;
            b_NextStage = true;
            NextStageTime = 0;
        } else {
            StartRoutine(ResultWin(false));
        }
    }
}

Routine InGameManager::HPGaugeEff() {
    const float time = 0.3f;
    // Read each time: the stage may change while the gauge trails (a kill brings the next one in).
    auto fraction = [this] {
        const StageData& s = StageOf(*DataManager::I(), UserData::I()->stage);
        return hp / static_cast<float>(s.HP);
    };
    if (Image* back = i_HPGaugeBack.Get()) back->color = Color::White();
    if (Image* front = i_HPGauge.Get()) front->SetFillAmount(fraction());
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
void SetActive(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = r.Get()) g->SetActive(on);
}

template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].Get() : nullptr;
}

// The in-game copy of the lobby gun (a destroyed one counts as none).
GameObject* IngameGun() {
    MainUI* lobby = MainUI::I();
    GameObject* g = lobby ? lobby->Gun_Ingame.Get() : nullptr;
    return g && !g->destroyRequested() ? g : nullptr;
}

// Moves the in-game gun's holder along world x. The holder's animator places it again after
// Update (frame step 7), so the move leaves no trace on screen.
void NudgeGunHolder() {
    if (GameObject* gun = IngameGun())
        if (Transform* holder = gun->transform().Parent()) holder->Translate(Vec3(10, 0, 0));
}

constexpr int kBonusSlot = 6;
constexpr int kDevJumpStage = 100;
}  // namespace

bool InGameManager::DevKeysOn() const {
    const std::string v = world().Setting("devKeys", HF_DEV_KEYS_DEFAULT ? "true" : "false");
    return v == "true" || v == "1";
}

GameObject* InGameManager::IngameHud() const {
    GameObject* win = world().Find("IngameWin");
    if (!win) return nullptr;
    Transform* hud = win->transform().Find("IngameUI");
    return hud ? &hud->gameObject() : nullptr;
}

void InGameManager::Start() {
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (GameObject* aim = At(g_Aim, UserData::I()->selArm)) aim->SetActive(false);
    if (CustomButton* pause = btn_Pause.Get())
        pause->onCustomDown.AddListener([this](CustomButton* b) { OnPointerDown(b); });
}

void InGameManager::OnPointerDown(CustomButton* /*eventData*/) { onUI = true; }

void InGameManager::b_onUI(bool /*mbool*/) { onUI = false; }

void InGameManager::Update() {
    World& w = world();
    const Input& in = w.input();
    const float dt = w.time().deltaTime;

    if (DevKeysOn()) {
        if (in.KeyDown(Key::C)) Clear();
        if (in.KeyDown(Key::B)) {
            Clear();
            // The jump goes to stage 100, or to the last stage of a shorter table: a stage past the
            // table has no record to set up.
            const int stages = static_cast<int>(DataManager::I()->StageDB.size());
            UserData::I()->stage = std::max(1, std::min(kDevJumpStage, stages));
        }
    }

    if (b_fire || onUI) return;

    if (b_NextStage) {
        NextStageTime += dt;
        if (NextStageTime >= NextStageTimeMax) {
            b_NextStage = false;
            NextStage();
        }
    }

    NudgeGunHolder();

    if (b_StartDelay) {
        StartDelayTime += dt;
        if (StartDelayTime < StartDelayMax) return;
        b_StartDelay = false;
    }

    UserData* user = UserData::I();
    const Vec2 p = in.PointerPosition();
    const float dpi = in.Dpi();

    if (in.PointerDown() && !b_touch) {
        b_touch = true;
        startPos = Vec3(p.x, p.y, 0);
        touchTime = 0;
        b_zoom = false;
        b_zoomOff = false;
        if (GameObject* hud = IngameHud()) hud->SetActive(false);
        return;
    }

    if (in.PointerHeld() && b_touch) {
        touchTime += dt;
        Transform* cam = t_Cam.Get();
        if (b_zoom) {
            const float f = (user->controlSpeed() + 4) / 3;
            if (cam)
                cam->SetEulerAngles(cam->EulerAngles() + Vec3(dpi * (startPos.y - p.y) / 10000 * f,
                                                              (p.x - startPos.x) * dpi / 10000 * f, 0));
            startPos = Vec3(p.x, p.y, 0);
            return;
        }
        if (!b_zoomOff && touchTime > touchTimeStandard) {
            if (cam)
                if (Animator* a = cam->GetComponent<Animator>()) a->SetEnabled(false);
            b_zoom = true;
            if (Camera* c = mCam.Get()) c->fieldOfView = fovZoomIn;
            if (GameObject* aim = At(g_Aim, user->selArm)) aim->SetActive(true);
            if (SoundManager* sound = SoundManager::soundManager()) sound->AimSound();
            StartRoutine(AimRunOut());
            if (GameObject* gun = IngameGun()) gun->SetActive(false);
        }
        if (glm::length(Vec2(startPos) - p) > disStandard * dpi) {
            b_zoomOff = true;
            if (cam)
                cam->SetEulerAngles(cam->EulerAngles() +
                                    Vec3(dpi * (startPos.y - p.y) / 10000, (p.x - startPos.x) * dpi / 10000, 0));
            startPos = Vec3(p.x, p.y, 0);
        }
        return;
    }

    if (in.PointerUp() && b_touch) {
        b_touch = false;
        if (!b_zoom) return;

        b_fire = true;
        b_zoom = false;
        if (GameObject* gun = IngameGun()) gun->SetActive(true);
        if (GameObject* aim = At(g_Aim, user->selArm))
            if (Animator* a = aim->GetComponent<Animator>()) a->Play("aim");
        Hit();
        StartRoutine(ZoomOutDelay());
        if (GameObject* hud = IngameHud()) hud->SetActive(true);

        GameObject* bonus = At(g_bullet, kBonusSlot);
        if (bonus && bonus->activeSelf()) {
            bonus->SetActive(false);
        } else {
            bullet -= 1;
            if (GameObject* icon = At(g_bullet, bullet)) icon->SetActive(false);
        }

        if (b_clear) {
            b_StartDelay = true;
            StartDelayTime = -10;
            b_clear = false;
        } else if (bullet <= 0) {
            onUI = true;
            StartRoutine(ResultWin(true));
        }
    }
}

void InGameManager::OnDisable() {
    if (SoundManager* sound = SoundManager::soundManager()) sound->IngameBGSoundOff();
    b_touch = false;
    // The zoom-out routine ends with this object; left pending, b_fire would block the loop for good
    // once the screen comes back. Finish it now instead.
    if (b_fire) {
        if (Camera* c = mCam.Get()) c->fieldOfView = fovZoomOut;
        if (UserData* user = UserData::I())
            if (GameObject* aim = At(g_Aim, user->selArm)) aim->SetActive(false);
        b_fire = false;
    }
}

void InGameManager::bulletSet() {
    UserData* user = UserData::I();
    const ArmoryData& arm = DataManager::I()->ArmoryDB[static_cast<size_t>(user->selArm)];
    const UserData::myArmory& mine = user->myArmoryList[static_cast<size_t>(user->selArm)];
    bullet = arm.bullet[static_cast<size_t>(mine.bulletLv)];
    for (int i = 0; i < static_cast<int>(g_bulletBack.size()); ++i) {
        const bool on = i < bullet;
        SetActive(g_bulletBack[static_cast<size_t>(i)], on);
        if (GameObject* icon = At(g_bullet, i)) icon->SetActive(on);
    }
    if (GameObject* bonus = At(g_bullet, kBonusSlot)) bonus->SetActive(false);
}

Routine InGameManager::AimRunOut() {
    UserData* user = UserData::I();
    const ArmoryData& arm = DataManager::I()->ArmoryDB[static_cast<size_t>(user->selArm)];
    const float moveTime = 1;
    const float speed = 100 * arm.control[static_cast<size_t>(user->myArmoryList[static_cast<size_t>(user->selArm)].controlLv)];
    Random& random = world().random();
    while (b_zoom) {
        Vec3 v(random.Range(-speed, speed), random.Range(-speed, speed), 0);
        Vec3 to2(0, 0, 0);
        float t = 0;
        while (t < moveTime * 0.5f && b_zoom) {
            const float limit = std::sin(std::min(1.0f, std::max(0.0f, t / moveTime)) * kPi / 2);
            const float len = glm::length(v);
            const Vec3 offset = len <= limit ? v : v * (limit / len);
            if (Transform* cam = t_Cam.Get()) cam->SetEulerAngles(cam->EulerAngles() + offset - to2);
            to2 = offset;
            co_await NextFrame();
            t += world().time().deltaTime;
        }
    }
}

Routine InGameManager::ZoomOutDelay() {
    co_await Seconds(0.2f);
    if (Camera* c = mCam.Get()) c->fieldOfView = fovZoomOut;
    if (GameObject* aim = At(g_Aim, UserData::I()->selArm)) aim->SetActive(false);
    b_fire = false;
}

void InGameManager::Init() {
    UserData* user = UserData::I();
    DataManager* data = DataManager::I();

    for (const Ref<GameObject>& aim : g_Aim) SetActive(aim, false);
    if (Transform* cam = t_Cam.Get()) cam->SetLocalEulerAngles(Vec3(0, 0, 0));
    b_fire = false;
    onUI = false;

    if (GameObject* g = ParentObject(DamageCountNor.Get())) g->SetActive(false);
    if (GameObject* g = ParentObject(DamageCountCritical.Get())) g->SetActive(false);
    SetActive(g_Miss, false);
    SetActive(g_eff_destroy, false);
    SetActive(g_eff_bump, false);

    if (Text* t = text_gold.Get()) t->text = FormatN0(getgold);
    if (Text* t = text_stage.Get()) {
        const std::string n = std::to_string(user->stage);
        t->text = "STAGE." + (user->stage >= 0 && user->stage <= 9 ? "0" + n : n);
    }

    if (user->best_stage() < user->stage) user->best_stage(user->stage);

    if (GameObject* dots = g_stageDot.Get())
        if (Transform* marker = t_thisDot.Get()) {
            const int i = ((user->stage - 1) % 10 + 10) % 10;
            if (Transform* dot = dots->transform().GetChild(i)) marker->SetPosition(dot->Position());
        }

    if (Image* g = i_HPGauge.Get()) g->SetFillAmount(1);
    if (Image* g = i_HPGaugeBack.Get()) g->SetFillAmount(1);

    const StageData& stage = StageOf(*data, user->stage);
    if (Text* t = text_npcName.Get()) {
        const MainUI* lobby = MainUI::I();
        const int m = lobby ? lobby->monsterIndex : 0;
        t->text = m >= 0 && m < static_cast<int>(stage.Monster.size()) ? stage.Monster[static_cast<size_t>(m)].Name : "";
    }

    SetActive(AdViewBounsWin, stage.b_BonusBullet);
    onUI = stage.b_BonusBullet;

    bulletSet();

    hp = static_cast<float>(stage.HP);
    if (Text* t = text_HPCount.Get()) t->text = std::to_string(stage.HP) + " HP";

    b_StartDelay = true;
    StartDelayTime = 0;

    NudgeGunHolder();

    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (Camera* c = mCam.Get()) c->fieldOfView = fovZoomOut;

    b_NextStage = false;
}

void InGameManager::NextStage() {
    if (MainUI* lobby = MainUI::I()) {
        lobby->MakeMonster();
        if (Transform* cam = t_Cam.Get()) Util::forciblyPlay(&cam->gameObject(), "Camera_IngameOn");
        Util::forciblyPlay(world().Find("IngameWin"), "IngameOpen");
        Util::forciblyPlay(world().Find("Plane"), "StageBase_NewOpen");
        Util::forciblyPlay(lobby->TargetObj.Get(), "Target_Reflash");
    }
    Init();
}

void InGameManager::Clear() {
    UserData* user = UserData::I();
    DataManager* data = DataManager::I();
    b_clear = true;
    if (Image* g = i_HPGauge.Get()) g->SetFillAmount(0);

    MainUI* lobby = MainUI::I();
    GameObject* monster = lobby ? lobby->g_monster.Get() : nullptr;
    if (monster && monster->destroyRequested()) monster = nullptr;
    if (GameObject* eff = g_eff_destroy.Get()) {
        eff->SetActive(true);
        if (auto* animator = eff->GetComponent<Animator>()) animator->Play("CameraShake_Reflash");
        if (monster) eff->transform().SetPosition(monster->transform().Position());
        Util::reBirthEff(eff);
    }
    if (monster) world().Destroy(monster);

    const StageData& stage = StageOf(*data, user->stage);
    user->gold(user->gold() + stage.GetGold);
    if (Text* t = text_gold.Get()) t->text = FormatN0(getgold);
    getgold += stage.GetGold;
    ShowGoldWon(*this, stage.GetGold);

    const int stages = static_cast<int>(data->StageDB.size());
    log::Write(std::to_string(stages) + " " + std::to_string(user->stage));
    if (user->stage < stages) {
        user->stage += 1;
        b_NextStage = true;
        NextStageTime = 0;
    } else {
        StartRoutine(ResultWin(false));
    }
}

Routine InGameManager::ResultWin(bool b_retry) {
    onUI = true;
    if (CustomButton* pause = btn_Pause.Get()) pause->SetEnabled(false);
    co_await Seconds(2.0f);
    if (CustomButton* pause = btn_Pause.Get()) pause->SetEnabled(true);
    if (hf::ResultWin* win = mResultWin.Get()) win->Init(b_retry);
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
