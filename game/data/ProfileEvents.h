#pragma once
// What the player profile announces to whoever shows it (the lobby). The events live with the
// World rather than with the profile, so a listener may subscribe before the profile exists and
// still hear the values that the profile's start-up load sets.
#include "engine/core/Event.h"
#include "engine/core/World.h"

namespace hf {

struct ProfileEvents : System {
    Event<int> goldChanged;       // every write of UserData::gold, with the new value
    Event<int> bestStageChanged;  // every write of UserData::best_stage, with the new value
    // The start-up load has built the weapon records; the argument is the selected weapon.
    Event<int> armoryLoaded;

    static ProfileEvents& Of(World& world) { return world.GetSystem<ProfileEvents>(); }
};

}  // namespace hf
