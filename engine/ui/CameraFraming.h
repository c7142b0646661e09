#pragma once
// Keeps a 3D subject in view in the free part of whichever window is up: each framing names a
// window's UI objects, and while that window is up the camera's picture is scaled and moved
// (Camera::frameScale, frameShift) so that the subject's outline on screen lies above the tops of
// its `floors`, below the bottom of its `ceiling` and clear of every one of its `clear` objects that
// shows, less a margin; when the plain picture already shows it there (clear by `plainMargin`), the
// picture stays as it is. Where the `clear` objects leave several free areas (the band between a
// button grid and a bottom row; the middle between two side columns) the subject goes to the one
// where it can be drawn largest. When no framing's window is up the picture eases back to the plain
// one. Every new picture is reached by a straight blend of `seconds`, except in the first `seconds`
// after the start or a new screen size, when there is no watched picture to blend from and the
// framing is taken at once (a start draws no frames of a blend). Put it on the camera's object (it
// keeps easing while the windows are hidden); a framing's window is up while one of its `floors` is active in the hierarchy (its band starts above the
// highest of those that are); the first framing whose window is up is the one used.
//
// The subject's outline is the box of each of its meshes, drawn: it turns with the subject. While a
// window stays up on a screen of one size the picture never grows back (a subject turning on a
// stand keeps one framing, the widest its turns asked for), and it moves only when the subject
// would leave its free area: it holds still while the subject turns inside it. A new showing, another
// window or a new screen size starts afresh.
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/core/Vec.h"
#include "engine/ui/Rect.h"

namespace hf {

class Camera;

struct WindowFraming {
    std::vector<Ref<GameObject>> floors;  // UI objects: the band starts above their tops
    Ref<GameObject> ceiling;  // a UI object: the band ends below its bottom (none: the screen's top)
    std::vector<Ref<GameObject>> clear;  // UI objects the subject is kept clear of (while they show)
    float margin = 0.03f;  // kept clear inside the band and round each `clear` object, a fraction of the screen's height
    // How far clear the plain picture must already show the subject to stand (the same fraction);
    // below 0: `margin`. 0 keeps a picture in which the subject touches nothing.
    float plainMargin = -1;

    static void Describe(Fields<WindowFraming>& f);
};

class CameraFraming final : public Component {
public:
    Ref<GameObject> subject;
    std::vector<WindowFraming> framings;
    float seconds = 0.25f;  // how long the picture takes to reach a new framing

    static void Describe(Fields<CameraFraming>& f);
    static void Validate(const CameraFraming& c, LoadContext& ctx);

    void Update() override;

    // The screen rect (pixels, origin bottom left) of the subject's meshes as `camera` draws them now;
    // null with no mesh in front of the camera.
    static std::optional<Rect> SubjectRect(const Camera& camera, const GameObject& subject, int screenWidth, int screenHeight);
    // The framing whose window is up now (null: none).
    const WindowFraming* Current() const;
    // The band of `f` (the screen between its floors and its ceiling, with no margin); null while its
    // window is not up.
    std::optional<Rect> Band(const WindowFraming& f) const;
    // The screen rects of `f`'s `clear` objects that show now.
    std::vector<Rect> Obstacles(const WindowFraming& f) const;
    // Where in `band`, less `margin` (pixels), clear of `obstacles` grown by it, a subject drawn as
    // `outline` can be drawn largest: the free area with the largest scale (at most 1) that fits the
    // outline, the one nearest the outline among equals; null when there is no room.
    static std::optional<Rect> FreeArea(const Rect& band, const std::vector<Rect>& obstacles, float margin, const Rect& outline);

private:
    const WindowFraming* framing_ = nullptr;  // the framing used last frame
    // What it was worked out for: a change of any starts afresh.
    int width_ = 0, height_ = 0;
    Vec3 cameraPosition_{0, 0, 0};
    Quat cameraRotation_{1, 0, 0, 0};
    Rect band_;
    std::vector<Rect> obstacles_;
    float targetScale_ = 1;
    Vec2 targetShift_{0, 0};
    // The blend to the picture last aimed at: where it started and how far it has come (1: there).
    // `atOnce`: no blend, the picture is taken as it is aimed at.
    void BlendTo(Camera& camera, float scale, Vec2 shift, bool atOnce = false);
    // Seconds (unscaled) since the first frame or the last new screen size: while this is under
    // `seconds` no picture has been watched long enough to blend from (the layout settles in the
    // frames after a start or a turn), so framings are taken at once.
    float settling_ = 0;
    bool started_ = false;
    float blendScale_ = 1, fromScale_ = 1;
    Vec2 blendShift_{0, 0}, fromShift_{0, 0};
    float blended_ = 1;
};

}  // namespace hf
