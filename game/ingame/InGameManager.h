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

namespace hf {

class CustomButton;
class ResultWin;

class InGameManager : public Component {
public:
    Ref<Transform> t_Cam;
    Ref<Camera> mCam;
    Vec3 startPos{0, 0, 0};
    Vec3 endPos{0, 0, 0};
    float touchTime = 0;
    float touchTimeStandard = 0.001f;
    float disStandard = 0.001f;
    bool b_touch = false;
    bool b_zoom = false;
    bool b_zoomOff = true;
    float fovZoomIn = 30;
    float fovZoomOut = 60;
    std::vector<Ref<GameObject>> g_Aim;
    Ref<GameObject> g_eff_bump;
    Ref<GameObject> g_eff_destroy;
    float straightDis = 10;
    float downAngle = 0;
    bool b_fire = false;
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
    // Opens the result window after 2 s; b_retry: out of bullets (continue offered) rather than won.
    Routine ResultWin(bool b_retry);

    static void Describe(Fields<InGameManager>& f);
};

}  // namespace hf
