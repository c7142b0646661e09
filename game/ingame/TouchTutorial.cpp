#include "game/ingame/TouchTutorial.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/ads/AdControll.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MainUI.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
constexpr float kPi = 3.14159265358979f;
// A practice monster's root lies this many levels above each of its Target colliders.
constexpr int kMonsterDepth = 5;

void SetActive(const Component& owner, const Ref<GameObject>& r, std::string_view field, bool on) {
    if (GameObject* g = Need(owner, r, field)) g->SetActive(on);
}

GameObject* ParentObject(Text* t) {
    if (!t) return nullptr;
    Transform* p = t->transform().Parent();
    return p ? &p->gameObject() : nullptr;
}

GameObject* MonsterRootOf(GameObject& collider) {
    Transform* t = &collider.transform();
    for (int i = 0; i < kMonsterDepth && t; ++i) t = t->Parent();
    return t ? &t->gameObject() : nullptr;
}
}  // namespace

GameObject* TouchTutorial::TutorialUi() const {
    GameObject* win = world().Find("TutorialWin");
    if (!win) return nullptr;
    Transform* ui = win->transform().Find("TutorialUI");
    return ui ? &ui->gameObject() : nullptr;
}

void TouchTutorial::Start() {
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (AdControll* ads = AdControll::I()) ads->BannerHide();
    StartRoutine(TutoLoad());
}

Routine TouchTutorial::TutoLoad() {
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = 90;
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetPosition(Vec3(0, 10, -20));
    world().SendMessage("Panel", "PlaneIngameOn");
    if (SoundManager* sound = SoundManager::soundManager()) sound->IngameBGSoundOn();
    co_await Seconds(0.3f);
    SetActive(*this, tuto_monster, "tuto_monster", true);
}

void TouchTutorial::Update() {
    Progress();
    if (!isActiveAndEnabled()) return;  // completed this frame
    if (b_fire || onUI) return;
    const Input& in = world().input();
    if (Press(in)) return;
    if (Hold(in, world().time().deltaTime)) return;
    Release(in);
}

void TouchTutorial::Progress() {
    auto dot = [this](int i, bool on) {
        if (i < static_cast<int>(tutoDot.size()))
            if (GameObject* g = Need(*this, tutoDot[static_cast<size_t>(i)], "tutoDot")) g->SetActive(on);
    };
    if (tuto_monsterCount >= 4) {
        for (int i = 0; i < 3; ++i) dot(i, false);
    } else if (tuto_monsterCount == 2) {
        dot(0, true);
    } else if (tuto_monsterCount == 1) {
        dot(1, true);
    } else if (tuto_monsterCount == 0) {
        SetActive(*this, tuto_monster, "tuto_monster", false);
        SetActive(*this, tuto_gPress, "tuto_gPress", false);
        SetActive(*this, tuto_gComplete, "tuto_gComplete", true);
        SetEnabled(false);
        SetActive(*this, g_Aim, "g_Aim", false);
    }
}

bool TouchTutorial::Press(const Input& in) {
    if (!in.PointerDown() || b_touch) return false;
    const Vec2 p = in.PointerPosition();
    b_touch = true;
    startPos = Vec3(p.x, p.y, 0);
    touchTime = 0;
    b_zoom = false;
    b_zoomOff = false;
    if (GameObject* ui = TutorialUi()) ui->SetActive(false);
    world().time().timeScale = kSlowTime;
    // Let go within the same frame: the touch ends as it would a frame later, without a shot.
    if (in.PointerUp() && !in.PointerHeld()) Release(in);
    return true;
}

