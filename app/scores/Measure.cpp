/*
 * Reads a run's damage and its end from the world's live objects, keeping no state of its own.
 */
#include "app/scores/Measure.h"

#include "engine/core/World.h"
#include "game/data/PlayerRules.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

int64_t RunDamage(World& world) { return PlayerRules::Of(world).RunDamage(); }

bool RunEnded(World& world) {
    UIGamePanel* panel = world.Singleton<UIGamePanel>();
    // A missing panel or result object counts as not ended.
    GameObject* result = panel ? panel->ResultObj.Get() : nullptr;
    return result && result->activeInHierarchy();
}

}  // namespace hf
