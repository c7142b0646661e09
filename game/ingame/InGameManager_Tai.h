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

namespace hf {

class InGameManager_Tai : public Component {
public:
    Ref<Transform> t_Cam;
    Ref<Camera> mCam;
    Vec3 startPos{0, 0, 0};
    Vec3 endPos{0, 0, 0};
    float touchTime = 0;
    float touchTimeStandard = 0.001f;
    float disStandard = 0.001f;
    bool b_zoom = false;
    bool b_zoomOff = true;
    Ref<GameObject> g_Aim;
    Ref<GameObject> g_eff_bump;
    Ref<GameObject> g_eff_destroy;
    float straightDis = 10;
    float downAngle = 0;
    bool b_fire = false;

    static constexpr float kFovZoomIn = 30;
    static constexpr float kFovZoomOut = 60;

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
    void Turn(Vec2 pointer, float dpi);
};

}  // namespace hf
