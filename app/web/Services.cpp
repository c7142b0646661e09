#include "app/Services.h"
#include "engine/core/Settings.h"

#include "backend/web/WebBrowser.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "sdk/StandInWorker.h"
#include "sdk/StandIns.h"

namespace hf {

namespace {
// The content is packed into the page's data at /content; the player's data lives in the browser's
// local storage, so there is no folder.
class PagePaths : public Paths {
public:
    std::string ContentDirectory() const override { return "/content"; }
    std::string DataDirectory() const override { return ""; }
};
}  // namespace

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
