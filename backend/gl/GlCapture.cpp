/*
 * Copies the window's back buffer into a top-row-first RGBA image, once the caller's hook has
 * drawn anything still pending.
 */
#include "backend/gl/GlCapture.h"

#include "backend/gl/Gl.h"

namespace hf {

namespace {

class GlScreenCapture : public ScreenCapture {
public:
    GlScreenCapture(const DrawableSize& size, std::function<void()> beforeRead) : size_(size), beforeRead_(std::move(beforeRead)) {}

    RgbaImage CaptureScreen() override {
        if (beforeRead_) beforeRead_();
        // Read through the reference at each capture, so a resize since construction counts.
        int w = size_.width, h = size_.height;
        RgbaImage image(w, h, Color{0, 0, 0, 1});
        if (!image.Valid()) return image;
        // Bound before glReadBuffer, which sets the state of the framebuffer bound for reading.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // Rows must be unpadded: at alignment 8, a 3-pixel row of 12 bytes would take 16.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        image.FlipRows();  // OpenGL reads from the bottom row up
        for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;  // the screen is opaque
        return image;
    }

private:
    const DrawableSize& size_;
    std::function<void()> beforeRead_;
};

}  // namespace

std::unique_ptr<ScreenCapture> MakeGlScreenCapture(const DrawableSize& size, std::function<void()> beforeRead) {
    return std::make_unique<GlScreenCapture>(size, std::move(beforeRead));
}

}  // namespace hf
