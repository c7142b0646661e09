/*
 * Draws the 3D view of a world: primitive meshes, sky, shadows and particles. Init builds the
 * programs and packs the meshes into one vertex and one index buffer, which the mesh and shadow
 * passes share. In a frame PrepareShadows comes first, since it leaves the shadow map, its matrix
 * and the ready flag that Draw reads. Draw then takes the cameras in order, and for each one draws
 * opaque meshes from near to far, the background, transparent meshes from far to near and last the
 * particles. Key writes the state of the view into a list of words, so that two frames can be
 * compared without drawing.
 */
#include "backend/gl/SceneRenderer.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "backend/gl/GlUtil.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace hf {

namespace {

// The world position goes on to the pixel because lighting, shadows and fog are worked out in
// world space. Normals have a matrix of their own, since the model matrix would tilt them under
// uneven scale.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
out vec3 vNormal;
out vec3 vWorld;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    gl_Position = uViewProj * w;
}
)";

const char* kMeshFs = R"(
in vec3 vNormal;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform float uUnlit;
#ifdef HF_SHADOWS
uniform highp sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform float uShadowOn;
#endif
layout(location = 0) out vec4 oColor;
// Lit colours above 0.8 roll off towards white instead of clipping, so sunlit faces keep their hue.
vec3 shoulder(vec3 x) {
    return mix(x, vec3(1.0) - 0.2 * exp(-(x - vec3(0.8)) / 0.2), step(vec3(0.8), x));
}
void main() {
    vec3 c = uColor.rgb;
    if (uUnlit < 0.5) {
        vec3 n = normalize(vNormal);
        vec3 l = -uLightDir;
        vec3 v = normalize(uCameraPos - vWorld);
        float ndl = max(dot(n, l), 0.0);
#ifdef HF_SHADOWS
        if (uShadowOn > 0.5 && ndl > 0.0) {
            // Pushed out along the normal and towards the light a little, against self-shadowing.
            vec4 lp = uLightViewProj * vec4(vWorld + n * 0.03, 1.0);
            vec3 s = lp.xyz / lp.w * 0.5 + 0.5;
            if (s.x > 0.0 && s.x < 1.0 && s.y > 0.0 && s.y < 1.0 && s.z < 1.0) {
                float bias = 0.0008 + 0.0025 * (1.0 - ndl);
                vec2 t = vec2(1.0) / vec2(textureSize(uShadowMap, 0));
                float lit = 0.0;
                lit += texture(uShadowMap, vec3(s.xy + vec2(-0.5, -0.5) * t, s.z - bias));
                lit += texture(uShadowMap, vec3(s.xy + vec2(0.5, -0.5) * t, s.z - bias));
                lit += texture(uShadowMap, vec3(s.xy + vec2(-0.5, 0.5) * t, s.z - bias));
                lit += texture(uShadowMap, vec3(s.xy + vec2(0.5, 0.5) * t, s.z - bias));
                // Shadows fade out towards the edge of the map instead of ending in a line.
                vec2 edge = min(s.xy, vec2(1.0) - s.xy);
                float fade = clamp(min(edge.x, edge.y) * 12.0, 0.0, 1.0);
                ndl *= mix(1.0, lit * 0.25, fade);
            }
        }
#endif
        // Sky above, ground below: a little more ambient on what faces up.
        vec3 amb = uAmbient * mix(0.62, 1.0, 0.5 + 0.5 * n.y);
        vec3 h = normalize(l + v);
        // Whole powers by multiplying: a software renderer's pow() is a logarithm and an exponential.
        float s1 = max(dot(n, h), 0.0), s4 = s1 * s1 * s1 * s1, s8 = s4 * s4;
        float spec = s8 * s8 * s8 * s4 * 0.16 * ndl;  // s^28
        float r1 = 1.0 - max(dot(n, v), 0.0);
        float rim = r1 * r1 * r1 * 0.10;
        c = shoulder(c * (amb + uLightColor * ndl * 0.9) + uLightColor * spec + uAmbient * rim);
    }
    float fog = 1.0 - exp(-length(vWorld - uCameraPos) * uFogDensity);
    c = mix(c, uFogColor, clamp(fog, 0.0, 1.0));
    oColor = vec4(c, uColor.a);
}
)";

