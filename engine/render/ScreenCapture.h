#pragma once
// Reading the drawn screen into an image. The backend that draws installs its capture; without one
// (headless) a capture is the screen's size in the clear colour of nothing drawn: opaque black.
// Capture at the end of a frame (a routine after `co_await EndOfFrame()`) to get the whole frame.
#include <memory>

#include "engine/core/World.h"
#include "engine/render/Image.h"

namespace hf {

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    virtual RgbaImage CaptureScreen() = 0;
};

// An image of the world's screen size (Input::ScreenWidth/Height) with nothing drawn.
class HeadlessScreenCapture : public ScreenCapture {
public:
    explicit HeadlessScreenCapture(const World& world) : world_(world) {}
    RgbaImage CaptureScreen() override;

private:
    const World& world_;
};

// The world's capture service.
class ScreenCaptureService : public System {
public:
    void Set(std::unique_ptr<ScreenCapture> capture) { capture_ = std::move(capture); }
    bool HasBackend() const { return capture_ != nullptr; }
    RgbaImage Capture(World& world);

private:
    std::unique_ptr<ScreenCapture> capture_;
};

inline void SetScreenCapture(World& world, std::unique_ptr<ScreenCapture> capture) {
    world.GetSystem<ScreenCaptureService>().Set(std::move(capture));
}
inline RgbaImage CaptureScreen(World& world) { return world.GetSystem<ScreenCaptureService>().Capture(world); }

}  // namespace hf
