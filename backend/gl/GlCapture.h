#pragma once
// The screen capture of the OpenGL renderer: reads the frame drawn so far (the back buffer, before
// it is presented), so a capture at the end of a frame sees the whole frame.
#include <functional>
#include <memory>

#include "engine/render/ScreenCapture.h"

namespace hf {

// The size of the framebuffer that frames are drawn into, kept by the renderer.
struct DrawableSize {
    int width = 0, height = 0;
};

// Captures `size` pixels of the current context's back buffer; `size` must outlive the capture.
// `beforeRead` (may be empty) runs first: the renderer draws a frame it had left undrawn.
std::unique_ptr<ScreenCapture> MakeGlScreenCapture(const DrawableSize& size, std::function<void()> beforeRead = {});

}  // namespace hf