// One triangle over the whole screen; the sky colour comes from the view direction of the pixel.
// The view ray of a perspective camera is linear in screen position, so it is worked out at the
// corners and interpolated; the pixel only normalises it. Drawn at the far plane after the opaque
// meshes, the depth test leaves out every pixel they cover.
const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = b.xyz / b.w - a.xyz / a.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The blend is 0 at the horizon from both sides, so the two halves meet without a seam. Below it
// the ground colour is complete at y = -0.2, and y = -0.1 gives 0.5 to the power 0.6, about 0.66.
// uSunDir points towards the sun, and a black uSunColor leaves the plain gradient.
const char* kSkyFs = R"(
in vec3 vDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
layout(location = 0) out vec4 oColor;
void main() {
    vec3 dir = normalize(vDir);
    float y = dir.y;
    // One pow() for either side of the horizon, and whole powers by multiplying (a software
    // renderer works out both sides of a choice, and its pow() is a logarithm and an exponential).
    bool up = y > 0.0;
    float t = pow(up ? y : min(-y * 5.0, 1.0), up ? 0.55 : 0.6);
    vec3 c = mix(uHorizon, up ? uZenith : uGround, t);
    float s = max(dot(dir, uSunDir), 0.0);
    float s4 = s * s * s * s, s8 = s4 * s4, s12 = s8 * s4;
    float s64 = s8 * s8;
    s64 *= s64;
    float s512 = s64 * s64;
    s512 *= s512;
    s512 *= s512;
    c += uSunColor * (s512 * s64 * s12 * s12 * 1.5 + s12 * 0.16);  // s^600 and s^12
    oColor = vec4(c, 1.0);
}
)";

const char* kShadowVs = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (uModel * vec4(aPos, 1.0));
}
)";

// The shadow map has no colour attachment, so this output is dropped; the pass is there for the
// depth that the rasteriser writes.
const char* kShadowFs = R"(
layout(location = 0) out vec4 oColor;
void main() {
    oColor = vec4(1.0);
}
)";

constexpr int kShadowSize = 1024;
constexpr float kShadowHalfExtent = 14.0f;  // metres around the spot the camera looks at

const char* kParticleVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aCorner;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vCorner;
void main() {
    vColor = aColor;
    vCorner = aCorner;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// vCorner runs from -1 to 1 over the square, so r is 1 at the middle of an edge and about 1.41 at
// a corner. The disc is solid up to 0.35 and has faded out at 1, and the invisible corners are
// discarded.
const char* kParticleFs = R"(
in vec4 vColor;
in vec2 vCorner;
layout(location = 0) out vec4 oColor;
void main() {
    float r = length(vCorner);
    float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, r));
    if (a <= 0.003) discard;
    oColor = vec4(vColor.rgb, a);
}
)";

Vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

// Sky colours for cameras that clear to the skybox: a clear day.
constexpr Vec3 kZenith{0.30f, 0.56f, 0.88f};
// Also the fog colour under a skybox, so far meshes fade into the sky behind them.
constexpr Vec3 kHorizon{0.78f, 0.89f, 0.98f};
constexpr Vec3 kGround{0.52f, 0.62f, 0.50f};
// Per unit of distance: a mesh 50 away is about 42 percent fog, and one 100 away about 67 percent.
constexpr float kFogDensity = 0.011f;

// A solid background is shaded a little: lighter towards the horizon, deeper overhead, so an open
// sky in that colour does not look like a flat card.
void SolidSky(const Color& bg, Vec3& zenith, Vec3& horizon, Vec3& ground) {
    // A channel of 0.5 becomes 0.675 at the horizon, 0.41 overhead and 0.6 below.
    Vec3 c = Rgb(bg);
    horizon = glm::mix(c, Vec3(1.0f), 0.35f);
    zenith = c * 0.82f;
    ground = glm::mix(c, Vec3(1.0f), 0.2f);
}

// Radius of a sphere round the unit primitive (see Mesh.h): the cube's corner, or the capsule's tip.
float BoundingRadius(PrimitiveType type) {
    // Half the diagonal of a unit cube is 0.86603; it is rounded up so that the sphere never cuts
    // a corner.
    return type == PrimitiveType::Capsule ? 1.0f : 0.8661f;
}

// How far `model` stretches a unit length at most: what a bounding radius is scaled by.
float LargestScale(const Mat4& model) {
    return std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
}

