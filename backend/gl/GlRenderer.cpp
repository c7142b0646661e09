#include "backend/gl/GlRenderer.h"

#include <algorithm>
#include <functional>

#include "backend/gl/GlUtil.h"
#include "backend/gl/SceneRenderer.h"
#include "backend/gl/UiRenderer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

namespace {

// The kept 3D view drawn back: one triangle over the screen, each pixel its own texel.
const char* kKeptVs = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
const char* kKeptFs = R"(
uniform sampler2D uKept;
layout(location = 0) out vec4 oColor;
void main() {
    oColor = texelFetch(uKept, ivec2(gl_FragCoord.xy), 0);
}
)";

// Step 8 of the frame: draws the world (presented by the backend after the frame ends).
class GlRenderSystem : public System {
public:
    void Render(World& world) override {
        if (draw) draw(world);
    }
    std::function<void(World&)> draw;
};

}  // namespace

GlRenderer::GlRenderer() = default;

GlRenderer::~GlRenderer() {
    Detach();
    scene_.reset();
    ui_.reset();
    FreeMsaa();
    if (keptTexture_) glDeleteTextures(1, &keptTexture_);
    if (keptVao_) glDeleteVertexArrays(1, &keptVao_);
    if (keptProgram_) glDeleteProgram(keptProgram_);
}

bool GlRenderer::IsSoftwareRenderer() {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string name = r ? r : "";
    for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "Software"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

bool GlRenderer::Init(const GlRendererOptions& o, std::string& error) {
    bool software = IsSoftwareRenderer();
    samples_ = o.samples >= 0 ? o.samples : software ? 0 : 4;
    if (samples_ > 0) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        samples_ = std::min(samples_, static_cast<int>(most));
        if (samples_ < 2) samples_ = 0;
    }
    scene_ = std::make_unique<SceneRenderer>();
    ui_ = std::make_unique<UiRenderer>();
    std::string glError;
    bool shadows = o.shadows >= 0 ? o.shadows > 0 : !software;
    if (!scene_->Init(glError, shadows) || !ui_->Init(glError)) {
        error = "the renderer cannot start: " + glError;
        return false;
    }
    ui_->LoadFont(o.font);
    std::string keptError;
    keptProgram_ = gl::BuildProgram(kKeptVs, kKeptFs, keptError);
    if (keptProgram_) {
        keptTextureAt_ = glGetUniformLocation(keptProgram_, "uKept");
        glGenVertexArrays(1, &keptVao_);
    }
    keepStill_ = keptProgram_ != 0;  // without it every frame is drawn, as it always was
    return true;
}

void GlRenderer::Attach(World& world) {
    world_ = &world;
    world.GetSystem<GlRenderSystem>().draw = [this](World& w) { Draw(w); };
    // A capture reads the frame's picture: one that drew nothing (it equals the last) draws it now.
    SetScreenCapture(world, MakeGlScreenCapture(size_, [this] {
        if (drew_ || !world_) return;
        redraw_ = true;
        Draw(*world_);
    }));
}

void GlRenderer::Detach() {
    if (!world_) return;
    if (auto* sys = world_->FindSystem<GlRenderSystem>()) sys->draw = nullptr;
    SetScreenCapture(*world_, nullptr);
    world_ = nullptr;
}

void GlRenderer::SetDrawableSize(int width, int height) {
    size_ = {width, height};
}

void GlRenderer::SetOverlay(std::vector<std::string> lines, float dpi) {
    overlay_ = std::move(lines);
    overlayDpi_ = dpi;
}

void GlRenderer::DrawSplash() {
    ui_->DrawSplash(size_.width, size_.height);
}

int GlRenderer::DrawCalls() const {
    if (!drew_) return 0;
    const int scene = SceneCopied() ? 1 : scene_ ? scene_->DrawCalls() : 0;
    return scene + (ui_ ? ui_->DrawCalls() : 0);
}

void GlRenderer::FreeMsaa() {
    if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
    if (msaaColor_) glDeleteRenderbuffers(1, &msaaColor_);
    if (msaaDepth_) glDeleteRenderbuffers(1, &msaaDepth_);
    msaaFbo_ = msaaColor_ = msaaDepth_ = 0;
    msaaWidth_ = msaaHeight_ = 0;
}

