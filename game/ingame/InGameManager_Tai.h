#pragma once
// A practice controller: the in-game hold-to-zoom, drag-to-aim, release-to-fire handling with no
// bullets, damage, stages or windows. A shot only shows where it lands (gun sound, impact effect).
// The shot's rays start at this component's own object, along the camera's view.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/ingame/ScopeGesture.h"

namespace hf {

// The camera and touch fields (t_Cam to b_zoomOff, b_touch unused; straightDis, downAngle, b_fire)
// and the sway come from ScopeGesture, under the practice rules: no touch flag, no sensitivity, a
// fixed sway. Its fields of view are not designer fields: always 30 zoomed and 60 wide.
class InGameManager_Tai : public Component, public ScopeGesture {
public:
    InGameManager_Tai() : ScopeGesture(kPracticeScope) {}

    Ref<GameObject> g_Aim;
    Ref<GameObject> g_eff_bump;
    Ref<GameObject> g_eff_destroy;

    void Start() override;
    // Press, hold (zoom, drag) and release (fire); only b_fire blocks.
    void Update() override;

    Routine AimRunOut();
    Routine ZoomOutDelay();
    void Hit();
    void HitProcess(const RaycastHit& m_Hit);
    // Shows g and plays every particle effect in it and its children, without stopping them first.
    void reBirthEff(GameObject* g);

    static void Describe(Fields<InGameManager_Tai>& f);

private:
    GameObject* IngameHud() const;
    void Turn(const Vec3& angles);
};

}  // namespace hf
