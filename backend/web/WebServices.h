#pragma once
// The phone's own services as a page reaches them: the share sheet (the Web Share API with the
// picture as a PNG file, else the picture downloads as a file), the vibration motor and the screen
// kept on during a run.
#include "engine/platform/Haptics.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/KeepAwake.h"

namespace hf {

class WebImageShare : public ImageShare {
public:
    // The browser's share sheet lists the phone's apps itself, and a browser without one saves the
    // file: every target is there.
    bool TargetExists(const std::string& packageName, const std::string& className) override;
    // The first PNG of the request: shared with its title and text, or downloaded.
    void Share(const Request& request) override;
};

// The Screen Wake Lock API: a lock taken while the game asks for it, and taken again when the page
// comes back into sight (the browser lets go of it while the page is hidden).
class WebKeepAwake : public KeepAwake {
public:
    void SetAwake(bool awake) override;
};

class WebHaptics : public Haptics {
public:
    void Vibrate(Pulse pulse) override;
    // A touch screen with the Vibration API.
    bool OnByDefault() const override;
};

}  // namespace hf
