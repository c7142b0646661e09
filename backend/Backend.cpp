/*
 * Drives a run frame by frame for the platform backends, which supply input and drawing through
 * hooks such as OpenPlatform, PollInput and Present. The order is Open, Attach, Frame until it
 * returns false, then Shutdown, which reports the run's error. A frame takes input to the world,
 * steps it, presents, records its times and waits for its slot. Those times feed the overlay and,
 * when asked for, a stats file. Stop signals are caught from Open on, and the old handlers come
 * back when the backend closes.
 */
#include "backend/Backend.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "backend/headless/HeadlessRunner.h"
#include "engine/core/World.h"
#include "engine/render/ScreenCapture.h"

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#define HF_STOP_SIGNALS 1
#include <signal.h>
#include <unistd.h>
#endif

namespace hf {

namespace {

// Set by SIGINT and SIGTERM and read by the next frame. A signal handler can reach nothing but
// process-wide state, so this is the one flag that lives outside the World.
volatile std::sig_atomic_t stopRequested = 0;

#if HF_STOP_SIGNALS
void OnStopSignal(int) {
    stopRequested = 1;
}

// The handlers in place before ours. Without installed, a second catch would save our own handler
// as the old one, and release could not bring the parent's back.
struct SavedSignals {
    struct sigaction interrupt {
    }, terminate{};
    bool installed = false;
} saved;

// A signal the parent set to be ignored (a job started in the background of a script) stays
// ignored, as shells expect.
void Catch(int signal, struct sigaction& old) {
    struct sigaction now {};
    now.sa_handler = OnStopSignal;
    sigemptyset(&now.sa_mask);
    // A null new action just reads the old one, so old is filled even when the signal stays
    // ignored, and release can put it back unchanged.
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal, &now, nullptr);
}

void CatchStopSignals() {
    // Cleared before the early return, so a stop asked of an earlier run does not end this one.
    stopRequested = 0;
    if (saved.installed) return;
    Catch(SIGINT, saved.interrupt);
    Catch(SIGTERM, saved.terminate);
    saved.installed = true;
}

void ReleaseStopSignals() {
    if (!saved.installed) return;
    sigaction(SIGINT, &saved.interrupt, nullptr);
    sigaction(SIGTERM, &saved.terminate, nullptr);
    saved.installed = false;
}
#else
void CatchStopSignals() {
    stopRequested = 0;
}
void ReleaseStopSignals() {}
#endif

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Resident memory of this process in MiB; 0 where it cannot be read.
double ResidentMiB() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    // The second field counts pages: 25600 resident pages of 4096 bytes make 100 MiB.
    if (statm >> pages >> resident) return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#endif
    return 0;
}

}  // namespace

void ReadBackendSettings(const World& world, BackendOptions& o) {
    o.font = world.Setting("font");
    if (std::string msaa = world.Setting("msaa"); !msaa.empty() && msaa != "auto")
        o.samples = std::atoi(msaa.c_str());
    if (std::string shadows = world.Setting("shadows"); shadows == "true" || shadows == "false")
        o.shadows = shadows == "true";
    // The whole text must be a number above zero: 1.5 is taken, while 1.5x stops at the x and
    // leaves the dpi as it was.
    if (std::string dpi = world.Setting("dpi"); !dpi.empty()) {
        char* end = nullptr;
        float v = std::strtof(dpi.c_str(), &end);
        if (v > 0 && end && *end == '\0') o.dpi = v;
    }
    o.overlay = world.Setting("frameOverlay") == "true";
}

// Shutdown clears open_, so this acts when a successful Open was not followed by one. It gives
// back the signals but does not close the platform.
Backend::~Backend() {
    if (open_) ReleaseStopSignals();
}

