#pragma once
// The browser backend: the page's canvas (WebGL 2) drawn by the GL renderer, the player's touches,
// mouse and keys from the page, Web Audio fed by the mixer, and the page's visibility as the
// application's pause. The browser calls a frame at a time (see WebMain), so nothing here waits.
//
// The dpi is the "dpi" setting (160 unless set) times the device pixel ratio: see WebPage.h.
#include <memory>
#include <string>

#include "backend/Backend.h"

namespace hf {

class WebBackend : public Backend {
public:
    WebBackend();
    ~WebBackend() override;

    const char* Name() const override { return "web"; }
    bool Draws() const override { return true; }
    bool Interactive() const override { return true; }
    // The browser's frame callback keeps the pace.
    bool NeedsPacing() const override { return false; }
    const char* OpenFailureHint() const override { return ""; }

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

}  // namespace hf
