#pragma once
// One stage of the tables. Its place in StageDB (from 1) is its number; `Stage` is only a label.
#include <vector>

#include "engine/core/Registry.h"
#include "game/data/MonsterData.h"

namespace hf {

struct StageData {
    int Stage = 0;
    int HP = 0;
    int GetGold = 0;
    int BonusGold = 0;
    std::vector<MonsterData> Monster;
    bool b_BonusBullet = false;

    static constexpr int kMaxHP = 100000000;
    static constexpr int kMaxGold = 1000000;  // gold of one kill; a run of every stage stays far inside an int
    static constexpr int kMaxLabel = 1000000;

    static void Describe(Fields<StageData>& f);
    // The hit-point gauge divides by HP and the lobby draws from Monster; numbers within the bounds.
    static void Validate(const StageData& s, LoadContext& ctx);
};

}  // namespace hf
