#include "app/scores/Measure.h"

#include "engine/core/World.h"
#include "game/data/UserData.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

int64_t RunDamage(World& world) {
    UserData* user = world.Singleton<UserData>();
    return user ? user->total_score : 0;
}

bool RunEnded(World& world) {
    UIGamePanel* panel = world.Singleton<UIGamePanel>();
    GameObject* result = panel ? panel->ResultObj.Get() : nullptr;
    return result && result->activeInHierarchy();
}

}  // namespace hf