// The six planes of a view's clip volume, for leaving out meshes that cannot reach the screen.
struct Frustum {
    // glm stores columns, so the rows are gathered first. A point is inside when -w <= x <= w, and
    // likewise for y and z. In rows that reads (row3 + row0) . p >= 0 and (row3 - row0) . p >= 0,
    // which gives two planes for each axis, facing inwards.
    explicit Frustum(const Mat4& viewProj) {
        Vec4 row[4];
        for (int i = 0; i < 4; ++i) row[i] = Vec4(viewProj[0][i], viewProj[1][i], viewProj[2][i], viewProj[3][i]);
        for (int i = 0; i < 3; ++i) {
            planes[2 * i] = row[3] + row[i];
            planes[2 * i + 1] = row[3] - row[i];
        }
        for (Vec4& p : planes) {
            // With unit normals the dot product in MayShow is a distance in world units, which can
            // be held against a radius.
            float n = glm::length(Vec3(p));
            if (n > 0) p /= n;
        }
    }
    // False only when the bounding sphere of a primitive of `localRadius` under `model` lies wholly
    // outside one plane.
    bool MayShow(const Mat4& model, float localRadius) const {
        float radius = localRadius * LargestScale(model);
        Vec3 centre(model[3]);
        // A distance cannot be judged from a NaN or infinite transform, so such a mesh is kept
        // rather than culled.
        if (!std::isfinite(radius) || !std::isfinite(centre.x + centre.y + centre.z)) return true;
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
        return true;
    }
    // In the order left, right, bottom, top, near, far.
    Vec4 planes[6];
};

}  // namespace

