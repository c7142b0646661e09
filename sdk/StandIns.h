#pragma once
// Registers a stand-in for every third-party service the game talks to in `world`'s platform
// services. Their latency counts in World frames until StandInWorker::SetClock says otherwise.
#include "engine/core/World.h"

namespace hf {

void RegisterStandIns(World& world);

}  // namespace hf
