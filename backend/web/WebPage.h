#pragma once
// The page the game runs in: its canvas (a WebGL 2 context), the canvas's place and size, and the
// player's pointer and key events. The page's own script (index.html) sizes the canvas: it fills
// the page inside its safe area at any shape, at up to two pixels per CSS pixel.
//
// Dots per inch: a browser does not say. A CSS pixel is meant to look the same size on any screen
// (about 1/160 inch on a phone), so the screen's dpi is `cssDpi` times the canvas's pixels per CSS pixel.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/web/WebInput.h"
#include "engine/input/Input.h"

namespace hf {

class WebPage {
public:
    WebPage() = default;
    ~WebPage() { Close(); }
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    // Makes the WebGL 2 context on the canvas current and starts listening; false with `error`
    // when the browser has no WebGL 2. `samples` is the "msaa" setting (-1 for auto): the browser
    // smooths the canvas itself (its framebuffer cannot take a blit from the renderer's own
    // multisampled one: the formats differ), on auto only on a graphics card, as the window does.
    bool Open(float cssDpi, int samples, std::string& error);
    void Close();

    // Appends the player's events since the last call (when `playerInput`; else they are dropped)
    // and a Resize first when the canvas changed size.
    void Poll(std::vector<InputEvent>& out, bool playerInput);
    int Width() const { return screen_.width; }
    int Height() const { return screen_.height; }
    float Dpi() const { return dpi_; }

    // A frame is on the canvas: at the first, the page takes down its loading bar and notes the
    // time (true then).
    bool ShowFirstPicture();
    // The page went out of sight (true: hidden, left or frozen) or came back (false) since the last
    // call.
    std::optional<bool> TakeVisibilityChange() { return std::exchange(visibility_, std::nullopt); }
    void ToggleFullscreen();
    // The canvas is drawn by a software rasteriser (the browser's unmasked renderer name says so).
    bool SoftwareRenderer() const;

    // From the page's listeners.
    void OnPointer(const WebPointerEvent& e);
    void OnKey(std::string_view key, bool down, bool repeat);
    void OnVisibility(bool hidden) {
        visibility_ = hidden;
        if (onVisibility_) onVisibility_(hidden);
    }
    // Told at once of each change (the frame loop does not run while the page is out of sight).
    void SetVisibilityListener(std::function<void(bool hidden)> fn) { onVisibility_ = std::move(fn); }
    // The WebGL context was lost (true) or is back (false, every GL object of before gone).
    void OnContext(bool lost) {
        if (onContext_) onContext_(lost);
    }
    void SetContextListener(std::function<void(bool lost)> fn) { onContext_ = std::move(fn); }

private:
    void ReadGeometry();

    int context_ = 0;
    bool listening_ = false, shown_ = false;
    float cssDpi_ = 160, dpi_ = 160;
    WebScreen screen_;
    int reportedWidth_ = 0, reportedHeight_ = 0;
    float reportedDpi_ = 0;
    WebInputMapper mapper_;
    std::vector<InputEvent> pending_;
    std::optional<bool> visibility_;
    std::function<void(bool)> onVisibility_, onContext_;
};

}  // namespace hf
