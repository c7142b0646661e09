#pragma once
// A newer build of the game, downloaded while this one plays: the platform says when it is complete
// and ready to run, and restarts into it when the player asks. The game offers the restart only
// where it interrupts nothing (the lobby), never in the middle of a run.
#include <memory>

#include "engine/platform/Services.h"

namespace hf {

class Updates : public Service {
public:
    // A newer build is downloaded whole and waits to be started.
    virtual bool Ready() const = 0;
    // Ends this build and starts the waiting one (the page loads again); nothing when none waits.
    virtual void Restart() = 0;

    // No updates of its own (the desktop's program is updated by whatever installed it): never
    // ready, and a restart does nothing.
    static std::unique_ptr<Updates> Fallback(World& world);
};

}  // namespace hf
