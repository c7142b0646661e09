#pragma once
// The screen capture of the window backend: reads the frame drawn so far (the back buffer, before
// it is presented), so a capture at the end of a frame sees the whole frame.
#include <SDL.h>

#include <memory>

#include "engine/render/ScreenCapture.h"

namespace hf {

std::unique_ptr<ScreenCapture> MakeGlScreenCapture(SDL_Window* window);

}  // namespace hf
