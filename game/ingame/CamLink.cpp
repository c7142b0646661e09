#include "game/ingame/CamLink.h"

#include "engine/core/GameObject.h"

namespace hf {

void CamLink::Start() { mCam.Reset(GetComponent<Camera>()); }

void CamLink::Update() {
    Camera* own = mCam.Get();
    Camera* target = targetCam.Get();
    if (own && target) own->fieldOfView = target->fieldOfView;
}

void CamLink::Describe(Fields<CamLink>& f) {
    f.Field("targetCam", &CamLink::targetCam).Field("mCam", &CamLink::mCam);
}

}  // namespace hf
