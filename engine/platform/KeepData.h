#pragma once
// Asking the platform to keep the game's stored data: a browser may clear a site's storage when the
// device runs short of room unless the site asked for it to be kept. The game asks once, when the
// profile first holds something the player paid for (a purchase in the armory).
#include <memory>

#include "engine/platform/Services.h"

namespace hf {

class KeepData : public Service {
public:
    // Asks; the answer is the platform's (a browser may grant it silently, ask the player, or say no).
    virtual void Ask() = 0;

    // Storage that is kept anyway (the desktop's data folder, headless runs): nothing to ask.
    static std::unique_ptr<KeepData> Fallback(World& world);
};

}  // namespace hf
