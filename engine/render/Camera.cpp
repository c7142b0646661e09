/*
 * Turns a camera's fields and its object's placement into view and projection matrices, and maps
 * between screen pixels and world space. The projection and both pixel mappings take their numbers
 * from LensOf and FramingOf, so picking matches the picture at the same aspect; a change to how
 * one of them applies the lens or framing must be made in the others too. Nothing is cached: each
 * call reads the camera and its transform afresh.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf {

void Camera::Describe(Fields<Camera>& f) {
    f.Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClip", &Camera::nearClip)
        .Field("farClip", &Camera::farClip)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("minAspect", &Camera::minAspect);
}

namespace {

struct Lens {
    float tanHalf;  // tan(fov / 2)
    float nearClip, farClip;
};

Lens LensOf(const Camera& c, float aspect) {
    // std::clamp would let a NaN through, hence the finite test before it.
    float fov = std::isfinite(c.fieldOfView) ? std::clamp(c.fieldOfView, 0.01f, 179.0f) : 60.0f;
    float n = std::isfinite(c.nearClip) && c.nearClip > 1e-4f ? c.nearClip : 1e-4f;
    // Far must stay beyond near, or the perspective matrix would divide by zero: near 0.3 with far
    // 0.2 gives far 300.
    float f = std::isfinite(c.farClip) && c.farClip > n * 1.001f ? c.farClip : n * 1000.0f;
    float tanHalf = std::tan(fov * kDeg2Rad * 0.5f);
    // Growing tanHalf by minAspect / aspect keeps tanHalf * aspect, the horizontal extent,
    // constant: at 90 degrees, minAspect 1 and aspect 0.5, it goes from 1 to 2. The cap keeps the
    // full angle below 180 degrees.
    if (std::isfinite(c.minAspect) && aspect > 0 && aspect < c.minAspect)
        tanHalf = std::min(tanHalf * c.minAspect / aspect, std::tan(89.5f * kDeg2Rad));
    return {tanHalf, n, f};
}

float AspectOf(int w, int h) { return static_cast<float>(std::max(w, 1)) / static_cast<float>(std::max(h, 1)); }

// The framing, made usable: a scale in [0.05, 20] and a finite shift.
struct Framing {
    float scale;
    Vec2 shift;
};
Framing FramingOf(const Camera& c) {
    Framing f{std::isfinite(c.frameScale) ? std::clamp(c.frameScale, 0.05f, 20.0f) : 1.0f, c.frameShift};
    if (!std::isfinite(f.shift.x) || !std::isfinite(f.shift.y)) f.shift = Vec2(0, 0);
    return f;
}

}  // namespace

Mat4 ViewMatrix(const Camera& camera) {
    const Transform& t = camera.transform();
    Mat4 cameraToWorld = glm::translate(Mat4(1), t.Position()) * glm::mat4_cast(t.Rotation());
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(cameraToWorld);
}

Mat4 ProjectionMatrix(const Camera& camera, float aspect) {
    // The negated comparison also catches NaN.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    Lens l = LensOf(camera, aspect);
    const Framing f = FramingOf(camera);
    // In clip space: x' = scale x + shift w, so that on screen x'/w = scale x/w + shift.
    Mat4 frame(1);
    frame[0][0] = f.scale;
    frame[1][1] = f.scale;
    frame[3][0] = f.shift.x;
    frame[3][1] = f.shift.y;
    return frame * glm::perspective(2.0f * std::atan(l.tanHalf), aspect, l.nearClip, l.farClip);
}

ScreenRay ScreenPointToRay(const Camera& camera, Vec2 p, int w, int h) {
    float aspect = AspectOf(w, h);
    Lens l = LensOf(camera, aspect);
    float nx = 2.0f * p.x / static_cast<float>(std::max(w, 1)) - 1.0f;
    float ny = 2.0f * p.y / static_cast<float>(std::max(h, 1)) - 1.0f;
    const Framing f = FramingOf(camera);
    // Undoes the framing in reverse order, shift before scale: with scale 2 and shift 0.5, an nx
    // of 0.5 returns to 0. The lower bound on the scale keeps this division finite.
    nx = (nx - f.shift.x) / f.scale;
    ny = (ny - f.shift.y) / f.scale;
    // In the camera's own axes (+z forward), on the plane one unit ahead.
    Vec3 local(nx * l.tanHalf * aspect, ny * l.tanHalf, 1.0f);
    const Transform& t = camera.transform();
    Quat rot = t.Rotation();
    ScreenRay r;
    // The unnormalised local has z = 1, so multiplying by nearClip lands on the near plane even
    // away from the centre.
    r.origin = t.Position() + rot * (local * l.nearClip);
    r.direction = glm::normalize(rot * local);
    return r;
}

Vec3 WorldToScreenPoint(const Camera& camera, const Vec3& worldPoint, int w, int h) {
    float aspect = AspectOf(w, h);
    Lens l = LensOf(camera, aspect);
    const Transform& t = camera.transform();
    Vec3 local = glm::inverse(t.Rotation()) * (worldPoint - t.Position());
    float z = local.z;
    // Avoids dividing by zero on the camera's own plane. Points behind keep their negative z and
    // come out mirrored in x and y, so callers must check the returned z.
    float safeZ = std::fabs(z) > 1e-6f ? z : 1e-6f;
    float nx = local.x / (safeZ * l.tanHalf * aspect);
    float ny = local.y / (safeZ * l.tanHalf);
    const Framing f = FramingOf(camera);
    nx = nx * f.scale + f.shift.x;
    ny = ny * f.scale + f.shift.y;
    return {(nx + 1.0f) * 0.5f * static_cast<float>(std::max(w, 1)), (ny + 1.0f) * 0.5f * static_cast<float>(std::max(h, 1)),
            z};
}

std::vector<Camera*> CamerasInDrawOrder(const World& world) {
    std::vector<Camera*> cams = world.FindObjectsOfType<Camera>();
    std::stable_sort(cams.begin(), cams.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return cams;
}

}  // namespace hf
