/*
 * Sets up a World's platform services on the desktop. RegisterPlatformServices comes first, since
 * the other two functions look services up by interface and adjust what they find.
 * UseWindowServices adds what a run with a window needs, and UseDataDirectory points the folders
 * and the saved tables at the player's data folder once that is known.
 */
#include "app/Services.h"

#include "engine/core/Settings.h"
#include "engine/platform/Attribution.h"
#include "engine/platform/Browser.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "backend/desktop/DesktopBrowser.h"
#include "backend/desktop/DesktopPaths.h"
#include "engine/platform/Leaderboard.h"
#include "engine/store/AttributionTable.h"
#include "engine/store/ScoreTable.h"
#include "sdk/AttributionStandIn.h"
#include "sdk/ImageShareStandIn.h"
#include "sdk/LeaderboardStandIn.h"
#include "sdk/StandInWorker.h"
#include "sdk/StandIns.h"

namespace hf {

void RegisterPlatformServices(World& world) {
    DeclareSetting(SettingDecl::Text("leaderboardServer", "",
                                     "the score server (http://HOST:PORT); empty: the stand-in leaderboard"));
    DeclareSetting(SettingDecl::Text("leaderboardName", "", "the name shown on the score server's board; empty: the stored one"));
    Platform(world).Register<Paths>(std::make_unique<DesktopPaths>());
    RegisterStandIns(world);
}

void UseWindowServices(World& world, bool liveLatency) {
    Platform(world).Register<Browser>(std::make_unique<DesktopBrowser>());
    // A share from the window keeps a copy of the screenshot in the player's pictures.
    if (auto* share = dynamic_cast<ImageShareStandIn*>(&Platform(world).Get<ImageShare>()))
        share->SetCopyFolder(DesktopPaths::PicturesDirectory());
    if (liveLatency) StandInWorker::SetClock(world, StandInClock::WallClock);
}

void UseDataDirectory(World& world, const std::string& dataDir, bool profileSaved) {
    Platform(world).Register<Paths>(std::make_unique<DesktopPaths>(dataDir));
    // The cast gives null when another implementation holds the interface, and that service is
    // then left as it is. The flag is inverted on the way: profileSaved false passes true, which
    // opens the table for reading without writing.
    if (auto* attribution = dynamic_cast<AttributionStandIn*>(&Platform(world).Get<Attribution>()))
        attribution->UseTable(AttributionTable::Open(dataDir, !profileSaved));
    if (auto* board = dynamic_cast<LeaderboardStandIn*>(&Platform(world).Get<Leaderboard>()))
        board->UseScoreTable(ScoreTable::Open(dataDir, !profileSaved));
}

}  // namespace hf
