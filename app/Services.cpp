#include "app/Services.h"

#include "engine/platform/Browser.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "engine/platform/desktop/DesktopBrowser.h"
#include "engine/platform/desktop/DesktopPaths.h"
#include "engine/platform/Leaderboard.h"
#include "engine/store/ScoreTable.h"
#include "sdk/LeaderboardStandIn.h"
#include "sdk/StandInWorker.h"
#include "sdk/StandIns.h"

namespace hf {

void RegisterPlatformServices(World& world) {
    Platform(world).Register<Paths>(std::make_unique<DesktopPaths>());
    RegisterStandIns(world);
}

void UseWindowServices(World& world, bool liveLatency) {
    Platform(world).Register<Browser>(std::make_unique<DesktopBrowser>());
    if (liveLatency) StandInWorker::SetClock(world, StandInClock::WallClock);
}

void UseDataDirectory(World& world, const std::string& dataDir) {
    if (auto* board = dynamic_cast<LeaderboardStandIn*>(&Platform(world).Get<Leaderboard>()))
        board->UseScoreTable(ScoreTable::Open(dataDir));
}

}  // namespace hf
