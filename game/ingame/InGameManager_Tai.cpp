#include "game/ingame/InGameManager_Tai.h"


#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/sound/SoundManager.h"

namespace hf {

GameObject* InGameManager_Tai::IngameHud() const { return FindChildOf(world(), "IngameWin", "IngameUI"); }

void InGameManager_Tai::Start() {
    // The camera component is looked up once here: the zoom works through mCam, while turns, sway
    // and shots go through t_Cam.
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(false);
}

void InGameManager_Tai::Update() {
    if (b_fire) return;
    const Input& in = world().input();
    if (PressStep(in)) {
        if (GameObject* hud = IngameHud()) hud->SetActive(false);
        // A press let go in the same frame never zoomed: nothing to fire.
        return;
    }
    // No sensitivity here: the setting is not read.
    if (const Held h = HoldStep(in, world().time().deltaTime, 0); h.taken) {
        if (h.zoomIn) {
            if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomIn;
            if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(true);
            StartRoutine(AimRunOut());
        }
        if (h.turned) Turn(h.turn);
        return;
    }
    if (CancelStep(in)) {
        // A touch the system took back: no shot, the wide view again.
        if (b_zoom) {
            b_zoom = false;
            if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
            if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(false);
        }
        if (GameObject* hud = IngameHud()) hud->SetActive(true);
        return;
    }
    if (ReleaseStep(in) && b_zoom) {
        log::Write("fire on");
        FireStep(Need(*this, g_Aim, "g_Aim"));
        Hit();
        StartRoutine(ZoomOutDelay());
        if (GameObject* hud = IngameHud()) hud->SetActive(true);
    }
}

void InGameManager_Tai::Turn(const Vec3& angles) {
    // Adds to the current angles, as the sway does, so a drag and the sway in the same frame both
    // count.
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetEulerAngles(cam->EulerAngles() + angles);
}

Routine InGameManager_Tai::AimRunOut() {
    for (SwayBegin(world()); SwayFrame(*this);) co_await NextFrame();
}

Routine InGameManager_Tai::ZoomOutDelay() {
    // b_fire stays set through this wait, so the view is still narrow and presses are dropped
    // until ZoomedOut runs.
    co_await Seconds(0.2f);
    ZoomedOut(*this);
    if (GameObject* aim = Need(*this, g_Aim, "g_Aim")) aim->SetActive(false);
    log::Write("fire off");
}

void InGameManager_Tai::Hit() {
    // The rays start at this component's own object, not at the camera.
    const Vec3 origin = transform().Position();
    // The gun sound belongs to HitProcess, so a shot whose two rays both miss is silent and leaves
    // the impact effect where it was.
    if (RaycastHit hit; AimedShot(*this, hit, &origin)) HitProcess(hit);
}

void InGameManager_Tai::HitProcess(const RaycastHit& m_Hit) {
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->GunSound();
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
    // mCam has no entry here; Start fills it from t_Cam.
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