bool TouchTutorial::Hold(const Input& in, float dt) {
    if (!in.PointerHeld() || !b_touch) return false;
    const Vec2 p = in.PointerPosition();
    const float dpi = in.Dpi();
    touchTime += dt;
    Transform* cam = Need(*this, t_Cam, "t_Cam");
    if (b_zoom) {
        // Gentler than in play, where the factor is (controlSpeed + 4) / 3.
        const float f = (UserData::I()->controlSpeed() + 2) / 3;
        if (cam)
            cam->SetEulerAngles(cam->EulerAngles() + Vec3(dpi * (startPos.y - p.y) / 10000 * f,
                                                          (p.x - startPos.x) * dpi / 10000 * f, 0));
        startPos = Vec3(p.x, p.y, 0);
        return true;
    }
    if (!b_zoomOff && touchTime > touchTimeStandard) ZoomIn();
    if (glm::length(Vec2(startPos) - p) > disStandard * dpi) {
        b_zoomOff = true;
        if (cam)
            cam->SetEulerAngles(cam->EulerAngles() +
                                Vec3(dpi * (startPos.y - p.y) / 10000, (p.x - startPos.x) * dpi / 10000, 0));
        startPos = Vec3(p.x, p.y, 0);
    }
    return true;
}

void TouchTutorial::ZoomIn() {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam"))
        if (Animator* a = cam->GetComponent<Animator>()) a->SetEnabled(false);
    b_zoom = true;
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomIn;
    SetActive(*this, g_Aim, "g_Aim", true);
    if (SoundManager* sound = SoundManager::soundManager()) sound->AimSound();
    StartRoutine(AimRunOut());
}

void TouchTutorial::Release(const Input& in) {
    if (!in.PointerUp() || !b_touch) return;
    b_touch = false;
    // Let go before the zoom: time stays slowed and the interface hidden until a zoomed release.
    if (b_zoom) Fire();
}

void TouchTutorial::Fire() {
    b_fire = true;
    b_zoom = false;
    if (GameObject* aim = Need(*this, g_Aim, "g_Aim"))
        if (Animator* a = aim->GetComponent<Animator>()) a->Play("aim");
    Hit();
    StartRoutine(ZoomOutDelay());
    if (GameObject* ui = TutorialUi()) ui->SetActive(true);
    world().time().timeScale = 1;
    bullet = 1;
    if (b_clear) {
        b_StartDelay = true;
        StartDelayTime = -10;
        b_clear = false;
    }
}

void TouchTutorial::Hit() {
    Transform* cam = Need(*this, t_Cam, "t_Cam");
    if (!cam) return;
    World& w = world();
    const Vec3 origin = cam->Position();
    const Vec3 forward = cam->Forward();
    RaycastHit hit;
    if (Raycast(w, origin, forward, hit, straightDis, kDefaultRaycastLayers)) {
        HitProcess(hit);
        return;
    }
    if (Raycast(w, origin, forward + Vec3(0, -0.01f, 0), hit, std::numeric_limits<float>::infinity(),
                kDefaultRaycastLayers))
        HitProcess(hit);
}

