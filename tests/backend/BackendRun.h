#pragma once
// What the tests that play the real scene through a backend share: a private X server for the window
// (DISPLAY pointed at it while it runs, as it was after), and the program's boot with the backend
// opened after the settings and before the scene wakes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "app/Boot.h"
#include "backend/Backend.h"
#include "backend/desktop/DesktopPaths.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/core/World.h"
#include "tests/app/PrivateDisplay.h"

namespace hf::test {

class WindowDisplay {
public:
    // Empty when the window can open; else why not.
    std::string Start() {
        const std::string xvfb = FindXvfb();
        if (xvfb.empty()) return "no X server can be started (Xvfb is not installed: scripts/install-deps)";
        server_.emplace();
        std::string why;
        if (!server_->Start(xvfb, 1280, 720, why)) {
            server_.reset();
            return "no X server can be started (" + why + ")";
        }
        if (const char* d = std::getenv("DISPLAY")) saved_ = d;
        ::setenv("DISPLAY", server_->display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        return "";
    }
    // After the window has let go of the display.
    void Stop() {
        if (!server_) return;
        server_->Stop();
        server_.reset();
        if (saved_) ::setenv("DISPLAY", saved_->c_str(), 1);
        else ::unsetenv("DISPLAY");
        saved_.reset();
    }
    ~WindowDisplay() { Stop(); }

private:
    std::optional<XServer> server_;
    std::optional<std::string> saved_;
};

inline std::string ContentDir() {
    const char* env = std::getenv("HF_CONTENT_DIR");
    return env && *env ? env : DesktopPaths().ContentDirectory();
}

// Boots the real scene into `world` (no services), `backend` opened at 1280 x 720 for `frames`
// frames, not paced, the script's input only; `adjust` changes the options last.
inline void BootWithBackend(World& world, Backend& backend, HeadlessRunner& steps, const InputScript& script, int64_t frames,
                            const std::function<void(BackendOptions&)>& adjust = {}) {
    BootOptions boot;
    boot.contentDir = ContentDir();
    boot.services = false;
    boot.afterSettings = [&](World&) {
        BackendOptions options;
        options.width = 1280;
        options.height = 720;
        ReadBackendSettings(world, options);
        options.frames = frames;
        options.playerInput = false;
        options.pace = false;
        if (adjust) adjust(options);
        std::string error;
        EXPECT_TRUE(backend.Open(options, error)) << backend.Name() << ": " << error;
        backend.Attach(world, steps);
        steps.Load(script);
        return std::optional<int>();
    };
    EXPECT_EQ(Boot(world, boot, std::cerr), boot_status::kOk) << backend.Name();
}

}  // namespace hf::test
