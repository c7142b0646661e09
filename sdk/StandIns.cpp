#include "sdk/StandIns.h"

#include "engine/platform/Services.h"
#include "sdk/ImageShareStandIn.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {

void RegisterStandIns(World& world) {
    PlatformServices& p = Platform(world);
    p.Register<Leaderboard>(std::make_unique<LeaderboardStandIn>(world));
    p.Register<ImageShare>(std::make_unique<ImageShareStandIn>());
}

}  // namespace hf