void TouchTutorial::HitProcess(const RaycastHit& m_Hit) {
    GameObject* collider = m_Hit.collider ? &m_Hit.collider->gameObject() : nullptr;
    Target* target = collider ? collider->GetComponent<Target>() : nullptr;
    if (target) {
        UserData* user = UserData::I();
        const ArmoryData& arm = DataManager::I()->ArmoryDB[static_cast<size_t>(user->selArm)];
        const UserData::myArmory& mine = user->myArmoryList[static_cast<size_t>(user->selArm)];
        const float base = world().random().Range(arm.damageMin[static_cast<size_t>(mine.damageLv)],
                                                  arm.damageMax[static_cast<size_t>(mine.damageLv)]);
        const bool critical = target->b_Critical;
        const int damage = static_cast<int>(
            critical ? arm.critical[static_cast<size_t>(mine.criticalLv)] * base : base);
        Text* shown = Need(*this, critical ? DamageCountCritical : DamageCountNor,
                           critical ? "DamageCountCritical" : "DamageCountNor");
        if (GameObject* number = ParentObject(shown)) {
            if (auto* anim = number->GetComponent<Animation>()) {
                anim->Stop();
                anim->Play(critical ? "Damage_Cri" : "Damage_Nor");
            }
            number->SetActive(true);
        }
        if (shown) shown->text = std::to_string(damage);
        user->AddScore(damage);

        if (GameObject* eff = Need(*this, g_eff_destroy, "g_eff_destroy")) {
            eff->transform().SetPosition(m_Hit.point);
            b_clear = true;
            eff->SetActive(true);
            if (auto* animator = eff->GetComponent<Animator>()) animator->Play("CameraShake_Reflash");
            Util::reBirthEff(eff);
        } else {
            b_clear = true;
        }
        // A collider's own monster dies once, however many of its colliders the frame's ray met.
        GameObject* monster = MonsterRootOf(*collider);
        if (monster && !monster->destroyRequested()) {
            world().Destroy(monster);
            tuto_monsterCount -= 1;
        }
    } else if (GameObject* miss = Need(*this, g_Miss, "g_Miss")) {
        miss->SetActive(true);
        if (auto* anim = miss->GetComponent<Animation>()) anim->Play("Damage_Miss");
    }
    if (SoundManager* sound = SoundManager::soundManager()) sound->GunSound();
    if (GameObject* bump = Need(*this, g_eff_bump, "g_eff_bump")) {
        bump->transform().SetPosition(m_Hit.point);
        Util::reBirthEff(bump);
    }
}

Routine TouchTutorial::AimRunOut() {
    UserData* user = UserData::I();
    const ArmoryData& arm = DataManager::I()->ArmoryDB[static_cast<size_t>(user->selArm)];
    const float moveTime = 1;
    const float speed =
        100 * arm.control[static_cast<size_t>(user->myArmoryList[static_cast<size_t>(user->selArm)].controlLv)];
    Random& random = world().random();
    while (b_zoom) {
        const float yaw = random.Range(-speed, speed);
        const float pitch = random.Range(-speed, speed);
        Vec3 v(pitch, yaw, 0);
        Vec3 to2(0, 0, 0);
        float t = 0;
        while (t < moveTime * 0.5f && b_zoom) {
            const float limit = std::sin(std::min(1.0f, std::max(0.0f, t / moveTime)) * kPi / 2);
            const float len = glm::length(v);
            const Vec3 offset = len <= limit ? v : v * (limit / len);
            if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetEulerAngles(cam->EulerAngles() + offset - to2);
            to2 = offset;
            co_await NextFrame();
            t += world().time().deltaTime;
        }
    }
}

Routine TouchTutorial::ZoomOutDelay() {
    co_await Seconds(0.2f);
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
    SetActive(*this, g_Aim, "g_Aim", false);
    b_fire = false;
}

void TouchTutorial::OnDisable() {
    if (SoundManager* sound = SoundManager::soundManager()) sound->IngameBGSoundOff();
    b_touch = false;
    world().time().timeScale = 1;
}

void TouchTutorial::Init() {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetLocalEulerAngles(Vec3(0, 0, 0));
    b_fire = false;
    onUI = false;
    if (GameObject* g = ParentObject(Need(*this, DamageCountNor, "DamageCountNor"))) g->SetActive(false);
    if (GameObject* g = ParentObject(Need(*this, DamageCountCritical, "DamageCountCritical"))) g->SetActive(false);
    SetActive(*this, g_Miss, "g_Miss", false);
    SetActive(*this, g_eff_destroy, "g_eff_destroy", false);
    SetActive(*this, g_eff_bump, "g_eff_bump", false);
    bulletSet();
    b_StartDelay = true;
    StartDelayTime = 0;
    if (MainUI* lobby = MainUI::I())
        if (GameObject* gun = lobby->Gun_Ingame.Get())
            if (Transform* holder = gun->transform().Parent()) holder->Translate(Vec3(10, 0, 0));
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
}

