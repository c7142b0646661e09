#include "game/ingame/InGameManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"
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
// The aim, zoom and fire loop (Update, OnPointerDown, b_onUI, bulletSet, AimRunOut, ZoomOutDelay),
// the stage set-up (Init, Clear, NextStage) and the result window belong here.

Routine InGameManager::ResultWin(bool /*b_retry*/) {
    // Stage flow: wait 2 s, then open mResultWin (out of bullets when b_retry, else the final result).
    co_await Seconds(2.0f);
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
        // mResultWin joins here once the result window's type exists.
        .Field("g_Orgbullet", &InGameManager::g_Orgbullet)
        .Field("g_OrgbulletBack", &InGameManager::g_OrgbulletBack)
        .Field("g_bulletBack", &InGameManager::g_bulletBack)
        .Field("g_bullet", &InGameManager::g_bullet)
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
        .Field("StartDelayMax", &InGameManager::StartDelayMax);
}

}  // namespace hf
