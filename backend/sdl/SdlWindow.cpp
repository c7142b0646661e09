/*
 * Opens an SDL2 window with an OpenGL 3.3 core context and drives a World inside it. Open builds
 * what needs no World, Attach ties in the world's drawing, screen capture and sound, and Run then
 * loops over events, step and present. Attach has to come before Run, which dereferences the world
 * pointer. The picture is drawn during the step, when the render system calls back into
 * Impl::Draw, and the loop swaps buffers afterwards. The state they share lives in Impl, and both
 * the draw callback and the sound thread hold pointers into it.
 */
#include "backend/sdl/SdlWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "backend/sdl/GlCapture.h"
#include "backend/sdl/GlUtil.h"
#include "backend/sdl/SceneRenderer.h"
#include "backend/sdl/SdlInput.h"
#include "backend/sdl/UiRenderer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/render/ScreenCapture.h"

namespace hf {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60.0;  // the headless frame time, so recordings replay exactly

// Steps 8 of the frame: draws the world into the window (presented after the frame ends).
class WindowRenderSystem : public System {
public:
    // An empty draw is skipped. Impl's destructor empties it, so a world stepped after the window
    // is gone draws nothing instead of calling into a destroyed Impl.
    void Render(World& world) override {
        if (draw) draw(world);
    }
    std::function<void(World&)> draw;
};

// The sound device holds a pointer to this for as long as it is open, so it must not move. It sits
// in Impl, whose destructor closes the device first.
struct AudioOut {
    Mixer* mixer = nullptr;
    int channels = 2;
};

// Runs on SDL's audio thread, not the thread that steps the world.
void AudioCallback(void* user, Uint8* stream, int len) {
    auto* out = static_cast<AudioOut*>(user);
    // len is in bytes: 8192 bytes of stereo float are 8192 / (4 * 2) = 1024 frames.
    size_t frames = static_cast<size_t>(len) / (sizeof(float) * static_cast<size_t>(out->channels));
    out->mixer->Mix(reinterpret_cast<float*>(stream), frames, out->channels);
}

// Sound libraries print their own complaints to standard error while SDL probes for a device; the
// game says what matters in one line, so their output is held back meanwhile (start-up, one thread).
class QuietStderr {
public:
    // Redirects file descriptor 2 itself rather than the stdio stream, so output that bypasses
    // stdio is held back too.
    QuietStderr() {
#if defined(__unix__)
        // Text buffered before this point still belongs on the real standard error.
        std::fflush(stderr);
        saved_ = ::dup(2);
        int devnull = ::open("/dev/null", O_WRONLY);
        // Without a saved copy there would be no way back, so a failed dup leaves the output
        // alone.
        if (saved_ >= 0 && devnull >= 0) ::dup2(devnull, 2);
        if (devnull >= 0) ::close(devnull);
#endif
    }
    ~QuietStderr() {
#if defined(__unix__)
        // Flushed while descriptor 2 still leads to /dev/null; otherwise the held-back text would
        // come out after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
#endif
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

// Filled in stages by Open and Attach. Open drops it half-built when a stage fails, so the
// destructor has to cope with every member still at its initial value.
struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<UiRenderer> ui;
    SdlInputMapper mapper;
    SdlScreen screen;
    // Not owned; null until Attach.
    World* world = nullptr;
    SDL_AudioDeviceID audio = 0;
    AudioOut audioOut;
    bool overlay = false;
    bool videoInit = false;
    int64_t splashNs = 0;  // when the loading frame was presented

    // Frame figures for the overlay.
    double lastCpuMs = 0;
    // Run keeps at most 30 of these.
    std::vector<double> presentGaps;  // ms between the last presents, newest last
    // The default value means nothing has been presented by Run yet.
    Clock::time_point lastPresent{};

    // The order matters. The sound callback uses the world's mixer, so the device closes first.
    // The world's hooks into this object go next, then the renderers and the multisampled target
    // while the OpenGL context still exists, and last the context, the window and SDL.
    ~Impl() {
        if (audio) SDL_CloseAudioDevice(audio);  // waits for the callback to return
        if (world) {
            if (auto* sys = world->FindSystem<WindowRenderSystem>()) sys->draw = nullptr;
            SetScreenCapture(*world, nullptr);
        }
        scene.reset();
        ui.reset();
        if (context) FreeMsaa();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (videoInit) SDL_Quit();
    }

    // Window size and drawable size differ on high-density displays, so both are kept. When the
    // display gives no usable dpi and no world is attached yet, dpi is left as it was.
    void ReadScreen() {
        SDL_GetWindowSize(window, &screen.windowWidth, &screen.windowHeight);
        SDL_GL_GetDrawableSize(window, &screen.drawableWidth, &screen.drawableHeight);
        float ddpi = 0;
        int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 1) {
            screen.dpi = ddpi;
        } else if (world) {
            std::string s = world->Setting("dpi");
            char* end = nullptr;
            float v = s.empty() ? 0.0f : std::strtof(s.c_str(), &end);
            // The whole setting must be a number: "96" gives 96, while "96dpi", an empty text or a
            // negative number gives 0.
            screen.dpi = v > 0 && end && *end == '\0' ? v : 0.0f;  // 0 keeps what Input has
        }
    }

