#pragma once
// What a simulated ad network puts on the screen where the platform draws nothing of its own (the
// desktop): the banner at the bottom and a full-screen interstitial, video or list of offers (the
// house network's point window). The game's
// overlay draws it and hands the close button and the back key back. A video counts down before it
// can be closed; the back key during the countdown closes it early, which its network reports as
// skipped.
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Services.h"

namespace hf {

class AdScreen : public Service {
public:
    enum class Kind { None, Interstitial, Video, Offers };
    // One entry of a list of offers: what to do, where, and what it pays (in the network's words).
    struct Offer {
        std::string title;   // the app or game the offer is for
        std::string task;    // what the player does
        std::string reward;  // what the network pays for it
    };
    struct FullScreen {
        Kind kind = Kind::None;
        std::string network;      // the network's name, as the overlay shows it
        double secondsLeft = 0;   // of the countdown; 0 when the close button shows
        std::vector<Offer> offers;  // Offers: the list, in the network's order (may be empty)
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

// "video", "interstitial", "offers" or "".
const char* AdScreenKindName(AdScreen::Kind kind);

}  // namespace hf
