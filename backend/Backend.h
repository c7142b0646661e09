#pragma once
// The contract between the program and a platform. The program calls four things:
//
//   Open(options, error)   the window, context and devices (nothing for headless)
//   Attach(world, steps)   hands the world its screen, renderer, capture and sound
//   Frame()                one frame: input in, step, present; false when the run is over
//   Shutdown(error)        lets go of the world and the devices; false when the run failed
//
// A frame is a call, never a loop the backend owns, so a browser can drive it from its frame
// callback. What every backend shares lives here once: the frame count, hot keys (F11 full screen,
// F3 the frame overlay; both still reach the game as keys), the overlay's figures, the screenshot
// of the last frame, pacing to the fixed frame time, frame statistics for bench/sdl
// (HF_FRAME_STATS=FILE), and SIGINT / SIGTERM, which end a run as closing the window does.
// A platform implements the few hooks below and says which of those abilities it has.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/Input.h"

namespace hf {

class HeadlessRunner;
class World;

struct BackendOptions {
    // The window: 0 x 0 lets the backend pick its own size.
    int width = 0, height = 0;
    bool fullscreen = false;
    int samples = -1;      // multisampling: -1 picks by the renderer, 0 off, N samples
    int shadows = -1;      // -1 picks by the renderer, 0 off, 1 on
    float dpi = 0;         // dots per inch when the display reports none; 0 keeps the World's
    std::string font;      // TrueType file for texts; empty: the default face
    bool overlay = false;  // the F3 overlay from the start

    // The run.
    std::optional<int64_t> frames;  // stop after this many; none: until the player closes the window
    bool playerInput = true;        // false while a replay drives the game (resizes still count)
    bool pace = true;               // hold each frame to the fixed frame time of the wall clock
    std::string screenshot;         // PNG of the last frame, when set (backends that draw)
};

// The settings the backends read, in one place: "font", "dpi", "msaa" (auto or a sample count),
// "shadows" (true / false; else by the renderer) and "frameOverlay" (true: the overlay from the
// start).
void ReadBackendSettings(const World& world, BackendOptions& options);

class Backend {
public:
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // The backend's name ("headless", "sdl").
    virtual const char* Name() const = 0;
    // Abilities: a picture to capture, overlay and present; a player who ends the run; a host that
    // does not pace frames itself (a desktop window does not, a browser does).
    virtual bool Draws() const { return false; }
    virtual bool Interactive() const { return false; }
    virtual bool NeedsPacing() const { return false; }
    // What the person can do when Open fails, after the error ("" when there is nothing to add: a
    // page cannot be run with other options).
    virtual const char* OpenFailureHint() const { return "run with --headless to play without a window"; }

    // Opens the platform side; false with `error` (one line for the person at the terminal).
    bool Open(const BackendOptions& options, std::string& error);
    // Hands `world` what the backend offers; `steps` queues the scripted input and steps the world
    // at the fixed frame time. Both must outlive the run (until Shutdown).
    void Attach(World& world, HeadlessRunner& steps);
    // Runs one frame; false when the run is over (its frames done, the window closed, a signal).
    bool Frame();
    // Whether SIGINT or SIGTERM asked the run to end (it ends at the next frame, and at once after).
    static bool Signalled();
    // Ends the run (again: nothing). False with `error` when it did not do what it was asked: the
    // screenshot could not be written, or the run ended before its last frame.
    bool Shutdown(std::string& error);

    int64_t FramesRun() const { return done_; }
    // Of those, the frames that drew (and presented) a picture.
    int64_t FramesDrawn() const { return drawnCount_; }

protected:
    Backend() = default;

    // What each platform implements.
    virtual bool OpenPlatform(const BackendOptions& options, std::string& error) = 0;
    virtual void AttachPlatform(World& world) = 0;
    // Appends this frame's events (resizes included; the player's are dropped here in a replay);
    // false when the player asked to quit.
    virtual bool PollInput(std::vector<InputEvent>& out) = 0;
    virtual void Present() = 0;
    virtual void ClosePlatform() = 0;
    // Abilities the shared frame uses where the platform has them.
    virtual void ToggleFullscreen() {}
    virtual void SetOverlay(std::vector<std::string> /*lines*/) {}
    // Draw calls of the last frame drawn, for the overlay; -1 when the platform does not count them.
    virtual int DrawCalls() const { return -1; }
    // Whether the last frame drew (a frame that would show the picture already shown draws and
    // presents nothing).
    virtual bool FrameDrawn() const { return true; }

    // A platform that shows a first picture while the game loads notes when it was on screen.
    void NoteFirstPicture();
    const BackendOptions& options() const { return options_; }
    World* world() const { return world_; }

private:
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> OverlayLines();
    void NotePresent(Clock::time_point t0, Clock::time_point t1, Clock::time_point t2);
    void Pace();
    void WriteStats() const;

    BackendOptions options_;
    World* world_ = nullptr;
    HeadlessRunner* steps_ = nullptr;
    bool open_ = false, overlay_ = false, ended_ = false, endedEarly_ = false;
    bool shotWritten_ = false;
    std::string error_;
    int64_t done_ = 0;
    std::vector<InputEvent> events_;

    // Figures of the overlay and of the statistics.
    double lastCpuMs_ = 0, lastPresentMs_ = 0;
    double residentMiB_ = 0;  // read every so often while the overlay shows
    std::vector<double> presentGaps_;  // ms between the last presents, newest last
    // Which of the last frames drew (the overlay's "drawn N of 60"), and the overlay's lines, made
    // afresh every half second so that a still screen with the overlay stays still between.
    std::vector<bool> drawnFrames_;
    std::vector<std::string> overlayLines_;
    int64_t overlayAt_ = -1;
    int64_t drawnCount_ = 0;
    Clock::time_point lastPresent_{}, nextFrame_{};
    int64_t firstPictureNs_ = 0, firstFrameNs_ = 0;
    const char* statsPath_ = nullptr;
    std::vector<std::pair<double, double>> stats_;  // cpu ms, whole frame ms
};

}  // namespace hf