    // The multisampled target, kept at the drawable size.
    int samples = 0;
    // 0 means not created. Both buffers are built with the same sample count and size.
    GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
    int msaaWidth = 0, msaaHeight = 0;

    // Zeroing the names and the size makes a second call harmless and makes the next BindMsaa
    // build afresh.
    void FreeMsaa() {
        if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
        if (msaaColor) glDeleteRenderbuffers(1, &msaaColor);
        if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
        msaaFbo = msaaColor = msaaDepth = 0;
        msaaWidth = msaaHeight = 0;
    }

    // On true the multisampled framebuffer is bound and the caller must resolve it; on false the
    // caller draws without one. The buffers are rebuilt only when the size differs from the last
    // one, so an unchanged window costs one bind a frame.
    bool BindMsaa(int width, int height) {
        if (samples <= 0 || width <= 0 || height <= 0) return false;
        if (msaaFbo && msaaWidth == width && msaaHeight == height) {
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
            return true;
        }
        FreeMsaa();
        glGenFramebuffers(1, &msaaFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
        glGenRenderbuffers(1, &msaaColor);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
        glGenRenderbuffers(1, &msaaDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
        // Setting samples to 0 here turns multisampling off for the rest of the window's life, so
        // the failed build and its log line are not repeated each frame.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            log::Write("window: multisampling is not available here; drawing without it");
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            FreeMsaa();
            samples = 0;
            return false;
        }
        msaaWidth = width;
        msaaHeight = height;
        return true;
    }

    // Called through WindowRenderSystem. The interface goes over the scene in the same target, so
    // both are smoothed by one resolve.
    void Draw(World& w) {
        int width = screen.drawableWidth, height = screen.drawableHeight;
        bool msaa = BindMsaa(width, height);
        scene->Draw(w, width, height);
        ui->Draw(w, width, height);
        if (msaa) {
            // Resolved before the end of the frame, so a capture then sees the finished picture.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // OpenGL requires source and destination rectangles of equal size when resolving
            // samples. Only colour is copied, as depth is of no use to the finished picture.
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        scene->PrepareShadows(w);
        if (overlay) {
            double gap = 0;
            for (double g : presentGaps) gap += g;
            // The average over the kept gaps: 30 gaps adding up to 500 ms give 1000 * 30 / 500 =
            // 60 fps. It shows 0 until there is a gap to measure.
            double fps = presentGaps.empty() || gap <= 0 ? 0 : 1000.0 * static_cast<double>(presentGaps.size()) / gap;
            char a[64], b[64], c[64];
            // This is the previous frame's time, since Run sets it only after the step that calls
            // this has returned.
            std::snprintf(a, sizeof a, "frame %.2f ms", lastCpuMs);
            std::snprintf(b, sizeof b, "%.0f fps", fps);
            std::snprintf(c, sizeof c, "%zu objects", w.ObjectCount());
            ui->DrawOverlay({a, b, c}, width, height, screen.dpi);
        }
    }

    // Failure is not an error for the caller: audio stays 0, one line is logged and the game goes
    // on.
    void OpenAudio(World& w) {
        std::string why;
        {
            // The scope closes before the log line below, so the game's own message is not held
            // back with the rest.
            QuietStderr quiet;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) why = SDL_GetError();
            else audio = OpenDevice(w);
            if (!why.empty() || !audio) why = why.empty() ? SDL_GetError() : why;
        }
        if (!audio) {
            log::Write("audio: no sound device (" + why + "); the game runs silent");
            return;
        }
        // The device may have settled on another rate or channel count than asked for, and the
        // callback divides by this count, hence at least 1.
        audioOut.channels = std::max<int>(obtained.channels, 1);
        audioOut.mixer->SetOutputRate(obtained.freq);  // the device thread is not running yet
        // SDL opens devices paused, so the callback first runs after this call, with the rate and
        // channels settled.
        SDL_PauseAudioDevice(audio, 0);
    }

    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID OpenDevice(World& w) {
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = AudioCallback;
        want.userdata = &audioOut;
        // Set before the device opens, because the callback uses the mixer without checking for
        // null.
        audioOut.mixer = &w.GetSystem<AudioSystem>().mixer();
        // The null name picks the default device and 0 means playback. The sample format is not
        // among the allowed changes, so SDL converts if it must and the callback can rely on float
        // samples.
        return SDL_OpenAudioDevice(nullptr, 0, &want, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
};

// Mesa's llvmpipe and softpipe and other renderers that draw on the processor.
static bool IsSoftwareRenderer() {
    // Needs a current context. A null answer becomes an empty name, which counts as a graphics
    // card.
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string name = r ? r : "";
    for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "Software"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

std::string MissingDisplayReason() {
#if defined(__linux__) && !defined(__ANDROID__)
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A driver named explicitly may need no display at all, so the choice is left to SDL.
    if (driver && *driver) return "";
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // Either variable is enough, and one that is set but empty counts as missing.
    if ((!x || !*x) && (!wl || !*wl)) return "no display to open a window on (DISPLAY is not set)";
#endif
    return "";
}

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because the header only declares Impl, and unique_ptr needs the complete type to
// delete it.
SdlWindow::~SdlWindow() = default;

// Each early return destroys the partly built Impl, which releases whatever had been set up by
// then.
std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& o, std::string& error) {
    if (std::string why = MissingDisplayReason(); !why.empty()) {
        error = why;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a mouse is not a finger
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    impl->videoInit = true;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Multisampling first; a display that does not offer it still gets a window.
    // The window's own framebuffer stays single-sampled; smoothing, when wanted, draws into a
    // multisampled one that is resolved into it at the end of the frame.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    // Like the other attributes, this counts only if set before the window and its context are
    // created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (impl->window) impl->context = SDL_GL_CreateContext(impl->window);
    // Covers both failures, since the context stays null when there is no window.
    if (!impl->context) {
        error = std::string("cannot open an OpenGL 3.3 window (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(impl->window, impl->context);
    // The version comes as major * 10 + minor, so 3.1 is 31 and is refused. The query needs the
    // context made current above.
    if (epoxy_gl_version() < 33) {
        error = "the display offers OpenGL " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10) + ", the game needs 3.3";
        return nullptr;
    }
    SDL_SetWindowMinimumSize(impl->window, 320, 180);
    // A negative request chooses by renderer: 0 samples on a software one, 4 otherwise.
    impl->samples = o.samples >= 0 ? o.samples : IsSoftwareRenderer() ? 0 : 4;
    if (impl->samples > 0) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        // Asking for 8 where the limit is 4 gives 4. A result of 1 becomes 0, as a single sample
        // smooths nothing.
        impl->samples = std::min(impl->samples, static_cast<int>(most));
        if (impl->samples < 2) impl->samples = 0;
    }

    impl->scene = std::make_unique<SceneRenderer>();
    impl->ui = std::make_unique<UiRenderer>();
    std::string glError;
    bool shadows = o.shadows >= 0 ? o.shadows > 0 : !IsSoftwareRenderer();
    if (!impl->scene->Init(glError, shadows) || !impl->ui->Init(glError)) {
        error = "the renderer cannot start: " + glError;
        return nullptr;
    }
    // No world is attached yet, so the "dpi" setting is first looked at in Attach.
    impl->ReadScreen();
    // Show something at once rather than whatever the window held.
    glClearColor(0.12f, 0.14f, 0.18f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl)));
}

int SdlWindow::DrawableWidth() const { return impl_->screen.drawableWidth; }
int SdlWindow::DrawableHeight() const { return impl_->screen.drawableHeight; }

void SdlWindow::Attach(World& world) {
    Impl& m = *impl_;
    m.world = &world;
    m.ReadScreen();
    // A dpi of 0 keeps the value Input has, and reading it back gives the input mapping and the
    // overlay the value in force.
    world.input().SetScreen(m.screen.drawableWidth, m.screen.drawableHeight, m.screen.dpi);
    m.screen.dpi = world.input().Dpi();
    // The reference stays good because Impl is on the heap and keeps its address; its destructor
    // clears this callback.
    world.GetSystem<WindowRenderSystem>().draw = [&m](World& w) { m.Draw(w); };
    SetScreenCapture(world, MakeGlScreenCapture(m.window));
    m.overlay = world.Setting("frameOverlay") == "true";
    m.ui->LoadFont(world);
    // Something to look at while the scene and its sounds are made.
    m.ui->DrawSplash(m.screen.drawableWidth, m.screen.drawableHeight);
    SDL_GL_SwapWindow(m.window);
    // Waits until the splash is drawn, so that the time taken next is not merely when it was
    // queued.
    glFinish();
    m.splashNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    // Comes last so that the splash is already showing while SDL probes for a device.
    m.OpenAudio(world);
}

// Each pass polls, queues input, steps, captures if asked, presents and then waits. Closing the
// window or a step that returns false ends the run without making it a failure.
bool SdlWindow::Run(const WindowRun& run, const std::function<bool()>& step, std::string& error) {
    Impl& m = *impl_;
    World& world = *m.world;
    // Without pacing the swap does not wait for the display either, so frames run as fast as they
    // can.
    SDL_GL_SetSwapInterval(run.pace ? 1 : 0);

    const char* statsPath = std::getenv("HF_FRAME_STATS");  // figures for bench/sdl
    std::vector<std::pair<double, double>> stats;
    int64_t firstPresentNs = 0;

    std::vector<InputEvent> pending;
    // The deadline advances by a fixed frame time rather than from the moment of waking, so small
    // oversleeps do not add up.
    Clock::time_point next = Clock::now();
    int64_t done = 0;
    bool ok = true;
    for (;;) {
        if (run.frames && done >= *run.frames) break;
        Clock::time_point t0 = Clock::now();
        pending.clear();
        bool quit = false, resized = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) resized = true;
                    break;
                case SDL_KEYDOWN:
                    // A held key must not flip full screen or the overlay again and again. The
                    // break leaves only the switch, so the mapper below still sees the event.
                    if (e.key.repeat) break;
                    if (e.key.keysym.sym == SDLK_F11) {
                        // The desktop full-screen flag includes this bit, so the test holds for
                        // both kinds of full screen.
                        bool full = SDL_GetWindowFlags(m.window) & SDL_WINDOW_FULLSCREEN;
                        SDL_SetWindowFullscreen(m.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    } else if (e.key.keysym.sym == SDLK_F3) {
                        m.overlay = !m.overlay;
                    }
                    break;
                case SDL_APP_WILLENTERBACKGROUND:
                    world.SetApplicationPaused(true);
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    world.SetApplicationPaused(false);
                    break;
                default:
                    break;
            }
            if (run.playerInput) m.mapper.Map(e, m.screen, pending);
        }
        if (quit) break;
        // One read per pass is enough, however many size events a drag produced.
        if (resized) {
            m.ReadScreen();
            if (m.screen.dpi <= 0) m.screen.dpi = world.input().Dpi();
            // Placed first so that the world learns the new size before this pass's other input.
            if (std::optional<InputEvent> resize = ResizeEvent(m.screen)) pending.insert(pending.begin(), *resize);
        }
        CoalesceMoves(pending);
        for (const InputEvent& ev : pending) world.QueueInput(ev);

        if (!step()) break;  // the run stopped itself (a replay's tap found no button)
        ++done;
        Clock::time_point t1 = Clock::now();
        m.lastCpuMs = Ms(t1 - t0);

        bool last = run.frames && done >= *run.frames;
        if (last && !run.screenshot.empty()) {
            // Captured before the swap, because the back buffer's contents are undefined after it.
            // A run that ends early never reaches its last frame and writes no file.
            if (!WritePng(run.screenshot, CaptureScreen(world))) {
                error = run.screenshot + ": the screenshot could not be written";
                ok = false;
            }
        }
        SDL_GL_SwapWindow(m.window);
        Clock::time_point t2 = Clock::now();
        if (!firstPresentNs) {
            glFinish();  // presented means drawn, not only queued
            firstPresentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        }
        if (m.lastPresent != Clock::time_point{}) {
            m.presentGaps.push_back(Ms(t2 - m.lastPresent));
            if (m.presentGaps.size() > 30) m.presentGaps.erase(m.presentGaps.begin());
        }
        m.lastPresent = t2;
        if (statsPath) stats.emplace_back(Ms(t1 - t0), Ms(t2 - t0));

        if (run.pace) {
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
            Clock::time_point now = Clock::now();
            // When 250 ms late the deadline restarts from now. When 50 ms late it stands, and the
            // next frames sleep less or not at all until they have caught up.
            if (next < now - std::chrono::milliseconds(100)) next = now;  // fell behind: do not race to catch up
            std::this_thread::sleep_until(next);
        }
    }

    if (statsPath && *statsPath) {
        std::ofstream out(statsPath);
        // The splash counts as the first present when Attach showed one; the next line gives the
        // first frame of the loop.
        out << "firstPresentNs " << (m.splashNs ? m.splashNs : firstPresentNs) << "\n";
        out << "firstSceneFrameNs " << firstPresentNs << "\n";
        for (auto [cpu, frame] : stats) out << "frame " << cpu << " " << frame << "\n";
    }
    return ok;
}

}  // namespace hf
