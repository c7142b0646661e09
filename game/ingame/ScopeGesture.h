#pragma once
// The one gesture of the game, shared by the in-game, practice and tutorial controllers: press, hold
// to zoom in, drag to turn the view, lift to fire, and the view's sway while zoomed. A plain value
// (touch and zoom state, the turn mapping, the sway); each controller keeps its own side effects
// (HUD, overlays, sounds, shots) and says where its rules differ in one ScopeRules.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace hf {

class Component;
class GameObject;
class Input;
class Random;
class World;

// Where the three controllers' gestures differ.
struct ScopeRules {
    // The practice controller keeps no touch flag: every press starts a touch over, every hold
    // turns, every release of a zoom fires.
    bool tracksTouch = true;
    // Zoomed drags turn by (controlSpeed + sensitivityBase) / 3; off, by the plain mapping.
    bool sensitive = true;
    float sensitivityBase = 4;
    // Game time scale while the finger is down (the tutorial's slowed time); 0 leaves time alone.
    float heldTimeScale = 0;
    // Above 0: the sway's speed whatever the weapon; else 100 × the selected weapon's control.
    float fixedSwaySpeed = 0;

    // The zoomed turn's factor at a sensitivity setting (1 where the rules have none).
    float SensitivityFactor(float controlSpeed) const {
        return sensitive ? (controlSpeed + sensitivityBase) / 3 : 1;
    }
};

inline constexpr ScopeRules kInGameScope{};
inline constexpr ScopeRules kPracticeScope{.tracksTouch = false, .sensitive = false, .fixedSwaySpeed = 100};
inline constexpr ScopeRules kTutorialScope{.sensitivityBase = 2, .heldTimeScale = 0.2f};

// The view's drift while zoomed: half-second segments, each toward a random (pitch, yaw) target,
// eased in along a quarter sine and never undone.
struct ScopeSway {
    float moveTime = 1;
    float speed = 0;
    Vec3 v{0, 0, 0};    // this segment's drift target
    Vec3 to2{0, 0, 0};  // the part of it already applied
    float t = 0;        // seconds into this segment
    bool drawn = false;

    struct Drift {
        Vec3 offset;    // where the drift stands now
        Vec3 previous;  // where it stood last frame (already on the camera)
        // The camera's angles with this frame's part of the drift added.
        Vec3 Applied(const Vec3& euler) const { return euler + offset - previous; }
    };

    void Begin(float swaySpeed);
    // One frame: a new segment draws its target (yaw first, then pitch) from `random`.
    Drift Step(Random& random);
    void Advance(float dt) { t += dt; }
};

struct ScopeGesture {
    explicit ScopeGesture(const ScopeRules& rules) : scopeRules(rules) {}

    // The camera, the touch and zoom state and the shot's ray, under the controllers' field names.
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
    float straightDis = 10;
    float downAngle = 0;
    bool b_fire = false;
    ScopeSway sway;
    ScopeRules scopeRules;

    // What one held frame did.
    struct Held {
        bool taken = false;     // the frame belonged to the hold
        bool zoomIn = false;    // the hold passed touchTimeStandard: the controller zooms in now
        bool turned = false;    // the view turns by `turn` (degrees, added to the camera's angles)
        Vec3 turn{0, 0, 0};
        float dragPixels = 0;   // how far a zoomed drag moved this frame
    };

    // The turn of a drag from `from` to `to` at `dpi` with the factor `f`: dragging up tilts the
    // view up, dragging right turns it right.
    static Vec3 TurnOf(Vec2 from, Vec2 to, float dpi, float f) {
        return Vec3(dpi * (from.y - to.y) / 10000 * f, (to.x - from.x) * dpi / 10000 * f, 0);
    }
    // Degrees a zoomed drag of one pixel turns, and its inverse (what a player aims with).
    float DegreesPerPixel(float dpi, float controlSpeed) const {
        return dpi / 10000 * scopeRules.SensitivityFactor(controlSpeed);
    }
    float PixelsPerDegree(float dpi, float controlSpeed) const {
        return 10000 / (dpi * scopeRules.SensitivityFactor(controlSpeed));
    }

    // The pointer went down (and no touch is under way where touches are tracked): a new touch,
    // not zoomed, that may still zoom. False when the frame is not a press.
    bool PressStep(const Input& in);
    // The pointer is held (during a touch): the hold time, then the zoomed turn, or the zoom-in
    // and the unzoomed drag (past disStandard × dpi it gives up the zoom for this touch).
    Held HoldStep(const Input& in, float dt, float controlSpeed);
    // The pointer went up (during a touch): the touch ends. True when it did; the controller
    // fires when b_zoom is still set.
    bool ReleaseStep(const Input& in);

    // The system took the touch back this frame (a cancelled touch: the notification shade, a call,
    // a palm): the touch ends without a shot. True when there was one to end (every cancel where
    // touches are not tracked); the controller then undoes its zoom, if b_zoom says there was one.
    bool CancelStep(const Input& in);

    // The sway's speed for the World's selected weapon under these rules.
    float SwaySpeed(World& world) const;
    // Starts a sway at the zoom-in; each frame while zoomed, turns `cam` (may be null) by it.
    void SwayBegin(World& world) { sway.Begin(SwaySpeed(world)); }
    // One frame of the sway routine on the camera, the first at the zoom-in, each later one a
    // frame's game time on: false once the view is no longer zoomed (the routine ends).
    bool SwayFrame(const Component& owner);

    // The shot along the camera's view from `origin` (the camera's own position when null): a ray of
    // straightDis, else a slightly lowered one of any length. False when both miss (or no camera).
    bool AimedShot(const Component& owner, RaycastHit& hit, const Vec3* origin = nullptr) const;
    // A zoomed release fires: input blocked until the zoom-out, and the scope overlay (may be null)
    // plays its "aim" state.
    void FireStep(GameObject* aimOverlay);
    // The end of a shot's zoom-out: the wide view again, and input open.
    void ZoomedOut(const Component& owner);
};

// The child `child` of the scene object named `object` (null when the scene has neither).
GameObject* FindChildOf(World& world, const char* object, const char* child);

}  // namespace hf
