#pragma once
// The platform services of a run, registered in the World at start-up. Each build links its own:
// the desktop's (app/Services.cpp), the browser's (app/web/Services.cpp).
#include <string>

#include "engine/core/World.h"

namespace hf {

// The desktop's folders and a stand-in for every third-party service. Addresses are only logged and
// the stand-ins count their latency in frames, so a headless run, a recording and its replay give
// the same frames.
void RegisterPlatformServices(World& world);
// A window run: addresses open in the system browser; with `liveLatency` (a run that is neither
// recorded nor replayed) the stand-ins answer after wall-clock milliseconds, as real services do.
void UseWindowServices(World& world, bool liveLatency);
// The player's data folder is known: the stand-in leaderboard keeps its scores there, in a table of
// the preference database. `profileSaved` false (another game owns the folder, or it cannot be
// written): the stand-ins read their tables there and write nothing, as the profile does.
void UseDataDirectory(World& world, const std::string& dataDir, bool profileSaved);

}  // namespace hf
