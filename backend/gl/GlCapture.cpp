/*
 * Copies the default framebuffer into an RGBA image, then flips its rows and forces alpha to 255.
 */
#include "backend/gl/GlCapture.h"

#include "backend/gl/Gl.h"

namespace hf {

namespace {

class GlScreenCapture : public ScreenCapture {
public:
    explicit GlScreenCapture(const DrawableSize& size) : size_(size) {}

    RgbaImage CaptureScreen() override {
        int w = size_.width, h = size_.height;
        RgbaImage image(w, h, Color{0, 0, 0, 1});
        if (!image.Valid()) return image;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // Keeps rows tight: an alignment of 8 would pad a 3-pixel row from 12 bytes to 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        image.FlipRows();  // OpenGL reads from the bottom row up
        for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;  // the screen is opaque
        return image;
    }

private:
    // Held by reference, so a capture after GlRenderer::SetDrawableSize reads the new size.
    const DrawableSize& size_;
};

}  // namespace

std::unique_ptr<ScreenCapture> MakeGlScreenCapture(const DrawableSize& size) {
    return std::make_unique<GlScreenCapture>(size);
}

}  // namespace hf
