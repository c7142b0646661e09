/*
 * Turns pointer input into touch, zoom and view-turn state for a controller that applies the
 * effects itself. PressStep resets the touch, HoldStep reports each held frame as a Held value,
 * and ReleaseStep or CancelStep ends it while leaving b_zoom for the caller to read. While b_zoom
 * stands, SwayFrame adds a random drift to the camera, so AimedShot, which reads the camera's
 * direction, includes that drift. After FireStep the caller must arrange a later ZoomedOut, which
 * clears b_fire.
 */
#include "game/ingame/ScopeGesture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "game/data/PlayerRules.h"

namespace hf {

void ScopeSway::Begin(float swaySpeed) {
    moveTime = 1;
    speed = swaySpeed;
    v = to2 = Vec3(0, 0, 0);
    t = 0;
    // Makes the next Step draw a target at once, whatever t holds.
    drawn = false;
}

ScopeSway::Drift ScopeSway::Step(Random& random) {
    if (!drawn || t >= moveTime * 0.5f) {
        // Two statements, so every compiler draws in the same order: the yaw first, then the pitch,
        // as the runs recorded so far were drawn.
        const float yaw = random.Range(-speed, speed);
        const float pitch = random.Range(-speed, speed);
        v = Vec3(pitch, yaw, 0);
        // The new segment counts from the camera's present angles, so the drift already applied
        // stays.
        to2 = Vec3(0, 0, 0);
        t = 0;
        drawn = true;
    }
    // The limit is a length in degrees: at t = 0.25 it is sin(22.5°) = 0.38, and a segment ends
    // near sin(45°) = 0.71. A longer v therefore gives only the direction. A zero v passes the
    // length test below and is never divided by.
    const float limit = std::sin(std::min(1.0f, std::max(0.0f, t / moveTime)) * kPi / 2);
    const float len = glm::length(v);
    const Drift d{len <= limit ? v : v * (limit / len), to2};
    to2 = d.offset;
    return d;
}

bool ScopeGesture::PressStep(const Input& in) {
    if (!in.PointerDown() || (scopeRules.tracksTouch && b_touch)) return false;
    const Vec2 p = in.PointerPosition();
    b_touch = scopeRules.tracksTouch;
    startPos = Vec3(p.x, p.y, 0);
    touchTime = 0;
    b_zoom = false;
    b_zoomOff = false;
    return true;
}

ScopeGesture::Held ScopeGesture::HoldStep(const Input& in, float dt, float controlSpeed) {
    Held h;
    if (!in.PointerHeld() || (scopeRules.tracksTouch && !b_touch)) return h;
    h.taken = true;
    const Vec2 p = in.PointerPosition();
    const float dpi = in.Dpi();
    touchTime += dt;
    // A zoomed drag turns by this frame's movement alone, because startPos follows the pointer. At
    // 400 dpi and factor 2, 100 pixels right turn the view 100 × 400 / 10000 × 2 = 8 degrees.
    if (b_zoom) {
        h.dragPixels = glm::length(Vec2(startPos) - p);
        h.turned = true;
        h.turn = TurnOf(Vec2(startPos), p, dpi, scopeRules.SensitivityFactor(controlSpeed));
        startPos = Vec3(p.x, p.y, 0);
        return h;
    }
    // Tested before the drag, so a frame that passes both limits still zooms; b_zoomOff then no
    // longer matters for this touch.
    if (!b_zoomOff && touchTime > touchTimeStandard) {
        b_zoom = true;
        h.zoomIn = true;
    }
    if (glm::length(Vec2(startPos) - p) > disStandard * dpi) {
        b_zoomOff = true;
        h.turned = true;
        h.turn = TurnOf(Vec2(startPos), p, dpi, 1);
        startPos = Vec3(p.x, p.y, 0);
    }
    return h;
}

bool ScopeGesture::ReleaseStep(const Input& in) {
    if (!in.PointerUp()) return false;
    if (!scopeRules.tracksTouch) return true;
    if (!b_touch) return false;
    b_touch = false;
    return true;
}

bool ScopeGesture::CancelStep(const Input& in) {
    if (!in.PointerCancelled()) return false;
    if (!scopeRules.tracksTouch) return true;
    if (!b_touch) return false;
    b_touch = false;
    return true;
}

float ScopeGesture::SwaySpeed(World& world) const {
    if (scopeRules.fixedSwaySpeed > 0) return scopeRules.fixedSwaySpeed;
    return PlayerRules::Of(world).SwaySpeed();
}

bool ScopeGesture::SwayFrame(const Component& owner) {
    World& world = owner.world();
    // Skipped until a target is drawn, so the first frame stands at t = 0 and moves nothing.
    if (sway.drawn) sway.Advance(world.time().deltaTime);
    // Clearing b_zoom is how a release or cancel stops the sway.
    if (!b_zoom) return false;
    const ScopeSway::Drift d = sway.Step(world.random());
    if (Transform* cam = Need(owner, t_Cam, "t_Cam")) cam->SetEulerAngles(d.Applied(cam->EulerAngles()));
    return true;
}

bool ScopeGesture::AimedShot(const Component& owner, RaycastHit& hit, const Vec3* origin) const {
    Transform* cam = Need(owner, t_Cam, "t_Cam");
    if (!cam) return false;
    World& world = owner.world();
    const Vec3 from = origin ? *origin : cam->Position();
    const Vec3 forward = cam->Forward();
    if (Raycast(world, from, forward, hit, straightDis, kDefaultRaycastLayers)) return true;
    // Past straightDis the view is lowered a little, so a monster far off on its stand is still met.
    return Raycast(world, from, forward + Vec3(0, -0.01f, 0), hit, std::numeric_limits<float>::infinity(),
                   kDefaultRaycastLayers);
}

void ScopeGesture::FireStep(GameObject* aimOverlay) {
    b_fire = true;
    b_zoom = false;
    if (aimOverlay)
        if (Animator* a = aimOverlay->GetComponent<Animator>()) a->Play("aim");
}

void ScopeGesture::ZoomedOut(const Component& owner) {
    // A missing camera must not keep b_fire set, or input would stay blocked.
    if (Camera* c = Need(owner, mCam, "mCam")) c->fieldOfView = fovZoomOut;
    b_fire = false;
}

GameObject* FindChildOf(World& world, const char* object, const char* child) {
    GameObject* g = world.Find(object);
    if (!g) return nullptr;
    Transform* c = g->transform().Find(child);
    return c ? &c->gameObject() : nullptr;
}

}  // namespace hf
