#pragma once
// Keeping the screen on while the game is played: a phone dims and locks its screen after a while
// without a touch, and a player holding the aim still for a long shot touches nothing new. The game
// asks for it during a run and lets go in its menus; the platform lets go on its own while the app
// is out of sight and takes it again on return while it is still asked for.
#include <memory>

#include "engine/platform/Services.h"

namespace hf {

class KeepAwake : public Service {
public:
    virtual void SetAwake(bool awake) = 0;

    // Nothing to keep on (headless, a desktop window whose screen saver is the desktop's).
    static std::unique_ptr<KeepAwake> Fallback(World& world);
};

}  // namespace hf