void TouchTutorial::bulletSet() {
    UserData* user = UserData::I();
    const ArmoryData& arm = DataManager::I()->ArmoryDB[static_cast<size_t>(user->selArm)];
    bullet = arm.bullet[static_cast<size_t>(user->myArmoryList[static_cast<size_t>(user->selArm)].bulletLv)];
    for (int i = 0; i < static_cast<int>(g_bulletBack.size()); ++i)
        if (GameObject* g = g_bulletBack[static_cast<size_t>(i)].Get()) g->SetActive(i < bullet);
    for (int i = 0; i < static_cast<int>(g_bullet.size()); ++i)
        if (GameObject* g = g_bullet[static_cast<size_t>(i)].Get()) g->SetActive(i < bullet);
    // The tutorial's display has no bonus slot after the fifth.
    if (g_bullet.size() > 5)
        if (GameObject* g = g_bullet[5].Get()) g->SetActive(false);
}

void TouchTutorial::DamageText(Text* t, const std::string& s) {
    if (!t) return;
    t->text = s;
    GameObject* parent = ParentObject(t);
    if (!parent) return;
    GameObject& copy = world().Instantiate(*parent, parent->transform().Parent(), false);
    Util::SameTransform(parent->transform(), copy.transform());
    if (auto* anim = copy.GetComponent<Animation>()) anim->Play(t == DamageCountCritical.Get() ? "Damage_Cri" : "Damage_Nor");
    copy.SetActive(true);
}

void TouchTutorial::Describe(Fields<TouchTutorial>& f) {
    f.Field("t_Cam", &TouchTutorial::t_Cam)
        .Field("startPos", &TouchTutorial::startPos)
        .Field("endPos", &TouchTutorial::endPos)
        .Field("touchTime", &TouchTutorial::touchTime)
        .Field("touchTimeStandard", &TouchTutorial::touchTimeStandard)
        .Field("disStandard", &TouchTutorial::disStandard)
        .Field("b_touch", &TouchTutorial::b_touch)
        .Field("b_zoom", &TouchTutorial::b_zoom)
        .Field("b_zoomOff", &TouchTutorial::b_zoomOff)
        .Field("fovZoomIn", &TouchTutorial::fovZoomIn)
        .Field("fovZoomOut", &TouchTutorial::fovZoomOut)
        .Field("g_Aim", &TouchTutorial::g_Aim)
        .Field("g_eff_bump", &TouchTutorial::g_eff_bump)
        .Field("g_eff_destroy", &TouchTutorial::g_eff_destroy)
        .Field("straightDis", &TouchTutorial::straightDis)
        .Field("downAngle", &TouchTutorial::downAngle)
        .Field("b_fire", &TouchTutorial::b_fire)
        .Field("b_clear", &TouchTutorial::b_clear)
        .Field("hp", &TouchTutorial::hp)
        .Field("bullet", &TouchTutorial::bullet)
        .Field("g_bulletBack", &TouchTutorial::g_bulletBack)
        .Field("g_bullet", &TouchTutorial::g_bullet)
        .Field("DamageCountNor", &TouchTutorial::DamageCountNor)
        .Field("DamageCountCritical", &TouchTutorial::DamageCountCritical)
        .Field("g_Miss", &TouchTutorial::g_Miss)
        .Field("tuto_monsterCount", &TouchTutorial::tuto_monsterCount)
        .Field("tuto_monster", &TouchTutorial::tuto_monster)
        .Field("tuto_gPress", &TouchTutorial::tuto_gPress)
        .Field("tuto_gComplete", &TouchTutorial::tuto_gComplete)
        .Field("tutoDot", &TouchTutorial::tutoDot)
        .Field("tutoCloseBtn", &TouchTutorial::tutoCloseBtn)
        .Field("onUI", &TouchTutorial::onUI)
        .Field("b_StartDelay", &TouchTutorial::b_StartDelay)
        .Field("StartDelayTime", &TouchTutorial::StartDelayTime)
        .Field("StartDelayMax", &TouchTutorial::StartDelayMax)
        .Method("Init", &TouchTutorial::Init)
        .Method("bulletSet", &TouchTutorial::bulletSet);
}

}  // namespace hf
