#pragma once
// While the stage's monster is out of the view, an arrow at the screen's edge points to it, so that a
// player who has dragged the view into the sky or the ground finds the way back. The component sits
// on a full-screen holder in the in-game interface; the arrow is a child whose right-pointing icon
// is turned toward the monster.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/render/Camera.h"

namespace hf {

class TargetPointer : public Component {
public:
    // The view the monster is looked for in.
    Ref<Camera> mCam;
    // The arrow: shown only while the monster is off screen.
    Ref<GameObject> g_Arrow;
    // Canvas units between the arrow's centre and the screen's edge.
    float margin = 90;

    void Update() override;
    void OnDisable() override;

    static void Describe(Fields<TargetPointer>& f);
};

}  // namespace hf
