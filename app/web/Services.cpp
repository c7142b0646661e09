#include "app/Services.h"
#include "engine/core/Settings.h"

#include "backend/web/PagePaths.h"
#include "backend/web/WebBrowser.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "sdk/StandInWorker.h"
#include "sdk/StandIns.h"

namespace hf {

void RegisterPlatformServices(World& world) {
    DeclareSetting(SettingDecl::Text("leaderboardServer", "",
                                     "the score server (http://HOST:PORT); empty: the stand-in leaderboard"));
    DeclareSetting(SettingDecl::Text("leaderboardName", "", "the name shown on the score server's board; empty: the stored one"));
    Platform(world).Register<Paths>(std::make_unique<PagePaths>());
    RegisterStandIns(world);
}

// No folder: the stand-in leaderboard keeps its scores in memory for the visit.
void UseDataDirectory(World&, const std::string&) {}

void UseWindowServices(World& world, bool liveLatency) {
    Platform(world).Register<Browser>(std::make_unique<WebBrowser>());
    if (liveLatency) StandInWorker::SetClock(world, StandInClock::WallClock);
}

}  // namespace hf
