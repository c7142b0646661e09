#pragma once
// A camera: the backend draws the layers in its culling mask from its object's placement, cameras in
// ascending depth. It looks along its object's +z with y up (see engine/core/Math.h).
#include <limits>
#include <vector>

#include "engine/core/Animatable.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/NamedEnum.h"

namespace hf {

class World;

enum class CameraClearFlags { Skybox, SolidColor, DepthOnly, Nothing };

HF_NAMED_ENUM_CODEC(CameraClearFlags, "Skybox", "SolidColor", "DepthOnly", "Nothing");

class Camera : public Component, public FovAnimatable {
public:
    float fieldOfView = 60;   // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    int cullingMask = -1;     // bit n set: draws layer n; -1 draws every layer
    float depth = 0;          // lower depths draw first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // On a screen narrower than this width/height ratio the camera keeps the horizontal view it has
    // at this ratio and sees more above and below (a phone held upright); 0: always the vertical
    // field of view.
    float minAspect = 0;
    // A framing of the picture: what the camera sees is scaled by frameScale about the screen's
    // centre, then moved by frameShift (in halves of the screen: 1 moves it by half the screen's
    // width or height). The lens widens to fill the rest, so nothing is cut and no border shows; the
    // identity (1, 0) is the plain camera. Set at run time (see CameraFraming), not by the scene.
    float frameScale = 1;
    Vec2 frameShift{0, 0};

    static void Describe(Fields<Camera>& f);

    bool DrawsLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer & 1) != 0; }

    float AnimFov() const override { return fieldOfView; }
    void SetAnimFov(float fov) override { fieldOfView = fov; }
};

// A ray in world space; direction has unit length.
struct ScreenRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
};

// World to a right-handed eye space that looks down -z (the flip of z from this engine's +z forward
// happens here); scale of the camera's object is ignored.
Mat4 ViewMatrix(const Camera& camera);
// OpenGL clip space (z in -1..1) for the camera's vertical field of view and the given width/height.
// Out-of-range values are made usable: fov in [0.01, 179], near > 0, far > near, aspect > 0.
Mat4 ProjectionMatrix(const Camera& camera, float aspect);
// The ray through a screen pixel (origin bottom left, y up, like the pointer), starting on the near
// plane. The screen centre gives the camera's forward direction. A screen of no size counts as 1x1.
ScreenRay ScreenPointToRay(const Camera& camera, Vec2 screenPixel, int screenWidth, int screenHeight);
// Pixel position (origin bottom left) of a world point in x, y and its distance in front of the
// camera along its forward axis in z (negative: behind the camera).
Vec3 WorldToScreenPoint(const Camera& camera, const Vec3& worldPoint, int screenWidth, int screenHeight);

// The active, enabled cameras of the world, lowest depth first (creation order among equal depths).
std::vector<Camera*> CamerasInDrawOrder(const World& world);

}  // namespace hf