bool Backend::Open(const BackendOptions& options, std::string& error) {
    options_ = options;
    overlay_ = options.overlay;
    // From here a signal ends the run at the next frame, also while the scene still loads.
    CatchStopSignals();
    open_ = OpenPlatform(options_, error);
    if (!open_) ReleaseStopSignals();
    return open_;
}

// Both are kept by address and must stay alive until Shutdown lets go of them. The platform's part
// runs last, when world_ and steps_ are already set.
void Backend::Attach(World& world, HeadlessRunner& steps) {
    world_ = &world;
    steps_ = &steps;
    statsPath_ = std::getenv("HF_FRAME_STATS");
    if (statsPath_ && !*statsPath_) statsPath_ = nullptr;
    AttachPlatform(world);
}

void Backend::NoteFirstPicture() {
    firstPictureNs_ = NowNs();
}

bool Backend::Signalled() { return stopRequested != 0; }

bool Backend::Frame() {
    if (!world_ || ended_) return false;
    // A limit of 0 frames ends the first call, and not early, since 0 < 0 is false; a stop signal
    // with no limit set counts as early.
    if ((options_.frames && done_ >= *options_.frames) || stopRequested) {
        ended_ = true;
        endedEarly_ = !options_.frames || done_ < *options_.frames;
        return false;
    }
    Clock::time_point t0 = Clock::now();
    if (nextFrame_ == Clock::time_point{}) nextFrame_ = t0;
    events_.clear();
    if (!PollInput(events_)) {
        ended_ = endedEarly_ = true;
        return false;
    }
    for (const InputEvent& e : events_) {
        if (e.type != InputEvent::Type::KeyDown) continue;
        if (e.key == Key::F11) ToggleFullscreen();
        if (e.key == Key::F3) overlay_ = !overlay_;
    }
    for (const InputEvent& e : events_)
        if (options_.playerInput || e.type == InputEvent::Type::Resize) world_->QueueInput(e);
    if (Draws()) {
        // Turning the overlay off resets overlayAt_, so turning it on shows new lines at once;
        // after that they are rebuilt 30 frames apart, such as at 12 and 42.
        if (!overlay_) {
            overlayLines_.clear();
            overlayAt_ = -1;
        } else if (overlayAt_ < 0 || done_ - overlayAt_ >= 30) {
            overlayLines_ = OverlayLines();
            overlayAt_ = done_;
        }
        SetOverlay(overlayLines_);
    }

    if (!steps_->Step()) {  // the script stopped the run (a tap with no button to take it)
        ended_ = true;
        return false;
    }
    ++done_;
    Clock::time_point t1 = Clock::now();

    // done_ already counts this frame, so with a limit of 3 the third frame takes the picture. A
    // failed write is kept in error_ for Shutdown to report.
    bool last = options_.frames && done_ >= *options_.frames;
    if (last && !options_.screenshot.empty() && Draws()) {
        shotWritten_ = WritePng(options_.screenshot, CaptureScreen(*world_));
        if (!shotWritten_) error_ = options_.screenshot + ": the screenshot could not be written";
    }
    Present();
    NotePresent(t0, t1, Clock::now());
    drawnFrames_.push_back(FrameDrawn());
    if (drawnFrames_.back()) ++drawnCount_;
    if (drawnFrames_.size() > 60) drawnFrames_.erase(drawnFrames_.begin());
    if (world_->QuitRequested()) {  // the player left the game: as the window closed
        ended_ = endedEarly_ = true;
        return false;
    }
    if (last) {
        ended_ = true;
        return false;
    }
    Pace();
    return true;
}

bool Backend::Shutdown(std::string& error) {
    if (world_) {
        if (statsPath_) WriteStats();
        // error_ is tested so that a failed write noted by Frame keeps its own message.
        if (!options_.screenshot.empty() && !shotWritten_ && error_.empty() && Draws())
            error_ = options_.screenshot + ": no screenshot was written (" +
                     (endedEarly_ ? "the window was closed before the last frame)" : "no frame was drawn)");
        ClosePlatform();
        world_ = nullptr;
        steps_ = nullptr;
    } else if (open_) {
        ClosePlatform();
    }
    if (open_) ReleaseStopSignals();
    open_ = false;
    error = error_;
    return error_.empty();
}

