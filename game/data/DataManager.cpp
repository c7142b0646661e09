#include "game/data/DataManager.h"

#include "engine/content/Content.h"
#include "engine/core/FieldRange.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

DataManager* DataManager::I(World& world) {
    return world.Singleton<DataManager>([](World& w) -> DataManager* {
        GameObject& templ = Content(w).Resource(w, "DataManager");
        GameObject& made = w.Instantiate(templ);
        log::Write("DataManager: created " + made.Path() + " from the resource \"DataManager\"");
        auto* dm = made.GetComponent<DataManager>();
        if (!dm) {
            // The copy is destroyed before the throw, so a resource without the component leaves
            // no stray object in the World.
            w.Destroy(&made);
            throw ContentError("resources/DataManager.json", "/components", "carries no DataManager component");
        }
        log::Write("DataManager: instance on " + made.Path());
        return dm;
    });
}

void DataManager::Describe(Fields<DataManager>& f) {
    f.Field("ArmoryDB", &DataManager::ArmoryDB)
        .Field("StageDB", &DataManager::StageDB)
        .Field("MonsterDB", &DataManager::MonsterDB)
        .Field("AdRewardGold", &DataManager::AdRewardGold)
        .Field("BonusStageProbability", &DataManager::BonusStageProbability)
        .Field("BonusStageCoolTime", &DataManager::BonusStageCoolTime);
}

void DataManager::Validate(const DataManager& d, LoadContext& ctx) {
    if (d.ArmoryDB.empty()) {
        JsonPathScope p(ctx, "ArmoryDB");
        ctx.Fail("needs at least one weapon");
    }
    // PlayerRules::Stage clamps a stage number to an existing entry, which works just when there
    // is at least one.
    if (d.StageDB.empty()) {
        JsonPathScope p(ctx, "StageDB");
        ctx.Fail("needs at least one stage");
    }
    CheckRange(ctx, "AdRewardGold", d.AdRewardGold, 0, StageData::kMaxGold);
    CheckRange(ctx, "BonusStageProbability", d.BonusStageProbability, 0.0f, 100.0f);
    CheckRange(ctx, "BonusStageCoolTime", d.BonusStageCoolTime, 0.0f, 3600.0f);
    // Records checked themselves as they were read; a table built in code goes through here too.
    for (size_t i = 0; i < d.ArmoryDB.size(); ++i) {
        // Both scopes end with the iteration, so a failure in the third weapon is reported under
        // ArmoryDB, then 2, and the next weapon starts from a fresh path.
        JsonPathScope p(ctx, "ArmoryDB");
        JsonPathScope q(ctx, i);
        ArmoryData::Validate(d.ArmoryDB[i], ctx);
    }
    for (size_t i = 0; i < d.StageDB.size(); ++i) {
        JsonPathScope p(ctx, "StageDB");
        JsonPathScope q(ctx, i);
        StageData::Validate(d.StageDB[i], ctx);
    }
}

}  // namespace hf
