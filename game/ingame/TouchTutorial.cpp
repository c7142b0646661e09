/*
 * Runs the practice lesson as a per-frame loop: Update first brings the dots and panels in line
 * with tuto_monsterCount, then passes the pointer to Press, Hold or Release. A hold that zooms
 * starts the sway routine, and a zoomed release goes through Fire, which casts the shot, lets
 * HitProcess lower the count, and starts the delayed zoom-out. The count is thus the only link
 * between a kill and the progress display, which follows at the next Update. Touch, zoom and fire
 * flags live in the inherited gesture state, while the time scale belongs to the World and has to
 * be put back here.
 */
#include "game/ingame/TouchTutorial.h"

#include <algorithm>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/ads/AdControll.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MainUI.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
// A practice monster's root lies this many levels above each of its Target colliders.
constexpr int kMonsterDepth = 5;

// An object that cannot be resolved is skipped, so an incomplete scene does not stop the steps
// that follow.
void SetActive(const Component& owner, const Ref<GameObject>& r, std::string_view field, bool on) {
    if (GameObject* g = Need(owner, r, field)) g->SetActive(on);
}

// Takes exactly kMonsterDepth steps up and gives null when the chain of parents is shorter. Adding
// or removing a level in a monster's hierarchy makes this return a different object, so the
// constant must change with it.
GameObject* MonsterRootOf(GameObject& collider) {
    Transform* t = &collider.transform();
    for (int i = 0; i < kMonsterDepth && t; ++i) t = t->Parent();
    return t ? &t->gameObject() : nullptr;
}
}  // namespace

GameObject* TouchTutorial::TutorialUi() const { return FindChildOf(world(), "TutorialWin", "TutorialUI"); }

void TouchTutorial::Start() {
    // Has to come before TutoLoad, which sets the field of view through mCam.
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (AdControll* ads = AdControll::I(world())) ads->BannerHide();
    StartRoutine(TutoLoad());
}

Routine TouchTutorial::TutoLoad() {
    // This opening view lasts until the first zoom; a zoom-out goes to fovZoomOut instead.
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = 90;
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetPosition(Vec3(0, 10, -20));
    world().SendMessage("Panel", "PlaneIngameOn");
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOn();
    co_await Seconds(0.3f);
    SetActive(*this, tuto_monster, "tuto_monster", true);
}

// At most one of the three input steps takes a frame, since a step that returns true ends it.
// Progress comes ahead of the b_fire and onUI test, so the display keeps up even while input is
// blocked.
void TouchTutorial::Update() {
    Progress();
    if (!isActiveAndEnabled()) return;  // completed this frame
    if (b_fire || onUI) return;
    const Input& in = world().input();
    if (Press(in)) return;
    if (Hold(in, world().time().deltaTime)) return;
    Release(in);
}

// Works from the count alone, which a shot lowers by at most one: 3 changes nothing, 2 lights the
// first dot, 1 the second, 0 the third and ends the lesson. Earlier dots are not lit again, they
// simply stay on.
void TouchTutorial::Progress() {
    auto dot = [this](int i, bool on) {
        // A list with fewer than three dots is accepted; the absent ones are passed over.
        if (i < static_cast<int>(tutoDot.size()))
            if (GameObject* g = Need(*this, tutoDot[static_cast<size_t>(i)], "tutoDot")) g->SetActive(on);
    };
    // A count above the starting 3 clears the dots.
    if (tuto_monsterCount >= 4) {
        for (int i = 0; i < 3; ++i) dot(i, false);
    } else if (tuto_monsterCount == 2) {
        dot(0, true);
    } else if (tuto_monsterCount == 1) {
        dot(1, true);
    } else if (tuto_monsterCount == 0) {
        // The third dot lights with the completion, and no damage number or miss sign of the last
        // shot stands over the panel.
        dot(2, true);
        // The parent object is hidden rather than the text, because HitProcess shows the number
        // through that same parent.
        for (const Ref<Text>* number : {&DamageCountNor, &DamageCountCritical})
            if (Text* t = number->Get())
                if (GameObject* g = t->gameObject().ParentObject()) g->SetActive(false);
        if (GameObject* g = g_Miss.Get()) g->SetActive(false);
        SetActive(*this, tuto_monster, "tuto_monster", false);
        SetActive(*this, tuto_gPress, "tuto_gPress", false);
        SetActive(*this, tuto_gComplete, "tuto_gComplete", true);
        // Update checks for this right after Progress returns, so the completing frame takes no
        // more input.
        SetEnabled(false);
        SetActive(*this, g_Aim, "g_Aim", false);
    }
}

