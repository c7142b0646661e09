#include "backend/web/WebBackend.h"

#include <optional>

#include "backend/gl/Gl.h"
#include "backend/gl/GlRenderer.h"
#include "backend/web/WebAudio.h"
#include "backend/web/WebPage.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

struct WebBackend::Impl {
    WebPage page;
    WebAudio audio;
    std::unique_ptr<GlRenderer> renderer;
    GlRendererOptions rendererOptions;
    World* world = nullptr;
    int width = 0, height = 0;

    // The renderer made anew on the current context: shaders, meshes, font atlases and the kept
    // view all from the engine's own data, drawing the attached world at the canvas's size.
    bool MakeRenderer(std::string& error) {
        renderer = std::make_unique<GlRenderer>();
        if (!renderer->Init(rendererOptions, error)) {
            renderer.reset();
            return false;
        }
        renderer->SetDrawableSize(width, height);
        if (world) renderer->Attach(*world);
        return true;
    }
    // The context is gone: so is every GL object (a lost context ignores the deletes).
    void ContextLost() {
        if (renderer) renderer->Detach();
        renderer.reset();
    }
    void ContextBack() {
        std::string error;
        if (MakeRenderer(error)) log::Write("web: the WebGL context is back; the renderer was rebuilt");
        else log::Write("web: the WebGL context is back but the renderer cannot start again: " + error);
    }

    ~Impl() { Close(); }
    // Stops the sound, lets go of the world, then the renderer while its context is current.
    void Close() {
        audio.Close();
        if (renderer) renderer->Detach();
        world = nullptr;
        renderer.reset();
        page.Close();
    }
    void ReadScreen() {
        if (page.Width() == width && page.Height() == height) return;
        width = page.Width();
        height = page.Height();
        if (renderer) renderer->SetDrawableSize(width, height);
    }
};

WebBackend::WebBackend() : impl_(std::make_unique<Impl>()) {}
WebBackend::~WebBackend() = default;

bool WebBackend::OpenPlatform(const BackendOptions& o, std::string& error) {
    Impl& m = *impl_;
    // Smoothing is the browser's, by the "msaa" setting; the renderer draws straight to the canvas.
    if (!m.page.Open(o.dpi, o.samples, error)) return false;
    // The browser hides the GPU's name from the renderer's own test, so shadows follow the page's
    // answer: off on a software rasteriser, as in the window.
    const int shadows = o.shadows >= 0 ? o.shadows : m.page.SoftwareRenderer() ? 0 : 1;
    m.rendererOptions = {0, shadows, o.font};
    if (!m.MakeRenderer(error)) {
        m.Close();
        return false;
    }
    m.page.SetContextListener([&m](bool lost) {
        if (lost) m.ContextLost();
        else m.ContextBack();
    });
    m.ReadScreen();
    glClearColor(0.12f, 0.14f, 0.18f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void WebBackend::AttachPlatform(World& world) {
    Impl& m = *impl_;
    m.world = &world;
    world.input().SetScreen(m.page.Width(), m.page.Height(), m.page.Dpi());
    if (m.renderer) m.renderer->Attach(world);
    m.audio.Open(world.GetSystem<AudioSystem>().mixer());
    // Out of sight, no sound; the game hears it as the app's pause at its next frame.
    m.page.SetVisibilityListener([&m](bool hidden) { m.audio.SetSuspended(hidden); });
}

bool WebBackend::PollInput(std::vector<InputEvent>& out) {
    Impl& m = *impl_;
    m.page.Poll(out, true);
    if (std::optional<bool> hidden = m.page.TakeVisibilityChange()) out.push_back(InputEvent::Pause(*hidden));
    m.ReadScreen();
    return true;  // a page is closed, never asked to quit
}

void WebBackend::Present() {
    // The browser shows the canvas when the frame callback returns.
    if (impl_->page.ShowFirstPicture()) NoteFirstPicture();
}

void WebBackend::ClosePlatform() {
    impl_->Close();
}
void WebBackend::ToggleFullscreen() {
    impl_->page.ToggleFullscreen();
}
void WebBackend::SetOverlay(std::vector<std::string> lines) {
    if (impl_->renderer) impl_->renderer->SetOverlay(std::move(lines), impl_->page.Dpi());
}
bool WebBackend::FrameDrawn() const {
    return !impl_->renderer || impl_->renderer->Drew();
}
int WebBackend::DrawCalls() const {
    return impl_->renderer ? impl_->renderer->DrawCalls() : -1;
}

}  // namespace hf
