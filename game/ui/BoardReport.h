#pragma once
// The run's damage goes to the total-damage board when a run ends (the result window opens), so the
// board counts what the player did whether or not RANKING is opened afterwards (the lobby's RANKING
// still reports and shows the board as before). Signed out, the service is asked to sign the player
// in first; a failed sign-in or report is a log line, and the player sees nothing.
namespace hf {

class World;

void ReportRunDamage(World& world);

}  // namespace hf