bool TouchTutorial::Press(const Input& in) {
    if (!PressStep(in)) return false;
    if (GameObject* ui = TutorialUi()) ui->SetActive(false);
    world().time().timeScale = scopeRules.heldTimeScale;
    // Let go within the same frame: the touch ends as it would a frame later, without a shot.
    if ((in.PointerUp() || in.PointerCancelled()) && !in.PointerHeld()) Release(in);
    return true;
}

// Returns true for a held touch even without a camera, so Update does not go on to Release in that
// frame.
bool TouchTutorial::Hold(const Input& in, float dt) {
    if (!in.PointerHeld() || !b_touch) return false;
    Transform* cam = Need(*this, t_Cam, "t_Cam");
    const Held h = HoldStep(in, dt, UserData::I(world())->controlSpeed());
    // Zooms in before turning, so that the camera's Animator is already off when the angles are
    // written.
    if (h.zoomIn) ZoomIn();
    if (h.turned && cam) cam->SetEulerAngles(cam->EulerAngles() + h.turn);
    return true;
}

void TouchTutorial::ZoomIn() {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam"))
        if (Animator* a = cam->GetComponent<Animator>()) a->SetEnabled(false);
    b_zoom = true;
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomIn;
    SetActive(*this, g_Aim, "g_Aim", true);
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->AimSound();
    // Needs b_zoom set beforehand: the routine's first SwayFrame would otherwise return false and
    // end it.
    StartRoutine(AimRunOut());
}

void TouchTutorial::Release(const Input& in) {
    // Cancel is tested first, and it clears b_touch, so a frame that reports both a cancel and a
    // release cannot fire.
    if (CancelStep(in)) {
        // A touch the system took back: no shot; the wide view, normal time and the interface again.
        if (b_zoom) {
            // Ends the sway routine at its next frame. b_fire was not set, so a new press is
            // accepted without waiting for ZoomOutDelay.
            b_zoom = false;
            if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
            SetActive(*this, g_Aim, "g_Aim", false);
        }
        if (GameObject* ui = TutorialUi()) ui->SetActive(true);
        world().time().timeScale = 1;
        return;
    }
    if (!ReleaseStep(in)) return;
    // Let go before the zoom: time stays slowed and the interface hidden until a zoomed release.
    if (b_zoom) Fire();
}

// FireStep blocks input and clears b_zoom, which keeps the sway from moving the camera again. Hit
// then casts along the view as the player last saw it, and only afterwards does the zoom-out
// start.
void TouchTutorial::Fire() {
    FireStep(Need(*this, g_Aim, "g_Aim"));
    Hit();
    StartRoutine(ZoomOutDelay());
    if (GameObject* ui = TutorialUi()) ui->SetActive(true);
    world().time().timeScale = 1;
    bullet = 1;
    // HitProcess sets b_clear on a Target hit, so this test must follow Hit. Clearing it here
    // keeps a later miss from counting as another hit.
    if (b_clear) {
        b_StartDelay = true;
        StartDelayTime = -10;
        b_clear = false;
    }
}

// When neither ray meets anything, HitProcess is not called: no gun sound, impact effect or miss
// sign appears, yet Fire still zooms out.
void TouchTutorial::Hit() {
    if (RaycastHit hit; AimedShot(*this, hit)) HitProcess(hit);
}

