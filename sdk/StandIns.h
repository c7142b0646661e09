#pragma once
// Registers a stand-in for every third-party service the game talks to in `world`'s platform
// services. Their latency counts in World frames until StandInWorker::SetClock says otherwise.
#include "engine/core/World.h"

namespace hf {

void RegisterStandIns(World& world);
// The ad networks alone: the shared ad screen, the primary, offer and video networks, and the Java
// bridge with the house-ad SDK's class.
void RegisterAdStandIns(World& world);

}  // namespace hf
