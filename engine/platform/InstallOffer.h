#pragma once
// Installing the game from where it runs: a browser that finds the page installable may offer it as
// an app of the device, and the page may then show the player its own button for it. The offer comes
// and goes (it arrives some time after the page opened, and goes once used or once the game is
// installed), so the game asks whether it stands each time it shows the button.
#include <memory>

#include "engine/platform/Services.h"

namespace hf {

class InstallOffer : public Service {
public:
    // An installation the player can be offered now.
    virtual bool Offered() const = 0;
    // Shows the platform's own install question; the offer is used up whatever the player answers.
    virtual void Prompt() = 0;

    // Nothing to install from (a desktop program, headless runs): never offered.
    static std::unique_ptr<InstallOffer> Fallback(World& world);
};

}  // namespace hf
