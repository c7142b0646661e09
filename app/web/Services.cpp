#include "app/Services.h"
#include "engine/core/Settings.h"

#include "backend/web/LocalStoragePreferences.h"
#include "backend/web/PagePaths.h"
#include "backend/web/WebBrowser.h"
#include "backend/web/WebServices.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/InstallOffer.h"
#include "engine/platform/KeepAwake.h"
#include "engine/platform/KeepData.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Updates.h"
#include "engine/platform/Services.h"
#include "engine/store/ScoreTable.h"
#include "sdk/LeaderboardStandIn.h"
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

// No folder: the player's data is in local storage (see UseWindowServices).
void UseDataDirectory(World&, const std::string&, bool) {}

void UseWindowServices(World& world, bool liveLatency) {
    PlatformServices& p = Platform(world);
    p.Register<Browser>(std::make_unique<WebBrowser>());
    p.Register<ImageShare>(std::make_unique<WebImageShare>());
    p.Register<Haptics>(std::make_unique<WebHaptics>());
    p.Register<KeepAwake>(std::make_unique<WebKeepAwake>());
    p.Register<Updates>(std::make_unique<WebUpdates>(world));
    p.Register<KeepData>(std::make_unique<WebKeepData>());
    p.Register<InstallOffer>(std::make_unique<WebInstallOffer>());
    // The stand-in leaderboard's scores outlive the visit, beside the preferences; a page that does
    // not own the profile reads them and writes none.
    if (auto* board = dynamic_cast<LeaderboardStandIn*>(&p.Get<Leaderboard>()))
        board->UseScoreTable(ScoreTable::Open("holdfire/scores/", BrowserProfileLock() == ProfileLock::InUse));
    if (liveLatency) StandInWorker::SetClock(world, StandInClock::WallClock);
}

}  // namespace hf
