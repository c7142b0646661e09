#pragma once
// The designer tables: weapons, stages, monsters and the rewarded-video gold. Constant at run time.
// Weapons are addressed by their index in ArmoryDB; stage n is StageDB[n - 1].
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "game/data/ArmoryData.h"
#include "game/data/MonsterData.h"
#include "game/data/StageData.h"

namespace hf {

class World;

class DataManager : public Component {
public:
    std::vector<ArmoryData> ArmoryDB;
    std::vector<StageData> StageDB;
    std::vector<MonsterData> MonsterDB;
    int AdRewardGold = 300;
    float BonusStageProbability = 50;
    float BonusStageCoolTime = 3;

    // The World's live instance: the cached one, else one found in the scene, else a copy of the
    // resource "DataManager". A resource that cannot be used throws ContentError.
    static DataManager* I(World& world);

    static void Describe(Fields<DataManager>& f);
    // Run on load after the fields are read (records are checked as they are read).
    static void Validate(const DataManager& d, LoadContext& ctx);
};

}  // namespace hf
