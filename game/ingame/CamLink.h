#pragma once
// Keeps a second camera (one that draws other layers of the same view, such as the in-game gun) at
// the field of view of the camera it follows, so both zoom together.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/render/Camera.h"

namespace hf {

class CamLink : public Component {
public:
    Ref<Camera> targetCam;
    Ref<Camera> mCam;

    void Start() override;
    void Update() override;

    static void Describe(Fields<CamLink>& f);
};

}  // namespace hf
