#pragma once
// Keeps a 3D subject in view between two parts of a window: while the window is up, the camera's
// picture is scaled and moved (Camera::frameScale, frameShift) so that the subject's outline on
// screen lies in the band above the tops of `floors` and below the bottom of `ceiling`, less a margin;
// when the plain picture already shows it there, the picture stays as it is. When the window goes
// the picture eases back to the plain one. Put it on the camera's object (it keeps easing while the
// window is hidden); the window is up while one of `floors` is active in the hierarchy (the band
// starts above the highest of those that are).
//
// The subject's outline is the box of its meshes in the subject's own axes, projected: it turns with
// the subject. While the window stays up the picture never grows back (a subject turning on a stand
// keeps one framing, the widest its turns asked for); a new showing starts afresh.
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Vec.h"
#include "engine/ui/Rect.h"

namespace hf {

class Camera;

class CameraFraming final : public Component {
public:
    Ref<GameObject> subject;
    std::vector<Ref<GameObject>> floors;  // UI objects: the band starts above their tops
    Ref<GameObject> ceiling;  // a UI object: the band ends below its bottom (none: the screen's top)
    float margin = 0.03f;     // kept clear inside the band, a fraction of the screen's height
    float seconds = 0.25f;    // how long the picture takes to reach a new framing

    static void Describe(Fields<CameraFraming>& f);
    static void Validate(const CameraFraming& c, LoadContext& ctx);

    void Update() override;

    // The screen rect (pixels, origin bottom left) of the subject's meshes as `camera` draws them now;
    // null with no mesh in front of the camera.
    static std::optional<Rect> SubjectRect(const Camera& camera, const GameObject& subject, int screenWidth, int screenHeight);
    // The band the subject is to lie in now; null while the window is not up.
    std::optional<Rect> Band() const;

private:
    bool framing_ = false;  // the window was up last frame
    float targetScale_ = 1;
    // The return to the plain picture: where it started and how far it has come (1: done).
    float returnFrom_ = 1;
    Vec2 returnShift_{0, 0};
    float returned_ = 1;
};

}  // namespace hf