bool GlRenderer::BindMsaa(int width, int height) {
    if (samples_ <= 0 || width <= 0 || height <= 0) return false;
    if (msaaFbo_ && msaaWidth_ == width && msaaHeight_ == height) {
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
        return true;
    }
    FreeMsaa();
    glGenFramebuffers(1, &msaaFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
    glGenRenderbuffers(1, &msaaDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        log::Write("window: multisampling is not available here; drawing without it");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        FreeMsaa();
        samples_ = 0;
        return false;
    }
    msaaWidth_ = width;
    msaaHeight_ = height;
    return true;
}

// Menus over a still 3D view (the lobby, the armory, a paused game) are most frames. When a frame's
// scene key (SceneRenderer::Key) equals the last frame's, its 3D view, drawn into the window as
// always, is also copied into a texture, and the frames after it draw that texture instead of the
// view for as long as the key stays the same, texel for pixel; the UI is drawn over it as over the
// drawn view, so the picture is the same. A view that moves pays only for its key. A smoothed
// window (a browser's canvas) gives its smoothed pixels to the copy, and each sample takes the
// pixel's colour back, so it shows the same too.
void GlRenderer::DrawScene(World& w, int width, int height, bool sceneStill) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const bool still = keepStill_ && sceneStill;
    stillFrames_ = still ? std::min(stillFrames_ + 1, kStillFramesToKeep + 1) : 0;
    if (SceneCopied()) {
        DrawKept(width, height);
        return;
    }
    scene_->Draw(w, width, height);
    // The copy waits for the frame's drawing: a view that rests for a moment only (the aim between
    // two sways) is not worth it. It is made on the frame that reaches the rest and drawn from the next.
    if (stillFrames_ == kStillFramesToKeep && !KeepView(width, height))
        keepStill_ = false;  // the driver cannot copy this window: every frame is drawn
}

// Only the colour is kept: the window's alpha is never shown (the UI's blending does not read it),
// and a window without alpha (the page's canvas) can give the colour alone.
bool GlRenderer::KeepView(int width, int height) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glActiveTexture(GL_TEXTURE0);
    if (!keptTexture_) glGenTextures(1, &keptTexture_);
    glBindTexture(GL_TEXTURE_2D, keptTexture_);
    if (keptWidth_ != width || keptHeight_ != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        keptWidth_ = width;
        keptHeight_ = height;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    return glGetError() == GL_NO_ERROR;
}

void GlRenderer::DrawKept(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(keptProgram_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, keptTexture_);
    glUniform1i(keptTextureAt_, 0);
    glBindVertexArray(keptVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

// Draw only what changed: a frame whose scene key, UI triangles, overlay and size all equal the
// last drawn frame's would put the same pixels on the screen, so it draws nothing at all (the
// backend presents nothing: the window keeps its picture, and a page that touched no WebGL call in
// its frame callback is not composited again). A capture of such a frame draws it first.
void GlRenderer::Draw(World& w) {
    int width = size_.width, height = size_.height;
    // No key (particles alive) leaves `key_` empty, so the next frame's key differs from it.
    const bool sceneStill = scene_->Key(w, width, height, key_) && key_ == lastKey_;
    lastKey_.swap(key_);
    ui_->Build(w);
    const bool same = sceneStill && ui_->SameAsLastBuilt() && drawn_.valid && !redraw_ && drawn_.width == width &&
                      drawn_.height == height && drawn_.overlay == overlay_;
    drew_ = !same;
    if (same) return;
    redraw_ = false;
    drawn_ = {true, width, height, overlay_};
    bool msaa = BindMsaa(width, height);
    if (msaa) {
        scene_->Draw(w, width, height);
    } else {
        DrawScene(w, width, height, sceneStill);
    }
    ui_->DrawBuilt(width, height);
    if (msaa) {
        // Resolved before the end of the frame, so a capture then sees the finished picture.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    scene_->PrepareShadows(w);
    if (!overlay_.empty()) ui_->DrawOverlay(overlay_, width, height, overlayDpi_);
}

}  // namespace hf