// A hit on something without a Target, or with no collider, shows the miss sign. The gun sound and
// the impact effect at the hit point follow in both cases.
void TouchTutorial::HitProcess(const RaycastHit& m_Hit) {
    GameObject* collider = m_Hit.collider ? &m_Hit.collider->gameObject() : nullptr;
    Target* target = collider ? collider->GetComponent<Target>() : nullptr;
    if (target) {
        const bool critical = target->b_Critical;
        // The damage is only displayed; the monster is destroyed whatever the number.
        const int damage = PlayerRules::Of(world()).LessonShot(critical);
        Text* shown = Need(*this, critical ? DamageCountCritical : DamageCountNor,
                           critical ? "DamageCountCritical" : "DamageCountNor");
        if (GameObject* number = shown ? shown->gameObject().ParentObject() : nullptr) {
            if (auto* anim = number->GetComponent<Animation>()) {
                // Stopping first lets the clip start from its beginning when the previous shot's
                // number is still moving.
                anim->Stop();
                anim->Play(critical ? "Damage_Cri" : "Damage_Nor");
            }
            number->SetActive(true);
        }
        if (shown) shown->text = std::to_string(damage);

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
        // Without a root five levels up, the number and effects still show but the count stays.
        // The destroyRequested test keeps a monster already on its way out from being counted
        // twice.
        if (monster && !monster->destroyRequested()) {
            world().Destroy(monster);
            tuto_monsterCount -= 1;
        }
    } else if (GameObject* miss = Need(*this, g_Miss, "g_Miss")) {
        miss->SetActive(true);
        if (auto* anim = miss->GetComponent<Animation>()) anim->Play("Damage_Miss");
    }
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->GunSound();
    if (GameObject* bump = Need(*this, g_eff_bump, "g_eff_bump")) {
        bump->transform().SetPosition(m_Hit.point);
        Util::reBirthEff(bump);
    }
}

// Advances with game time, so at the slowed time of a held finger it drifts five times slower.
Routine TouchTutorial::AimRunOut() {
    // SwayBegin runs once, then SwayFrame serves as the loop condition, so the target is drawn
    // before the first wait and the loop ends on the first frame without zoom.
    for (SwayBegin(world()); SwayFrame(*this);) co_await NextFrame();
}

// b_fire stays set through the wait, so no press is taken, and g_Aim stays active so that its
// "aim" state can be seen. Both end together here.
Routine TouchTutorial::ZoomOutDelay() {
    co_await Seconds(0.2f);
    ZoomedOut(*this);
    SetActive(*this, g_Aim, "g_Aim", false);
}

void TouchTutorial::OnDisable() {
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOff();
    // The release may come while Update is not running; a flag left set would make PressStep
    // refuse every press after re-enabling.
    b_touch = false;
    world().time().timeScale = 1;
}

void TouchTutorial::Init() {
    if (Transform* cam = Need(*this, t_Cam, "t_Cam")) cam->SetLocalEulerAngles(Vec3(0, 0, 0));
    b_fire = false;
    onUI = false;
    if (Text* t = Need(*this, DamageCountNor, "DamageCountNor"))
        if (GameObject* g = t->gameObject().ParentObject()) g->SetActive(false);
    if (Text* t = Need(*this, DamageCountCritical, "DamageCountCritical"))
        if (GameObject* g = t->gameObject().ParentObject()) g->SetActive(false);
    SetActive(*this, g_Miss, "g_Miss", false);
    SetActive(*this, g_eff_destroy, "g_eff_destroy", false);
    SetActive(*this, g_eff_bump, "g_eff_bump", false);
    bulletSet();
    b_StartDelay = true;
    StartDelayTime = 0;
    if (MainUI* lobby = MainUI::I(world()))
        if (GameObject* gun = lobby->Gun_Ingame.Get())
            if (Transform* holder = gun->transform().Parent()) holder->Translate(Vec3(10, 0, 0));
    // Read again from t_Cam so that the field of view below goes to the camera t_Cam now refers
    // to.
    mCam.Reset(t_Cam ? t_Cam->GetComponent<Camera>() : nullptr);
    if (Camera* c = Need(*this, mCam, "mCam")) c->fieldOfView = fovZoomOut;
}

// Shows as many slots as there are bullets and hides the rest: with 3 bullets, indexes 0 to 2 are
// on. Bullets beyond the length of a list have no slot to show.
void TouchTutorial::bulletSet() {
    bullet = PlayerRules::Of(world()).Bullets();
    for (int i = 0; i < static_cast<int>(g_bulletBack.size()); ++i)
        if (GameObject* g = g_bulletBack[static_cast<size_t>(i)].Get()) g->SetActive(i < bullet);
    for (int i = 0; i < static_cast<int>(g_bullet.size()); ++i)
        if (GameObject* g = g_bullet[static_cast<size_t>(i)].Get()) g->SetActive(i < bullet);
    // The tutorial's display has no bonus slot after the fifth.
    if (g_bullet.size() > 5)
        if (GameObject* g = g_bullet[5].Get()) g->SetActive(false);
}

// Registers the inherited gesture fields under this class as well. mCam is left out because Start
// and Init derive it from t_Cam.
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