// The context must still be current here. Names that were never made are 0 and are skipped, so
// this also cleans up after an Init that stopped halfway. The particle buffers free themselves.
SceneRenderer::~SceneRenderer() {
    if (meshVao_) glDeleteVertexArrays(1, &meshVao_);
    if (meshVbo_) glDeleteBuffers(1, &meshVbo_);
    if (meshIbo_) glDeleteBuffers(1, &meshIbo_);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    if (meshProgram_) glDeleteProgram(meshProgram_);
    if (skyProgram_) glDeleteProgram(skyProgram_);
    if (particleProgram_) glDeleteProgram(particleProgram_);
    if (shadowProgram_) glDeleteProgram(shadowProgram_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
}

bool SceneRenderer::Init(std::string& error, bool shadows) {
    // Without shadows the mesh program leaves out their sampling altogether: a software renderer
    // shades both sides of a branch that differs from pixel to pixel, so a switch would not spare it.
    meshProgram_ = gl::BuildProgram(kMeshVs, ((shadows ? "#define HF_SHADOWS\n" : "") + std::string(kMeshFs)).c_str(), error);
    if (!meshProgram_) return false;
    skyProgram_ = gl::BuildProgram(kSkyVs, kSkyFs, error);
    if (!skyProgram_) return false;
    particleProgram_ = gl::BuildProgram(kParticleVs, kParticleFs, error);
    if (!particleProgram_) return false;

    auto loc = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    // The braces fill the fields by position, so this order must match the declaration. A uniform
    // the program lacks has location -1, which OpenGL ignores when it is set; that is why
    // DrawCamera can set the shadow uniforms even in a program built without shadows.
    mu_ = {loc(meshProgram_, "uModel"),      loc(meshProgram_, "uViewProj"),  loc(meshProgram_, "uNormalMat"),
           loc(meshProgram_, "uColor"),      loc(meshProgram_, "uLightDir"),  loc(meshProgram_, "uLightColor"),
           loc(meshProgram_, "uAmbient"),    loc(meshProgram_, "uCameraPos"), loc(meshProgram_, "uFogColor"),
           loc(meshProgram_, "uFogDensity"), loc(meshProgram_, "uUnlit")};
    su_ = {loc(skyProgram_, "uInvViewProj"), loc(skyProgram_, "uZenith"), loc(skyProgram_, "uHorizon"),
           loc(skyProgram_, "uGround"),      loc(skyProgram_, "uSunDir"), loc(skyProgram_, "uSunColor")};
    pu_ = {loc(particleProgram_, "uViewProj")};
    mu_.shadowMap = loc(meshProgram_, "uShadowMap");
    mu_.lightViewProj = loc(meshProgram_, "uLightViewProj");
    mu_.shadowOn = loc(meshProgram_, "uShadowOn");

    if (shadows) {
        // Kept apart from `error`, since a failure here does not stop Init: the scene is then
        // drawn without shadows.
        std::string shadowError;
        shadowProgram_ = gl::BuildProgram(kShadowVs, kShadowFs, shadowError);
        if (shadowProgram_) {
            shadowModel_ = loc(shadowProgram_, "uModel");
            shadowViewProj_ = loc(shadowProgram_, "uViewProj");
            glGenTextures(1, &shadowTexture_);
            glBindTexture(GL_TEXTURE_2D, shadowTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_SHORT, nullptr);
            // With the compare mode below, linear filtering blends the results of depth
            // comparisons, not the depths. The four samples of the mesh shader build on that for a
            // softer edge.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glGenFramebuffers(1, &shadowFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
            // A framebuffer with depth alone draws and reads no colour, and it has to say so to
            // count as complete on desktop OpenGL.
            GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
            glReadBuffer(GL_NONE);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                glDeleteFramebuffers(1, &shadowFbo_);
                // DrawShadowMap takes a zero framebuffer to mean that there are no shadows.
                shadowFbo_ = 0;
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    }

    // Boxes and quads have one level; the round shapes one per entry of kMeshLevelSegments.
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < meshes_.size(); ++i) {
        auto type = static_cast<PrimitiveType>(i);
        // A shape has several levels when a huge radius on screen picks another level than 0.
        bool round = MeshLevelFor(type, 1e9f) != 0;
        for (int level = 0; level < kMeshLevels; ++level) {
            if (!round && level > 0) {
                // The other entries repeat level 0, so any level of any shape is a valid range to
                // draw.
                meshes_[i][static_cast<size_t>(level)] = meshes_[i][0];
                continue;
            }
            Mesh mesh = MakePrimitiveMesh(type, kMeshLevelSegments[level]);
            // Six floats make a vertex. The base is taken before this mesh is added and is put
            // into its indices, so a plain glDrawElements finds the right vertices: after 24
            // earlier vertices, index 3 is stored as 27.
            auto base = static_cast<uint32_t>(vertices.size() / 6);
            for (size_t v = 0; v < mesh.positions.size(); ++v) {
                const Vec3& p = mesh.positions[v];
                const Vec3& n = mesh.normals[v];
                vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
            }
            // The offset is in bytes, as glDrawElements wants it, and is read before this mesh's
            // indices are appended.
            meshes_[i][static_cast<size_t>(level)] = {static_cast<GLsizei>(mesh.indices.size()),
                                                      indices.size() * sizeof(uint32_t)};
            for (uint32_t index : mesh.indices) indices.push_back(base + index);
        }
    }
    glGenVertexArrays(1, &meshVao_);
    glBindVertexArray(meshVao_);
    glGenBuffers(1, &meshVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &meshIbo_);
    // The vertex array records this binding, so it must be bound first; later a draw needs only
    // the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    // The sky triangle has no vertex attributes, but a core profile draws nothing without a vertex
    // array bound.
    glGenVertexArrays(1, &emptyVao_);

    particleBuffers_.Init([] {
        // The layout of ParticleVertex: three floats of position, four of colour and two of
        // corner, which must match the order in which DrawParticles fills it.
        const GLsizei stride = sizeof(ParticleVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(7 * sizeof(float)));
    });
    return true;
}

// Uses the first light found, or the defaults of Light3 when the world has none. Draw, Key and
// PrepareShadows all ask here, so the picture, its key and its shadows go by the same light.
SceneRenderer::Light3 SceneRenderer::LightOf(World& world) {
    Light3 light;
    if (const Light* l = world.FindObjectOfType<Light>()) {
        Vec3 d = l->Direction();
        if (glm::length(d) > 1e-6f) light.direction = glm::normalize(d);
        // A negative intensity counts as darkness and one that is not finite as 1, so neither
        // reaches the shaders.
        float k = std::isfinite(l->intensity) ? std::max(l->intensity, 0.0f) : 1.0f;
        light.color = Rgb(l->color) * k;
        light.ambient = Rgb(l->ambientColor);
    } else {
        light.direction = glm::normalize(light.direction);
    }
    return light;
}

// Picks the level of detail from the size of the outline on screen. A sphere of scale 1 has radius
// 0.5; at w = 10 and 935 pixels per unit it covers about 47 pixels, and MeshLevelFor turns that
// into a level. The type must already be in range, which both callers check.
const SceneRenderer::MeshRange& SceneRenderer::MeshFor(PrimitiveType type, const Mat4& model, const Mat4& viewProj,
                                                       float pixelsPerUnit) const {
    const auto& levels = meshes_[static_cast<size_t>(type)];
    if (type == PrimitiveType::Box || type == PrimitiveType::Quad) return levels[0];
    // The round outline's radius: across the axis for cylinders and cones, the largest half-extent
    // for spheres and capsules, whose profile curves along the axis too.
    float sx = glm::length(Vec3(model[0])), sy = glm::length(Vec3(model[1])), sz = glm::length(Vec3(model[2]));
    float radius = 0.5f * std::max(sx, sz);
    if (type == PrimitiveType::Sphere || type == PrimitiveType::Capsule) radius = std::max(radius, 0.5f * sy);
    float w = (viewProj * Vec4(Vec3(model[3]), 1.0f)).w;
    // Near enough to reach the camera (or behind it): the finest.
    float radiusPx = w > radius ? radius * pixelsPerUnit / w : 0.0f;
    return levels[static_cast<size_t>(MeshLevelFor(type, radiusPx))];
}

// Expects the target framebuffer to be bound, and sets the viewport itself because the shadow pass
// leaves its own behind.
void SceneRenderer::Draw(World& world, int width, int height) {
    drawCalls_ = 0;
    glViewport(0, 0, width, height);
    Light3 light = LightOf(world);
    std::vector<Camera*> cameras = CamerasInDrawOrder(world);
    if (cameras.empty()) {
        // Nothing looks at the scene: a calm backdrop rather than garbage.
        glDepthMask(GL_TRUE);
        glClearColor(0.12f, 0.14f, 0.18f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // The world's view: the first camera that draws a background.
    Camera* view = nullptr;
    for (Camera* c : cameras)
        if (c->clearFlags == CameraClearFlags::Skybox || c->clearFlags == CameraClearFlags::SolidColor) {
            view = c;
            break;
        }
    bool shadowed = view && shadowReady_;
    for (Camera* camera : cameras) DrawCamera(world, *camera, light, width, height, shadowed && camera == view);
}

// Writes out what the picture depends on, so equal keys mean an equal view. With one camera and
// two meshes that is 3 words for size and shadows, 9 for the light, 38 for the camera and 23 for
// each mesh, 96 in all. Anything new that changes the picture has to be added here, or a change in
// it would go unnoticed.
bool SceneRenderer::Key(World& world, int width, int height, std::vector<uint32_t>& key) const {
    key.clear();
    // One live particle anywhere, even on a layer no camera draws, makes the view count as moving.
    // The key is then left empty.
    for (const ParticleSystem* ps : world.FindObjectsOfType<ParticleSystem>())
        if (!ps->Particles().empty()) return false;
    // Copies the bits of the floats, so keys compare exactly: the smallest movement counts, and a
    // NaN equals itself.
    auto put = [&key](const float* v, size_t n) {
        const size_t at = key.size();
        key.resize(at + n);
        std::memcpy(key.data() + at, v, n * sizeof(float));
    };
    auto putInt = [&key](int v) { key.push_back(static_cast<uint32_t>(v)); };
    auto putMat = [&put](const Mat4& m) { put(glm::value_ptr(m), 16); };
    auto putColor = [&put](const Color& c) {
        const float v[4] = {c.r, c.g, c.b, c.a};
        put(v, 4);
    };
    putInt(width);
    putInt(height);
    // The ready flag changes the picture too, and it is the one that the last PrepareShadows left.
    putInt(shadowReady_ ? 1 : 0);
    Light3 light = LightOf(world);
    put(glm::value_ptr(light.direction), 3);
    put(glm::value_ptr(light.color), 3);
    put(glm::value_ptr(light.ambient), 3);
    const float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
    for (const Camera* c : CamerasInDrawOrder(world)) {
        putMat(c->transform().LocalToWorld());
        putMat(ProjectionMatrix(*c, aspect));
        putInt(static_cast<int>(c->clearFlags));
        putInt(c->cullingMask);
        putColor(c->backgroundColor);
    }
    for (const MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
        putInt(static_cast<int>(r->primitive));
        putInt(r->Layer());
        putInt(r->unlit ? 1 : 0);
        putColor(r->color);
        putMat(r->transform().LocalToWorld());
    }
    return true;
}

// Draws the map for the first camera with a background and then stops. Without such a camera the
// flag stays false, and Draw samples no shadows.
void SceneRenderer::PrepareShadows(World& world) {
    shadowReady_ = false;
    std::vector<Camera*> cameras = CamerasInDrawOrder(world);
    for (Camera* c : cameras)
        if (c->clearFlags == CameraClearFlags::Skybox || c->clearFlags == CameraClearFlags::SolidColor) {
            // The caller may be drawing into a target of its own, so its framebuffer is remembered
            // and bound again after the map.
            GLint target = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
            shadowReady_ = DrawShadowMap(world, *c, LightOf(world));
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
            return;
        }
}

// Fits an orthographic box along the light around a spot on the ground ahead of the camera, and
// draws the casters' depth into it. Returns false when there is no map or nothing casts, which
// spares the mesh shader its sampling.
bool SceneRenderer::DrawShadowMap(World& world, const Camera& camera, const Light3& light) {
    if (!shadowFbo_) return false;
    // Centred a little ahead of the camera, where the stage is; steady while the view only turns.
    const Transform& t = camera.transform();
    Vec3 forward = t.Forward();
    Vec3 flat(forward.x, 0, forward.z);
    // Looking straight up or down leaves no horizontal direction to normalise, so +z stands in.
    flat = glm::length(flat) > 1e-4f ? glm::normalize(flat) : Vec3(0, 0, 1);
    Vec3 focus = t.Position() + flat * 10.0f;
    focus.y = 0;
    // Texel steps, so the shadows do not crawl when the camera moves.
    const float texel = 2.0f * kShadowHalfExtent / static_cast<float>(kShadowSize);
    Vec3 dir = light.direction;
    // lookAt cannot build a basis when up runs along the view direction, so a nearly vertical
    // light takes z instead.
    Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // The eye stays at the origin, so this view only rotates. The texel grid is therefore fixed in
    // the world for a given light, which the rounding below relies on.
    Mat4 view = glm::lookAt(Vec3(0), dir, up);
    Vec3 f = Vec3(view * Vec4(focus, 1));
    f.x = std::round(f.x / texel) * texel;
    f.y = std::round(f.y / texel) * texel;
    // The view looks down -z, so -f.z is the depth of the focus. The box reaches 60 units before
    // and behind it, to take in casters outside the lit square's plane.
    Mat4 proj = glm::ortho(f.x - kShadowHalfExtent, f.x + kShadowHalfExtent, f.y - kShadowHalfExtent,
                           f.y + kShadowHalfExtent, -f.z - 60.0f, -f.z + 60.0f);
    lightViewProj_ = proj * view;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, kShadowSize, kShadowSize);
    // glClear obeys the depth mask; with writes off the old map would remain.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Both sides are drawn, so flat quads cast from either side and mirrored models need no change
    // of winding.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    glBindVertexArray(meshVao_);
    // An orthographic view: the map's texels per metre, whatever the depth.
    const float texelsPerUnit = static_cast<float>(kShadowSize) / (2.0f * kShadowHalfExtent);
    int casters = 0;
    for (const MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
        // Unlit and see-through meshes cast nothing, nor do those on layers this camera leaves
        // out, whose shadows would have no visible source.
        if (r->unlit || r->color.a < 0.999f || !camera.DrawsLayer(r->Layer())) continue;
        size_t type = static_cast<size_t>(r->primitive);
        if (type >= meshes_.size()) continue;
        Mat4 model = r->transform().LocalToWorld();
        // Ground and hills only take shadows: what is that big casts nothing worth the fill.
        if (glm::length(Vec3(model[0])) > 12.0f || glm::length(Vec3(model[2])) > 12.0f) continue;
        glUniformMatrix4fv(shadowModel_, 1, GL_FALSE, glm::value_ptr(model));
        const MeshRange& mesh = MeshFor(r->primitive, model, lightViewProj_, texelsPerUnit);
        glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(mesh.offset));
        ++drawCalls_;
        ++casters;
    }
    return casters > 0;
}

// Fills the pixels that the opaque meshes left open. It changes the program and the vertex array
// and leaves them so; DrawCamera binds its own again afterwards.
void SceneRenderer::DrawSky(const Mat4& viewProj, const Light3& light, const Vec3& zenith, const Vec3& horizon,
                            const Vec3& ground, float sunAmount) {
    glUseProgram(skyProgram_);
    glUniformMatrix4fv(su_.invViewProj, 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    glUniform3fv(su_.zenith, 1, glm::value_ptr(zenith));
    glUniform3fv(su_.horizon, 1, glm::value_ptr(horizon));
    glUniform3fv(su_.ground, 1, glm::value_ptr(ground));
    // The light's direction points away from the sun, and the shader wants the way towards it.
    Vec3 sun = -light.direction;
    glUniform3fv(su_.sunDir, 1, glm::value_ptr(sun));
    Vec3 sunColor = light.color * sunAmount;
    glUniform3fv(su_.sunColor, 1, glm::value_ptr(sunColor));
    // At the far plane, behind everything drawn so far: only the pixels left open are shaded.
    glEnable(GL_DEPTH_TEST);
    // The triangle lies at depth 1.0, the same as a cleared pixel, so a strict less-than would
    // reject it everywhere.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(emptyVao_);
    // Vertex numbers 0, 1 and 2 become the corners (-1, -1), (3, -1) and (-1, 3), which cover the
    // whole screen.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++drawCalls_;
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// Draws one camera over what the earlier ones left. Only depth is cleared: a background covers the
// colour itself, and a camera without one keeps the picture beneath it. `shadowed` must be true
// only when lightViewProj_ and the map were made for this view.
void SceneRenderer::DrawCamera(World& world, Camera& camera, const Light3& light, int width, int height, bool shadowed) {
    float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
    Mat4 view = ViewMatrix(camera);
    Mat4 proj = ProjectionMatrix(camera, aspect);
    Mat4 viewProj = proj * view;
    Vec3 fogColor = kHorizon;

    // A background is drawn after the opaque meshes (see DrawSky), so it only fills what they leave.
    bool sky = camera.clearFlags == CameraClearFlags::Skybox || camera.clearFlags == CameraClearFlags::SolidColor;
    Vec3 zenith = kZenith, horizon = kHorizon, ground = kGround;
    if (camera.clearFlags == CameraClearFlags::SolidColor) {
        SolidSky(camera.backgroundColor, zenith, horizon, ground);
        // Fog has to end in the background's own horizon colour, or distant meshes would stand out
        // against it.
        fogColor = horizon;
    }
    glDepthMask(GL_TRUE);
    if (camera.clearFlags != CameraClearFlags::Nothing) glClear(GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    glUseProgram(meshProgram_);
    glUniformMatrix4fv(mu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(mu_.lightDir, 1, glm::value_ptr(light.direction));
    glUniform3fv(mu_.lightColor, 1, glm::value_ptr(light.color));
    glUniform3fv(mu_.ambient, 1, glm::value_ptr(light.ambient));
    Vec3 camPos = camera.transform().Position();
    glUniform3fv(mu_.cameraPos, 1, glm::value_ptr(camPos));
    glUniform3fv(mu_.fogColor, 1, glm::value_ptr(fogColor));
    // A camera that only keeps depth draws over another view (the gun): no haze on it.
    glUniform1f(mu_.fogDensity, camera.clearFlags == CameraClearFlags::DepthOnly ? 0.0f : kFogDensity);
    glUniform1f(mu_.shadowOn, shadowed ? 1.0f : 0.0f);
    glUniformMatrix4fv(mu_.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    // The map has texture unit 1 to itself, and unit 0 is made active again so that later binds do
    // not replace it.
    glUniform1i(mu_.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glActiveTexture(GL_TEXTURE0);

    std::vector<Item> transparent;
    // Relies on the mesh program and vertex array being bound. The inverse transpose keeps normals
    // at right angles to a surface under uneven scale; it needs a determinant other than zero,
    // which the loop below makes sure of. A mirroring transform has a negative determinant and
    // turns the triangles' winding round, so the front face is switched with it, or culling would
    // remove the visible side.
    auto drawOne = [&](const Item& it) {
        const MeshRenderer& r = *it.renderer;
        const Mat4& model = it.model;
        glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
        glFrontFace(glm::determinant(glm::mat3(model)) < 0 ? GL_CW : GL_CCW);
        glUniformMatrix4fv(mu_.model, 1, GL_FALSE, glm::value_ptr(model));
        glUniformMatrix3fv(mu_.normalMat, 1, GL_FALSE, glm::value_ptr(normal));
        glUniform4f(mu_.color, r.color.r, r.color.g, r.color.b, r.color.a);
        glUniform1f(mu_.unlit, r.unlit ? 1.0f : 0.0f);
        glDrawElements(GL_TRIANGLES, it.mesh.count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(it.mesh.offset));
        ++drawCalls_;
    };
    Frustum frustum(viewProj);
    // Pixels that one unit covers at w = 1. With a vertical view angle of 60 degrees proj[1][1] is
    // 1.732, so a height of 1080 gives about 935.
    const float pixelsPerUnit = proj[1][1] * 0.5f * static_cast<float>(std::max(height, 1));
    opaque_.clear();
    for (const MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
        if (!camera.DrawsLayer(r->Layer())) continue;
        if (r->color.a <= 0.0f) continue;
        size_t type = static_cast<size_t>(r->primitive);
        if (type >= meshes_.size()) continue;
        Mat4 model = r->transform().LocalToWorld();
        if (glm::determinant(glm::mat3(model)) == 0.0f) continue;  // scaled flat to nothing
        if (!frustum.MayShow(model, BoundingRadius(r->primitive))) continue;
        float distance = glm::length(Vec3(model[3]) - camPos);
        // The same limit as for shadow casters: from 0.999 up a mesh counts as opaque and is drawn
        // without blending.
        if (r->color.a < 0.999f) {
            transparent.push_back({r, model, distance, MeshFor(r->primitive, model, viewProj, pixelsPerUnit)});
        } else {
            // Opaque meshes go by their far side: the ground under everything, whose centre may be
            // nearer than the stage on it, comes after what stands on it.
            float farSide = distance + BoundingRadius(r->primitive) * LargestScale(model);
            opaque_.push_back({r, model, farSide, MeshFor(r->primitive, model, viewProj, pixelsPerUnit)});
        }
    }
    // Nearest first, so the depth test spares the shading of what lies behind.
    std::stable_sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) { return a.distance < b.distance; });
    glBindVertexArray(meshVao_);
    for (const Item& it : opaque_) drawOne(it);
    if (sky) {
        DrawSky(viewProj, light, zenith, horizon, ground, camera.clearFlags == CameraClearFlags::Skybox ? 0.9f : 0.0f);
        glUseProgram(meshProgram_);
        glBindVertexArray(meshVao_);
    }
    if (!transparent.empty()) {
        // Blending needs what lies behind to be there already, so the farthest centre goes first.
        std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });
        glEnable(GL_BLEND);
        // Alpha adds up as coverage: 0.4 drawn over 1 gives 0.4 + 0.6 = 1, so an opaque target
        // stays opaque.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Opaque meshes still hide these by the depth test, but they write no depth, so one does
        // not cut away another that overlaps it.
        glDepthMask(GL_FALSE);
        for (const Item& it : transparent) drawOne(it);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    // Undoes the switch that a mirrored mesh may have left as the last one drawn.
    glFrontFace(GL_CCW);
    DrawParticles(world, camera, viewProj);
}

// Turns each particle into a square of two triangles facing the camera, and draws those of all
// systems in one call. They are not sorted but blended in the order they are listed. The vertices
// depend on the camera's axes, so each camera builds and uploads its own.
void SceneRenderer::DrawParticles(World& world, Camera& camera, const Mat4& viewProj) {
    particleScratch_.clear();
    Vec3 right = camera.transform().Right();
    Vec3 up = camera.transform().Up();
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (const ParticleSystem* ps : world.FindObjectsOfType<ParticleSystem>()) {
        if (!camera.DrawsLayer(ps->gameObject().layer())) continue;
        for (const Particle& p : ps->Particles()) {
            float half = p.size * 0.5f;
            // Written as negations so that a NaN size or alpha is skipped along with zero and
            // negative ones.
            if (!(half > 0) || !(p.color.a > 0)) continue;
            for (const auto& c : kCorners) {
                // A particle of size 0.4 reaches 0.2 from its centre along the camera's right and
                // up axes.
                Vec3 pos = p.position + (right * c[0] + up * c[1]) * half;
                particleScratch_.push_back({pos.x, pos.y, pos.z, p.color.r, p.color.g, p.color.b, p.color.a, c[0], c[1]});
            }
        }
    }
    if (particleScratch_.empty()) return;
    // Upload also binds the vertex array of the buffer it chose, so none is bound here.
    particleBuffers_.Upload(particleScratch_.data(), particleScratch_.size() * sizeof(ParticleVertex));
    glUseProgram(particleProgram_);
    glUniformMatrix4fv(pu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particleScratch_.size()));
    ++drawCalls_;
    // Puts depth writes, blending and culling back as the opaque pass has them, so nothing drawn
    // next inherits the particles' state.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

}  // namespace hf
