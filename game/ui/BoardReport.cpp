/*
 * Builds one report action from the run's damage and the board id, then runs it at once for a
 * signed-in player or hands it to the sign-in callback; each outcome ends in a log line.
 */
#include "game/ui/BoardReport.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Services.h"
#include "game/data/PlayerRules.h"

namespace hf {

void ReportRunDamage(World& world) {
    // Damage and board id are read up front and captured by value, so a late answer needs neither
    // this call's locals nor the world.
    const int damage = PlayerRules::Of(world).RunDamage();
    const std::string board = world.Setting("leaderboardId");
    Leaderboard& service = Platform(world).Get<Leaderboard>();
    // The service outlives this call; its answers come on the frame thread in a later frame.
    auto report = [&service, damage, board] {
        service.ReportScore(damage, board, [damage](bool ok) {
            log::Write(ok ? "board: the run's damage " + std::to_string(damage) + " reported"
                          : std::string("board: the run's damage could not be reported"));
        });
    };
    if (service.IsSignedIn()) report();
    else service.SignIn([report](bool signedIn) {
        if (signedIn) report();
        else log::Write("board: not signed in; the run's damage waits for the next report");
    });
}

}  // namespace hf
