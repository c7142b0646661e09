/*
 * Captures through the installed backend when there is one, otherwise through a temporary headless
 * capture that returns a black image.
 */
#include "engine/render/ScreenCapture.h"

namespace hf {

RgbaImage HeadlessScreenCapture::CaptureScreen() {
    return RgbaImage(world_.input().ScreenWidth(), world_.input().ScreenHeight(), Color{0, 0, 0, 1});
}

RgbaImage ScreenCaptureService::Capture(World& world) {
    if (capture_) return capture_->CaptureScreen();
    return HeadlessScreenCapture(world).CaptureScreen();
}

}  // namespace hf