// The frame budget: the CPU part of a frame (input, step and draw submission), the present (where
// a software renderer or a GPU that is behind finishes drawing), draw calls and resident memory.
std::vector<std::string> Backend::OverlayLines() {
    // Mean rate over the last gaps: 30 gaps adding up to 500 ms give 60 fps. Before a second
    // present there is no gap and the rate shows 0.
    double gap = 0;
    for (double g : presentGaps_) gap += g;
    double fps =
        presentGaps_.empty() || gap <= 0 ? 0 : 1000.0 * static_cast<double>(presentGaps_.size()) / gap;
    if (done_ % 30 == 0 || residentMiB_ <= 0) residentMiB_ = ResidentMiB();
    char a[64], b[64], c[64], d[64];
    std::snprintf(a, sizeof a, "cpu %.2f ms  gpu/swap %.2f ms", lastCpuMs_, lastPresentMs_);
    int draws = DrawCalls();
    if (draws >= 0) std::snprintf(b, sizeof b, "%.0f fps  %d draws", fps, draws);
    else std::snprintf(b, sizeof b, "%.0f fps", fps);
    if (residentMiB_ > 0) std::snprintf(c, sizeof c, "%.0f MiB", residentMiB_);
    else std::snprintf(c, sizeof c, "memory not known");
    std::snprintf(d, sizeof d, "%zu objects", world_->ObjectCount());
    const auto drawn = std::count(drawnFrames_.begin(), drawnFrames_.end(), true);
    char e[96];
    std::snprintf(e, sizeof e, "drawn %td of %zu frames%s", drawn, drawnFrames_.size(),
                  drawn < static_cast<std::ptrdiff_t>(drawnFrames_.size()) ? " (the rest showed no change)" : "");
    return {a, b, c, d, e};
}

// t0 is the frame's start, t1 the end of the step and t2 the end of the present. A gap runs from
// present to present, so it includes the wait in Pace, which the other two times leave out.
void Backend::NotePresent(Clock::time_point t0, Clock::time_point t1, Clock::time_point t2) {
    lastCpuMs_ = Ms(t1 - t0);
    lastPresentMs_ = Ms(t2 - t1);
    if (!firstFrameNs_) firstFrameNs_ = NowNs();
    if (lastPresent_ != Clock::time_point{}) {
        presentGaps_.push_back(Ms(t2 - lastPresent_));
        if (presentGaps_.size() > 30) presentGaps_.erase(presentGaps_.begin());
    }
    lastPresent_ = t2;
    if (statsPath_) stats_.emplace_back(Ms(t1 - t0), Ms(t2 - t0));
}

void Backend::Pace() {
    if (!options_.pace || !NeedsPacing()) return;
    // The slot moves on from the previous slot, not from now, so late wake-ups do not add up. At
    // 60 frames a second, 10 ms of work leaves about 6.7 ms to sleep.
    nextFrame_ +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(steps_->frameTime()));
    Clock::time_point now = Clock::now();
    if (nextFrame_ < now - std::chrono::milliseconds(100))
        nextFrame_ = now;  // fell behind: do not race to catch up
    std::this_thread::sleep_until(nextFrame_);
}

void Backend::WriteStats() const {
    std::ofstream out(statsPath_);
    // Zero means no first picture was noted, and the first scene frame's time is written for both.
    out << "firstPresentNs " << (firstPictureNs_ ? firstPictureNs_ : firstFrameNs_) << "\n";
    out << "firstSceneFrameNs " << firstFrameNs_ << "\n";
    for (auto [cpu, frame] : stats_) out << "frame " << cpu << " " << frame << "\n";
}

}  // namespace hf
