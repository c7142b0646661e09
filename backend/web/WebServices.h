#pragma once
// The phone's own services as a page reaches them: the share sheet (the Web Share API with the
// picture as a PNG file, else the picture downloads as a file), the vibration motor, the screen
// kept on during a run, the stored data kept, the browser's offer to install the page, and a
// newer build of the page ready to start.
#include "engine/platform/Haptics.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/InstallOffer.h"
#include "engine/platform/KeepAwake.h"
#include "engine/platform/KeepData.h"
#include "engine/platform/Updates.h"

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

// The page's start-up (index.html) asks the server which build it serves; a newer one is
// downloaded by its service worker into a cache of its own and waits. The page says so through
// Module.hfOnUpdateReady, which reaches the game at the next frame; a restart hands the page over
// to the waiting worker and loads it again.
class WebUpdates : public Updates {
public:
    explicit WebUpdates(World& world);
    ~WebUpdates() override;
    WebUpdates(const WebUpdates&) = delete;
    WebUpdates& operator=(const WebUpdates&) = delete;

    bool Ready() const override { return ready_; }
    void Restart() override;

    // The page's word that the new build is in (from a browser callback).
    void PageSaysReady();

private:
    World& world_;
    bool ready_ = false;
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
