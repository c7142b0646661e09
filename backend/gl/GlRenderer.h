#pragma once
// What a frame draws with OpenGL, for every backend that has a context (the SDL window, a browser
// canvas): the 3D view, the UI canvases, the frame overlay, multisampling and the screen capture.
// It knows nothing of the window around it: the backend makes the context current, says how big
// the drawable is, and presents.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/gl/Gl.h"
#include "backend/gl/GlCapture.h"

namespace hf {

class SceneRenderer;
class UiRenderer;
class World;

struct GlRendererOptions {
    // Samples per pixel; -1 picks 4 on a graphics card and none on a software renderer, which would
    // spend most of its frame on it.
    int samples = -1;
    // Shadows from the light: -1 on with a graphics card and off on a software renderer, 0 off, 1 on.
    int shadows = -1;
    std::string font;  // TrueType file for texts; empty: the default face
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders, uploads the meshes and reads the font; needs a current context. False
    // with `error` when the renderer cannot start.
    bool Init(const GlRendererOptions& options, std::string& error);

    // Draws the world at step 8 of its frames and installs the screen capture. Detach before the
    // world goes.
    void Attach(World& world);
    void Detach();

    void SetDrawableSize(int width, int height);
    const DrawableSize& drawable() const { return size_; }
    // Lines of the frame overlay, drawn over the frame from now on (empty: none).
    void SetOverlay(std::vector<std::string> lines, float dpi);
    // The first picture, shown while the game loads.
    void DrawSplash();
    // Draw calls of the last frame, the overlay's among them (0 for a frame that drew nothing).
    int DrawCalls() const;
    // The last frame drew: false when it would have drawn the picture already shown (see Draw), so
    // there is nothing to present.
    bool Drew() const { return drew_; }
    // The next frame draws whatever it shows (the window's picture was damaged).
    void Redraw() { redraw_ = true; }

    // Mesa's llvmpipe and softpipe and other renderers that draw on the processor.
    static bool IsSoftwareRenderer();

private:
    void Draw(World& world);
    void FreeMsaa();
    bool BindMsaa(int width, int height);
    // `sceneStill`: the scene key equals the last frame's.
    void DrawScene(World& world, int width, int height, bool sceneStill);
    // Copies the window's picture into the kept texture; false when the driver would not.
    bool KeepView(int width, int height);
    void DrawKept(int width, int height);
    // The frame drew (or the last frame drew) the kept view instead of the 3D view.
    bool SceneCopied() const { return stillFrames_ > kStillFramesToKeep; }

    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    World* world_ = nullptr;
    DrawableSize size_;
    std::vector<std::string> overlay_;
    float overlayDpi_ = 0;
    // The multisampled target, kept at the drawable size; resolved into the window's framebuffer.
    int samples_ = 0;
    GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
    int msaaWidth_ = 0, msaaHeight_ = 0;
    // A still frame's 3D view, kept to be drawn into the next frames while nothing in it moves (see
    // DrawScene). Not with the renderer's own multisampling.
    bool keepStill_ = false;
    GLuint keptProgram_ = 0, keptVao_ = 0, keptTexture_ = 0;
    GLint keptTextureAt_ = -1;
    int keptWidth_ = 0, keptHeight_ = 0;
    std::vector<uint32_t> key_, lastKey_;
    int stillFrames_ = 0;  // frames in a row whose key equals the one before
    // What the last drawn frame showed besides its scene key and UI triangles.
    struct Drawn {
        bool valid = false;
        int width = 0, height = 0;
        std::vector<std::string> overlay;
    } drawn_;
    bool drew_ = false, redraw_ = false;
    static constexpr int kStillFramesToKeep = 10;
};

}  // namespace hf
