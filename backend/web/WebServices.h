#pragma once
// The phone's own services as a page reaches them: the share sheet (the Web Share API with the
// picture as a PNG file, else the picture downloads as a file), the vibration motor, the screen
// kept on during a run, the stored data kept, and the browser's offer to install the page.
#include "engine/platform/Haptics.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/InstallOffer.h"
#include "engine/platform/KeepAwake.h"
#include "engine/platform/KeepData.h"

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

// navigator.storage.persist(): local storage that the browser does not clear when the device runs
// short of room. Nothing happens where the browser has no such call.
class WebKeepData : public KeepData {
public:
    void Ask() override;
};

// The browser's `beforeinstallprompt`, which the page keeps (index.html) instead of letting the
// browser show its own bar over the game; gone once prompted or once the page is installed.
class WebInstallOffer : public InstallOffer {
public:
    bool Offered() const override;
    void Prompt() override;
};

class WebHaptics : public Haptics {
public:
    void Vibrate(Pulse pulse) override;
    // A touch screen with the Vibration API.
    bool OnByDefault() const override;
};

}  // namespace hf
