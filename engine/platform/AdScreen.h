#pragma once
// What a simulated ad network puts on the screen where the platform draws nothing of its own (the
// desktop): the banner at the bottom and a full-screen interstitial, video or web page. The game's
// overlay draws it and hands the close button and the back key back. A video counts down before it
// can be closed; the back key during the countdown closes it early, which its network reports as
// skipped.
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class AdScreen : public Service {
public:
    enum class Kind { None, Interstitial, Video, Web };
    struct FullScreen {
        Kind kind = Kind::None;
        std::string network;      // the network's name, as the overlay shows it
        double secondsLeft = 0;   // of the countdown; 0 when the close button shows
    };

    virtual FullScreen Showing() const = 0;
    // The network whose banner is on screen; empty when none.
    virtual std::string Banner() const = 0;
    // The close button: closes the full-screen ad once its countdown is over.
    virtual void Close() = 0;
    // The back key: closes the full-screen ad, early or not.
    virtual void Back() = 0;

    // Nothing is ever on screen.
    static std::unique_ptr<AdScreen> Fallback(World& world);
};

// "video", "interstitial", "web" or "".
const char* AdScreenKindName(AdScreen::Kind kind);

}  // namespace hf
