#pragma once
// What the total-damage board measures, read off the game the same way by the game's side (each
// frame of a journaled session) and by the verifier (each frame of the replay).
#include <cstdint>

namespace hf {

class World;
// The total-damage board's measure as it stands after a frame: the damage of the run in progress or
// last played. The session's measure is its largest value over the session's frames; the game's side
// and the verifier read it the same way.
int64_t RunDamage(World& world);
// A run has ended: the result window is up.
bool RunEnded(World& world);

}  // namespace hf
