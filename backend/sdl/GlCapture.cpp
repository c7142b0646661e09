/*
 * Reads the window's back buffer into an opaque image with the top row first; the window's GL
 * context must be current on the calling thread.
 */
#include "backend/sdl/GlCapture.h"

#include <epoxy/gl.h>

namespace hf {

namespace {

class GlScreenCapture : public ScreenCapture {
public:
    explicit GlScreenCapture(SDL_Window* window) : window_(window) {}

    RgbaImage CaptureScreen() override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        RgbaImage image(w, h, Color{0, 0, 0, 1});
        if (!image.Valid()) return image;
        // Pack alignment is context state that other code may have changed; 1 means rows without
        // padding.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        image.FlipRows();  // OpenGL reads from the bottom row up
        for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;  // the screen is opaque
        return image;
    }

private:
    // Not owned: the window has to outlive this object.
    SDL_Window* window_;
};

}  // namespace

std::unique_ptr<ScreenCapture> MakeGlScreenCapture(SDL_Window* window) { return std::make_unique<GlScreenCapture>(window); }

}  // namespace hf
