#include "game/GameTypes.h"

#include "engine/core/Registry.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/ingame/Target.h"

namespace hf {
void RegisterGameTypes() {
    Registry& r = Registry::Get();
    r.Register<DataManager>("DataManager");
    r.Register<Target>("Target");
    r.Register<UserData>("UserData");
    r.Register<InGameManager>("InGameManager");
}
}  // namespace hf
