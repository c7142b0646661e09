#include "backend/sdl/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "backend/gl/Gl.h"
#include "backend/gl/GlRenderer.h"
#include "backend/sdl/SdlInput.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

namespace {

constexpr int kDefaultWidth = 1280, kDefaultHeight = 720;

struct AudioOut {
    Mixer* mixer = nullptr;
    int channels = 2;
};

void AudioCallback(void* user, Uint8* stream, int len) {
    auto* out = static_cast<AudioOut*>(user);
    if (!out->mixer) {  // let go of (see Impl::Close): silence until the device stops
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    size_t frames = static_cast<size_t>(len) / (sizeof(float) * static_cast<size_t>(out->channels));
    out->mixer->Mix(reinterpret_cast<float*>(stream), frames, out->channels);
}

// Sound and graphics libraries print their own notes to standard error while SDL opens a device; the
// game says what matters in one line, so their output is held back meanwhile (start-up, one thread).
class QuietStderr {
public:
    QuietStderr() {
#if defined(__unix__)
        std::fflush(stderr);
        saved_ = ::dup(2);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && devnull >= 0) ::dup2(devnull, 2);
        if (devnull >= 0) ::close(devnull);
#endif
    }
    ~QuietStderr() {
#if defined(__unix__)
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
#endif
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

struct SdlBackend::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<GlRenderer> renderer;
    GlRendererOptions rendererOptions;

    // The GL context was reset or made anew (SDL says so with SDL_RENDER_DEVICE_RESET): every GL
    // object of the renderer is made again from the engine's data, as the page does when its
    // WebGL context comes back.
    void RebuildRenderer() {
        if (renderer) renderer->Detach();
        renderer = std::make_unique<GlRenderer>();
        std::string error;
        if (!renderer->Init(rendererOptions, error)) {
            log::Write("window: the GL context was reset and the renderer cannot start again: " + error);
            renderer.reset();
            return;
        }
        renderer->SetDrawableSize(screen.drawableWidth, screen.drawableHeight);
        if (world) renderer->Attach(*world);
        log::Write("window: the GL context was reset; the renderer was rebuilt");
    }
    SdlInputMapper mapper;
    SdlScreen screen;
    float dpiSetting = 0;
    World* world = nullptr;
    SDL_AudioDeviceID audio = 0;
    AudioOut audioOut;
    SDL_AudioSpec obtained{};
    bool videoInit = false;
    bool presented = false;
    SdlAppPause pause;

    std::thread audioCloser;

    ~Impl() {
        Close();
        FinishClose();
    }

    // Lets go of the world (the sound device's callback first), then the context and the window.
    // Closing the device waits for its thread, tens of milliseconds: that runs on a thread of its
    // own meanwhile, and SDL itself is shut down once it is done (FinishClose), so that what the
    // app does after (the store saved, the world taken down) is not held up by it.
    void Close() {
        if (audio) {
            SDL_LockAudioDevice(audio);  // waits for a callback under way to return
            audioOut.mixer = nullptr;
            SDL_UnlockAudioDevice(audio);
            if (audioCloser.joinable()) audioCloser.join();
            audioCloser = std::thread([id = audio] { SDL_CloseAudioDevice(id); });
        }
        audio = 0;
        if (renderer) renderer->Detach();
        world = nullptr;
        renderer.reset();  // its GL objects go while the context is current
        if (context) SDL_GL_DeleteContext(context);
        context = nullptr;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
    }
    // After Close: waits for the sound device to be closed, then shuts SDL down.
    void FinishClose() {
        if (audioCloser.joinable()) audioCloser.join();
        if (videoInit) SDL_Quit();
        videoInit = false;
    }

    void ReadScreen() {
        SDL_GetWindowSize(window, &screen.windowWidth, &screen.windowHeight);
        SDL_GL_GetDrawableSize(window, &screen.drawableWidth, &screen.drawableHeight);
        float ddpi = 0;
        int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 1)
            screen.dpi = ddpi;
        else
            screen.dpi = dpiSetting;  // 0 keeps what Input has
        if (renderer) renderer->SetDrawableSize(screen.drawableWidth, screen.drawableHeight);
    }

    void OpenAudio(World& w) {
        std::string why;
        {
            QuietStderr quiet;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                why = SDL_GetError();
            else
                audio = OpenDevice(w);
            if (!why.empty() || !audio) why = why.empty() ? SDL_GetError() : why;
        }
        if (!audio) {
            log::Write("audio: no sound device (" + why + "); the game runs silent");
            return;
        }
        audioOut.channels = std::max<int>(obtained.channels, 1);
        audioOut.mixer->SetOutputRate(obtained.freq);  // the device thread is not running yet
        SDL_PauseAudioDevice(audio, 0);
    }

    SDL_AudioDeviceID OpenDevice(World& w) {
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = AudioCallback;
        want.userdata = &audioOut;
        audioOut.mixer = &w.GetSystem<AudioSystem>().mixer();
        return SDL_OpenAudioDevice(nullptr, 0, &want, &obtained,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
};

std::string MissingDisplayReason() {
#if defined(__linux__) && !defined(__ANDROID__)
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver) return "";
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) return "no display to open a window on (DISPLAY is not set)";
#endif
    return "";
}

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {
#if defined(__unix__)
    // Mesa's threaded GL: the driver's own work on each call (vertex processing and binning, on a
    // software renderer) runs on its thread while this one steps the next frame. A value the player
    // set wins; other drivers ignore it. Set here, before the program starts any thread.
    ::setenv("mesa_glthread", "true", 0);
#endif
}
SdlBackend::~SdlBackend() = default;


bool SdlBackend::OpenPlatform(const BackendOptions& o, std::string& error) {
    if (std::string why = MissingDisplayReason(); !why.empty()) {
        error = why;
        return false;
    }
    Impl& m = *impl_;
    m.FinishClose();  // a backend opened again after it was closed
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is not a finger
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM are the common frame's
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    m.videoInit = true;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The window's own framebuffer stays single-sampled; smoothing, when wanted, draws into a
    // multisampled one that is resolved into it at the end of the frame.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    int width = o.width > 0 ? o.width : kDefaultWidth, height = o.height > 0 ? o.height : kDefaultHeight;
    {
        QuietStderr quiet;  // Mesa notes on standard error that the threading option above is set
        m.window =
            SDL_CreateWindow("holdfire", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (m.window) m.context = SDL_GL_CreateContext(m.window);
    }
    if (!m.context) {
        error = std::string("cannot open an OpenGL 3.3 window (") + SDL_GetError() + ")";
        m.Close();
        return false;
    }
    SDL_GL_MakeCurrent(m.window, m.context);
    if (epoxy_gl_version() < 33) {
        error = "the display offers OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10) + ", the game needs 3.3";
        m.Close();
        return false;
    }
    SDL_SetWindowMinimumSize(m.window, 320, 180);
    SDL_GL_SetSwapInterval(o.pace ? 1 : 0);

    m.renderer = std::make_unique<GlRenderer>();
    m.rendererOptions = {o.samples, o.shadows, o.font};
    if (!m.renderer->Init(m.rendererOptions, error)) {
        m.Close();
        return false;
    }
    m.dpiSetting = o.dpi;
    m.ReadScreen();
    // Show something at once rather than whatever the window held.
    glClearColor(0.12f, 0.14f, 0.18f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void SdlBackend::AttachPlatform(World& world) {
    Impl& m = *impl_;
    m.world = &world;
    m.ReadScreen();
    world.input().SetScreen(m.screen.drawableWidth, m.screen.drawableHeight, m.screen.dpi);
    m.screen.dpi = world.input().Dpi();
    if (m.renderer) m.renderer->Attach(world);
    // No loading picture: the scene loads in moments (its music is made meanwhile, see ClipLibrary),
    // and the first frame shown is the game's own.
    m.OpenAudio(world);
}

bool SdlBackend::PollInput(std::vector<InputEvent>& out) {
    Impl& m = *impl_;
    bool quit = false, resized = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                m.RebuildRenderer();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED)
                    resized = true;
                // The window's picture may have been damaged: the next frame draws it again.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED && m.renderer) m.renderer->Redraw();
                break;
            default:
                break;
        }
        m.mapper.Map(e, m.screen, out);
        // Minimised or restored, focus lost or regained, background or foreground: the game hears it
        // as input (so a recording replays it), and the sound stops while the game does.
        if (std::optional<bool> paused = m.pause.Map(e)) {
            out.push_back(InputEvent::Pause(*paused));
            if (m.audio) SDL_PauseAudioDevice(m.audio, *paused ? 1 : 0);
        }
    }
    if (quit) return false;
    if (resized) {
        m.ReadScreen();
        if (m.screen.dpi <= 0) m.screen.dpi = m.world->input().Dpi();
        if (std::optional<InputEvent> resize = ResizeEvent(m.screen)) out.insert(out.begin(), *resize);
    }
    CoalesceMoves(out);
    return true;
}

void SdlBackend::Present() {
    Impl& m = *impl_;
    // A frame that would have drawn the picture already shown drew nothing: nothing to present.
    if (m.presented && m.renderer && !m.renderer->Drew()) return;
    SDL_GL_SwapWindow(m.window);
    if (!m.presented) {
        glFinish();  // presented means drawn, not only queued
        m.presented = true;
    }
}

void SdlBackend::ClosePlatform() {
    impl_->Close();
}

void SdlBackend::ToggleFullscreen() {
    Impl& m = *impl_;
    bool full = SDL_GetWindowFlags(m.window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(m.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlBackend::FrameDrawn() const {
    return !impl_->renderer || impl_->renderer->Drew();
}

int SdlBackend::DrawCalls() const {
    return impl_->renderer ? impl_->renderer->DrawCalls() : -1;
}

void SdlBackend::SetOverlay(std::vector<std::string> lines) {
    if (impl_->renderer) impl_->renderer->SetOverlay(std::move(lines), impl_->screen.dpi);
}

}  // namespace hf
