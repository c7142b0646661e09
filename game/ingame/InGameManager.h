#pragma once
// The in-game controller: aims, zooms and fires while a stage is played, resolves each shot into a
// miss, a body hit or a critical hit, and runs the stage from set-up to kill, next stage or result.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "game/ingame/ScopeGesture.h"

namespace hf {

class CustomButton;
class Input;
class ResultWin;
class Target;

// The camera and touch fields (t_Cam to b_zoomOff, fovZoomIn, fovZoomOut, straightDis, downAngle,
// b_fire) and the sway come from ScopeGesture.
class InGameManager : public Component, public ScopeGesture {
public:
    InGameManager() : ScopeGesture(kInGameScope) {}

    std::vector<Ref<GameObject>> g_Aim;
    Ref<GameObject> g_eff_bump;
    Ref<GameObject> g_eff_destroy;
    bool b_clear = false;
    float hp = 0;
    int bullet = 0;
    int getgold = 0;
    Ref<Text> text_gold;
    Ref<Text> text_stage;
    Ref<GameObject> g_stageDot;
    Ref<Transform> t_thisDot;
    Ref<Image> i_HPGauge;
    Ref<Image> i_HPGaugeBack;
    Ref<Text> text_HPCount;
    Ref<Text> text_npcName;
    Ref<CustomButton> btn_Pause;
    // "OUT OF BULLETS" over the HUD during the wait between the last bullet and the result.
    Ref<GameObject> g_OutOfBullets;
    // The hint line and its three-line copy for narrow screens; each stage set-up words them for the
    // way the player zooms (hold, or tap with the options' tap zoom).
    Ref<Text> text_Hint;
    Ref<Text> text_HintShort;
    Ref<GameObject> g_Orgbullet;
    Ref<GameObject> g_OrgbulletBack;
    std::vector<Ref<GameObject>> g_bulletBack;
    std::vector<Ref<GameObject>> g_bullet;
    Ref<hf::ResultWin> mResultWin;
    Ref<Text> DamageCountNor;
    Ref<Text> DamageCountCritical;
    Ref<GameObject> g_Miss;
    Ref<GameObject> AdViewBounsWin;
    bool onUI = false;
    bool b_NextStage = false;
    float NextStageTime = 0;
    float NextStageTimeMax = 2;
    bool b_StartDelay = false;
    float StartDelayTime = 0;
    float StartDelayMax = 0.5f;

    // ---- shot resolution ----
    // Fires one shot along the camera's view: a ray of straightDis, else a slightly lowered one of
    // any length; what it meets goes to HitProcess. Meeting nothing changes nothing.
    void Hit();
    // A miss (no Target on the collider), a body hit or a critical hit; a kill clears the stage.
    void HitProcess(const RaycastHit& m_Hit);
    // The trailing hit-point gauge: white, then after 0.3 s eased to the new fill, turning red.
    Routine HPGaugeEff();

    // ---- input loop and stage flow (aim, zoom, fire; set-up, next stage, result) ----
    void Start() override;
    // Every frame: developer keys, the blocks, the next-stage countdown, the input delay, then press,
    // hold (zoom, drag, zoomed drag) and release (fire).
    void Update() override;
    // A touch in progress is forgotten, and the in-game music stops.
    void OnDisable() override;

    // The pause button's press: input stays blocked until something clears onUI.
    void OnPointerDown(CustomButton* eventData);
    // Clears onUI (for bindings in the layout); the argument is not used.
    void b_onUI(bool mbool);
    // Refills the regular bullets of the selected weapon and redraws the bullet display.
    void bulletSet();
    // The sway while zoomed: half-second drifts in a random direction, scaled by the control part.
    Routine AimRunOut();
    // Back to the wide view 0.2 s after a shot.
    Routine ZoomOutDelay();

    // Sets the current stage up (HUD, best stage, dot marker, bonus offer, bullets, hit points).
    void Init();
    // The next stage's monster, the opening animations, then Init.
    void NextStage();
    // Developer shortcut: kills the stage's monster without a shot.
    void Clear();
    // Opens the result window after 2 s; b_retry: out of bullets (continue offered) rather than won.
    Routine ResultWin(bool b_retry);

    // Whether the developer keys C (clear) and B (clear, then jump to the last stage) work: the
    // setting "devKeys", by default on in debug builds and off in release builds.
    bool DevKeysOn() const;
    // The child "IngameUI" of the object "IngameWin" (null when the scene has none).
    GameObject* IngameHud() const;

    static void Describe(Fields<InGameManager>& f);
    // The run as --dump-state shows it: stage, hit points, bullets, gold, scores, blocks, the camera.
    static void DumpState(World& world, Json& out);

private:
    // ---- the input loop's steps, in the order Update runs them ----
    // C clears the stage; B clears it and jumps to the last stage.
    void DeveloperKeys(const Input& in);
    // The two seconds between a kill and the next stage's set-up.
    void CountDownToNextStage(float dt);
    // True while the input delay after a set-up (or the long block after a kill) still runs.
    bool InputDelayRunning(float dt);
    // Press, hold and release each say whether they took the frame.
    bool Press(const Input& in);
    bool Hold(const Input& in, float dt);
    void Release(const Input& in);
    void ZoomIn();
    // Adds a turn of the gesture to the camera's angles.
    void Turn(const Vec3& angles);
    // A zoomed release: the shot, the bullet it costs, then the kill's block or the result window.
    void Fire();
    void SpendBullet();
    // "tap to zoom, tap to fire" is on in the profile.
    bool TapZoomOn() const;
    // Tap to zoom: the release of a touch while the zoom is held without a finger.
    void ReleaseTapZoom();
    // Tap to zoom: back to the wide view without a shot (the screen went away mid-zoom).
    void DropHeldZoom();

    // ---- shot resolution and stage flow ----
    // The damage of a shot on `target` at the selected weapon's levels, shown by its damage number.
    int DamageOf(const Target& target);
    enum class KillBy { Shot, Shortcut };
    // The stage's monster is dead: block the shot's release, empty the gauge, play the destruction
    // effect, remove the monster, pay the stage's gold into the profile and the run, and move on to
    // the next stage in two seconds or to the final result. A shot's effect plays where it hit and
    // the gold text shows the new run gold; the developer shortcut plays it on the monster, logs the
    // stage count and leaves the gold text to the next set-up.
    void ClearStage(KillBy by, const Vec3& hitPoint);

    // Tap to zoom: the zoom stays after its tap (no finger down), and how far the current touch
    // has dragged, so that a touch that moved aims instead of firing.
    bool zoomHeld_ = false;
    float touchPath_ = 0;
    bool pausePressed_ = false;  // the pause button took the press that set onUI
};

}  // namespace hf
