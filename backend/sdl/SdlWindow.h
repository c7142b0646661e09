#pragma once
// The window backend: an SDL2 window with an OpenGL 3.3 core context, the renderers, the sound
// device and the frame loop around a World.
//
// Frames are stepped at the fixed frame time of the headless backend (1/60 s) and paced to the
// wall clock, so a run recorded in the window replays frame for frame, headless or not.
// Keys the backend keeps for itself: F11 full screen on and off, F3 the frame-time overlay (on from
// the start with the setting frameOverlay=true). They still reach the game as keys.
// Settings read: "font" (see Font.h), "dpi" (when the display reports none), "msaa", "shadows", "frameOverlay".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/World.h"

namespace hf {

struct WindowOptions {
    int width = 1280, height = 720;
    bool fullscreen = false;
    // Multisampling: samples per pixel; -1 picks 4 on a graphics card and none on a software
    // renderer, which would spend most of its frame on it (the "msaa" setting).
    int samples = -1;
    // Shadows from the light: -1 on with a graphics card and off on a software renderer, 0 off,
    // 1 on (the "shadows" setting).
    int shadows = -1;
    std::string title = "holdfire";
};

struct WindowRun {
    std::optional<int64_t> frames;  // stop after this many frames; none: until the window closes
    bool playerInput = true;        // false while a replay drives the game (resizes still count)
    bool pace = true;               // wait for the wall clock between frames
    std::string screenshot;         // PNG of the last frame, when set
};

class SdlWindow {
public:
    // Opens the window; null with `error` (one line for the person at the terminal) when there is
    // no display or no usable OpenGL.
    static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Hands the world the screen size and dpi, the renderer, the screen capture and the sound
    // device. The window must be destroyed before the world.
    void Attach(World& world);

    // Runs frames: each polls the window, queues the player's input, calls `step` (which queues any
    // scripted input and steps the World once; false ends the run), and presents. False with `error` when the
    // screenshot could not be written.
    bool Run(const WindowRun& run, const std::function<bool()>& step, std::string& error);

    int DrawableWidth() const;
    int DrawableHeight() const;

    struct Impl;

private:
    explicit SdlWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Why a window cannot be opened here, before trying (no DISPLAY or WAYLAND_DISPLAY on a desktop
// system); empty when it is worth a try.
std::string MissingDisplayReason();

}  // namespace hf
