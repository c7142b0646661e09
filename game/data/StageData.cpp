/*
 * Registers the fields of a stage record and checks each loaded record's numbers and monster list
 * against the bounds of StageData.
 */
#include "game/data/StageData.h"

#include <string>

#include "engine/core/FieldRange.h"
#include "engine/core/GameObject.h"

namespace hf {

void StageData::Describe(Fields<StageData>& f) {
    f.Field("Stage", &StageData::Stage)
        .Field("HP", &StageData::HP)
        .Field("GetGold", &StageData::GetGold)
        .Field("BonusGold", &StageData::BonusGold)
        .Field("Monster", &StageData::Monster)
        .Field("b_BonusBullet", &StageData::b_BonusBullet);
}

void StageData::Validate(const StageData& s, LoadContext& ctx) {
    // Gives a value of 0 or less its own message, ahead of the general range check below.
    if (s.HP <= 0) {
        JsonPathScope p(ctx, "HP");
        ctx.Fail("stage hit points must be above 0, found " + std::to_string(s.HP));
    }
    CheckRange(ctx, "HP", s.HP, 1, kMaxHP);
    // The label and both gold amounts may be 0, unlike the hit points.
    CheckRange(ctx, "Stage", s.Stage, 0, kMaxLabel);
    CheckRange(ctx, "GetGold", s.GetGold, 0, kMaxGold);
    CheckRange(ctx, "BonusGold", s.BonusGold, 0, kMaxGold);
    if (s.Monster.empty()) {
        JsonPathScope p(ctx, "Monster");
        ctx.Fail("a stage needs at least one monster");
    }
}

}  // namespace hf
