#pragma once
// Draws the 3D part of a frame: every active camera in depth order, with its clear flags, culling
// mask and field of view; the sky; lit primitives under the first directional light; particles as
// camera-facing quads. Needs a current OpenGL 3.3 core (or ES 3.0) context.
//
// Clear flags: Skybox draws a day sky (gradient with the sun's glow where the light comes from);
// SolidColor draws the background colour, a little lighter towards the horizon and deeper overhead;
// DepthOnly keeps the picture and draws over it (an in-game gun on its own camera); Nothing keeps
// both. Distant objects fade into the horizon colour, except on DepthOnly cameras.
// The first camera that clears (the world's view) gets shadows from the light: a depth map over the
// ground it looks at, sampled with smoothing. Meshes with `unlit` or some transparency cast none.
#include "backend/gl/Gl.h"
#include "backend/gl/GlUtil.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace hf {

class World;
class Camera;
class MeshRenderer;

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Compiles the shaders and uploads the primitive meshes; false with `error` when it cannot.
    bool Init(std::string& error, bool shadows = true);
    // Draws every camera into the current framebuffer of `width` x `height` pixels.
    void Draw(World& world, int width, int height);

    // Everything the next Draw's picture depends on, as the bits of its numbers: the size, the light,
    // every camera's placement, projection and background, every mesh's shape, placement, colour and
    // layer. Two frames with equal keys draw the same picture. False (and `key` left empty) when a
    // key cannot tell: particles are alive.
    bool Key(World& world, int width, int height, std::vector<uint32_t>& key) const;

    // Renders the shadow map that the next Draw uses. Called after the frame's drawing, so the
    // renderer works on it while the frame is presented instead of stalling the next frame; its
    // shadows are one frame behind what moves.
    void PrepareShadows(World& world);

    // Drawn in the last Draw, for the overlay.
    int DrawCalls() const { return drawCalls_; }

private:
    // Where one level of one shape lies in the shared index buffer.
    struct MeshRange {
        GLsizei count = 0;
        size_t offset = 0;  // bytes
    };
    struct Light3 {
        Vec3 direction{0.3f, -0.8f, 0.5f};
        Vec3 color{1, 1, 1};
        Vec3 ambient{0.35f, 0.37f, 0.42f};
    };
    struct Item {
        const MeshRenderer* renderer;
        Mat4 model;
        float distance;  // the order of drawing: opaque by their far side, transparent by their centre
        MeshRange mesh;
    };
    struct ParticleVertex {
        float x, y, z;
        float r, g, b, a;
        float u, v;
    };

    static Light3 LightOf(World& world);
    void DrawCamera(World& world, Camera& camera, const Light3& light, int width, int height, bool shadowed);
    // Renders the depth of every lit, opaque mesh that `camera` draws as seen from the light, over
    // the stretch of ground the camera looks at; false when there is nothing to cast.
    bool DrawShadowMap(World& world, const Camera& camera, const Light3& light);
    void DrawSky(const Mat4& viewProj, const Light3& light, const Vec3& zenith, const Vec3& horizon, const Vec3& ground,
                 float sunAmount);
    void DrawParticles(World& world, Camera& camera, const Mat4& viewProj);
    // The level of `type` that keeps its outline within a pixel of the true one, under `model` seen
    // through `viewProj` (`pixelsPerUnit`: the projection's vertical scale times half the height).
    const MeshRange& MeshFor(PrimitiveType type, const Mat4& model, const Mat4& viewProj, float pixelsPerUnit) const;

    GLuint meshProgram_ = 0, skyProgram_ = 0, particleProgram_ = 0;
    // Every level of every shape in one vertex and one index buffer, behind one vertex array.
    std::array<std::array<MeshRange, kMeshLevels>, 6> meshes_{};
    GLuint meshVao_ = 0, meshVbo_ = 0, meshIbo_ = 0;
    GLuint emptyVao_ = 0;
    gl::StreamBuffers particleBuffers_;
    std::vector<ParticleVertex> particleScratch_;
    std::vector<Item> opaque_;  // reused from frame to frame

    struct {
        GLint model, viewProj, normalMat, color, lightDir, lightColor, ambient, cameraPos, fogColor, fogDensity, unlit;
        GLint shadowMap, lightViewProj, shadowOn;
    } mu_{};
    GLuint shadowProgram_ = 0, shadowFbo_ = 0, shadowTexture_ = 0;
    GLint shadowModel_ = -1, shadowViewProj_ = -1;
    Mat4 lightViewProj_{1};
    bool shadowReady_ = false;
    struct {
        GLint invViewProj, zenith, horizon, ground, sunDir, sunColor;
    } su_{};
    struct {
        GLint viewProj;
    } pu_{};
    int drawCalls_ = 0;
};

}  // namespace hf
