#include "backend/gl/GlRenderer.h"

#include <algorithm>
#include <functional>

#include "backend/gl/SceneRenderer.h"
#include "backend/gl/UiRenderer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

namespace {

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
    return true;
}

void GlRenderer::Attach(World& world) {
    world_ = &world;
    world.GetSystem<GlRenderSystem>().draw = [this](World& w) { Draw(w); };
    SetScreenCapture(world, MakeGlScreenCapture(size_));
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
    return (scene_ ? scene_->DrawCalls() : 0) + (ui_ ? ui_->DrawCalls() : 0);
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

void GlRenderer::Draw(World& w) {
    int width = size_.width, height = size_.height;
    bool msaa = BindMsaa(width, height);
    scene_->Draw(w, width, height);
    ui_->Draw(w, width, height);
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
