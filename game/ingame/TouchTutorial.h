#pragma once
// The practice stage a first-time player is offered from the lobby: the in-game controller cut down
// to its one gesture (hold to zoom, drag to aim, lift to fire). Any hit on a practice monster kills
// it; three dots and a completion panel show the way; time runs at a fifth while the finger is down.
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

class Input;

// The camera and touch fields (t_Cam to b_zoomOff, fovZoomIn, fovZoomOut, straightDis, downAngle,
// b_fire) and the sway come from ScopeGesture, under the lesson's rules: time slowed while the
// finger is down, a gentler sensitivity.
class TouchTutorial : public Component, public ScopeGesture {
public:
    TouchTutorial() : ScopeGesture(kTutorialScope) {}

    Ref<GameObject> g_Aim;
    Ref<GameObject> g_eff_bump;
    Ref<GameObject> g_eff_destroy;
    bool b_clear = false;
    float hp = 0;
    int bullet = 0;
    std::vector<Ref<GameObject>> g_bulletBack;
    std::vector<Ref<GameObject>> g_bullet;
    Ref<Text> DamageCountNor;
    Ref<Text> DamageCountCritical;
    Ref<GameObject> g_Miss;
    int tuto_monsterCount = 3;
    Ref<GameObject> tuto_monster;
    Ref<GameObject> tuto_gPress;
    Ref<GameObject> tuto_gComplete;
    std::vector<Ref<GameObject>> tutoDot;
    Ref<GameObject> tutoCloseBtn;
    bool onUI = false;
    bool b_StartDelay = false;
    float StartDelayTime = 0;
    float StartDelayMax = 0.5f;

    // The camera, the banner hidden, then the load routine.
    void Start() override;
    // The progress display, then the input loop.
    void Update() override;
    // The in-game music stops and a touch in progress is forgotten. Time runs at full speed again:
    // a touch let go before the zoom leaves it slowed, which must not outlive the lesson.
    void OnDisable() override;

    // The wide view from above the practice ground, the stage base opens, the music, then after
    // 0.3 s the practice monsters.
    Routine TutoLoad();
    // As the in-game controller's shot: a ray of straightDis, else a slightly lowered one.
    void Hit();
    // Any Target hit kills its monster (the object five levels above the collider); else a miss.
    void HitProcess(const RaycastHit& m_Hit);
    Routine AimRunOut();
    Routine ZoomOutDelay();

    // Operations for designer bindings; nothing in the lesson calls them.
    void Init();
    void bulletSet();

    // The child "TutorialUI" of "TutorialWin" (null when the scene has none).
    GameObject* TutorialUi() const;

    static void Describe(Fields<TouchTutorial>& f);

private:
    void Progress();
    bool Press(const Input& in);
    bool Hold(const Input& in, float dt);
    void Release(const Input& in);
    void ZoomIn();
    void Fire();
};

}  // namespace hf
