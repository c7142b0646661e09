#pragma once
// The window backend: an SDL2 window with an OpenGL 3.3 core context drawn by the GL renderer,
// the player's mouse, touches and keys, and the sound device.
//
// The window opens at 1280 x 720 unless told; it is resizable, and F11 (handled by the common
// frame, see Backend.h) turns full screen on and off. The dpi is the display's, else the "dpi"
// setting.
#include <memory>
#include <string>

#include "backend/Backend.h"

namespace hf {

class SdlBackend : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;

    const char* Name() const override { return "sdl"; }
    bool Draws() const override { return true; }
    bool Interactive() const override { return true; }
    bool NeedsPacing() const override { return true; }

    struct Impl;

protected:
    bool OpenPlatform(const BackendOptions& options, std::string& error) override;
    void AttachPlatform(World& world) override;
    bool PollInput(std::vector<InputEvent>& out) override;
    void Present() override;
    void ClosePlatform() override;
    void ToggleFullscreen() override;
    void SetOverlay(std::vector<std::string> lines) override;
    int DrawCalls() const override;
    bool FrameDrawn() const override;

private:
    std::unique_ptr<Impl> impl_;
};

// Why a window cannot be opened here, before trying (no DISPLAY or WAYLAND_DISPLAY on a desktop
// system); empty when it is worth a try.
std::string MissingDisplayReason();

}  // namespace hf
