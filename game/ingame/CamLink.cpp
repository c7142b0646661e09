/*
 * Finds the camera on its own object once at the start, then copies the followed camera's field of
 * view to it on each update.
 */
#include "game/ingame/CamLink.h"

#include "engine/core/GameObject.h"
#include "engine/core/LogOnce.h"

namespace hf {

void CamLink::Start() { mCam.Reset(GetComponent<Camera>()); }

void CamLink::Update() {
    Camera* own = Need(*this, mCam, "mCam");
    Camera* target = Need(*this, targetCam, "targetCam");
    if (own && target) own->fieldOfView = target->fieldOfView;
}

void CamLink::Describe(Fields<CamLink>& f) {
    f.Field("targetCam", &CamLink::targetCam).Field("mCam", &CamLink::mCam);
}

}  // namespace hf
