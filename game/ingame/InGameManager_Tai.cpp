#include "game/ingame/InGameManager_Tai.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/sound/SoundManager.h"

namespace hf {

namespace {
constexpr float kPi = 3.14159265358979f;
}

GameObject* InGameManager_Tai::IngameHud() const {
    GameObject* win = world().Find("IngameWin");
    if (!win) return nullptr;
    Transform* hud = win->transform().Find("IngameUI");
    return hud ? &hud->gameObject() : nullptr;
}

void InGameManager_Tai::Start() {
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(false);
}

void InGameManager_Tai::Update() {
    if (b_fire) return;
    const Input& in = world().input();
    if (in.PointerDown()) {
        const Vec2 p = in.PointerPosition();
        startPos = Vec3(p.x, p.y, 0);
        touchTime = 0;
        b_zoom = false;
        b_zoomOff = false;
        if (GameObject* hud = IngameHud()) hud->SetActive(false);
        // A press let go in the same frame never zoomed: nothing to fire.
        return;
    }
    if (in.PointerHeld()) {
        const Vec2 p = in.PointerPosition();
        const float dpi = in.Dpi();
        touchTime += world().time().deltaTime;
        if (b_zoom) {
            Turn(p, dpi);
            return;
        }
        if (!b_zoomOff && touchTime > touchTimeStandard) {
            b_zoom = true;
            if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = kFovZoomIn;
            if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(true);
            StartRoutine(AimRunOut());
        }
        if (glm::length(Vec2(startPos) - p) > disStandard * dpi) {
            b_zoomOff = true;
            Turn(p, dpi);
        }
        return;
    }
    if (in.PointerUp() && b_zoom) {
        log::Write("fire on");
        b_fire = true;
        b_zoom = false;
        if (GameObject* aim = Need(*this, g_Aim, "g_Aim"))
            if (Animator* a = aim->GetComponent<Animator>()) a->Play("aim");
        Hit();
        StartRoutine(ZoomOutDelay());
        if (GameObject* hud = IngameHud()) hud->SetActive(true);
    }
}

void InGameManager_Tai::Turn(Vec2 p, float dpi) {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam"))
        cam->SetEulerAngles(cam->EulerAngles() +
                            Vec3(dpi * (startPos.y - p.y) / 10000, (p.x - startPos.x) * dpi / 10000, 0));
    startPos = Vec3(p.x, p.y, 0);
}

Routine InGameManager_Tai::AimRunOut() {
    const float moveTime = 1;
    const float speed = 100;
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

Routine InGameManager_Tai::ZoomOutDelay() {
    co_await Seconds(0.2f);
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = kFovZoomOut;
    if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(false);
    b_fire = false;
    log::Write("fire off");
}

void InGameManager_Tai::Hit() {
    Transform* cam = Need(*this, t_Cam, "t_Cam");
    if (!cam) return;
    World& w = world();
    const Vec3 origin = transform().Position();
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

void InGameManager_Tai::HitProcess(const RaycastHit& m_Hit) {
    if (SoundManager* sound = SoundManager::soundManager()) sound->GunSound();
    if (GameObject* bump = Need(*this, g_eff_bump, "g_eff_bump")) {
        bump->transform().SetPosition(m_Hit.point);
        reBirthEff(bump);
    }
}

void InGameManager_Tai::reBirthEff(GameObject* g) {
    if (!g) return;
    g->SetActive(true);
    for (ParticleSystem* p : g->GetComponentsInChildren<ParticleSystem>()) p->Play();
}

void InGameManager_Tai::Describe(Fields<InGameManager_Tai>& f) {
    f.Field("t_Cam", &InGameManager_Tai::t_Cam)
        .Field("startPos", &InGameManager_Tai::startPos)
        .Field("endPos", &InGameManager_Tai::endPos)
        .Field("touchTime", &InGameManager_Tai::touchTime)
        .Field("touchTimeStandard", &InGameManager_Tai::touchTimeStandard)
        .Field("disStandard", &InGameManager_Tai::disStandard)
        .Field("b_zoom", &InGameManager_Tai::b_zoom)
        .Field("b_zoomOff", &InGameManager_Tai::b_zoomOff)
        .Field("g_Aim", &InGameManager_Tai::g_Aim)
        .Field("g_eff_bump", &InGameManager_Tai::g_eff_bump)
        .Field("g_eff_destroy", &InGameManager_Tai::g_eff_destroy)
        .Field("straightDis", &InGameManager_Tai::straightDis)
        .Field("downAngle", &InGameManager_Tai::downAngle)
        .Field("b_fire", &InGameManager_Tai::b_fire);
}

}  // namespace hf
