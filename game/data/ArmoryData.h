#pragma once
// One weapon of the tables. Per-level arrays hold one entry per part level 0..4: stats and part
// models are read at the current level, prices at the level to be reached (entry 0 is never read).
#include <string>
#include <vector>

#include "engine/core/Registry.h"

namespace hf {

// Weapon part keys: 0 damage, 1 critical, 2 control, 3 bullet.
using PartKey = int;

struct ArmoryData {
    static constexpr int kLevels = 5;
    static constexpr int kMaxBullets = 6;  // slot 6 of the bullet display is the bonus bullet's
    // Largest designer values: a critical hit of the strongest part stays far inside an int.
    static constexpr int kMaxPrice = 100000000;
    static constexpr float kMaxDamage = 1000000;
    static constexpr float kMaxCritical = 100;
    static constexpr float kMaxControl = 1000;

    std::string Name;
    int price = 0;
    Prefab g_Main;
    std::vector<Prefab> g_DamageSub = std::vector<Prefab>(4);
    std::vector<Prefab> g_CriticalSub = std::vector<Prefab>(4);
    std::vector<Prefab> g_ControlSub = std::vector<Prefab>(4);
    std::vector<Prefab> g_BulletSub = std::vector<Prefab>(4);
    std::vector<float> damageMin = std::vector<float>(4);
    std::vector<float> damageMax = std::vector<float>(4);
    std::vector<float> critical = std::vector<float>(4);
    std::vector<float> control = std::vector<float>(4);
    std::vector<int> bullet = std::vector<int>(4);
    std::vector<int> damagePrice = std::vector<int>(4);
    std::vector<int> criticalPrice = std::vector<int>(4);
    std::vector<int> controlPrice = std::vector<int>(4);
    std::vector<int> bulletPrice = std::vector<int>(4);

    // The model templates of a part by key; null for any other key.
    std::vector<Prefab>* g_part(PartKey key);
    const std::vector<Prefab>* g_part(PartKey key) const;
    // The price of raising part `key` to `level`; -1 for any other key and a level outside the table.
    int PartPrice(PartKey key, int level) const;

    static void Describe(Fields<ArmoryData>& f);
    // Every per-level array has kLevels entries; bullets stay within 1..kMaxBullets; every number
    // within the bounds above.
    static void Validate(const ArmoryData& a, LoadContext& ctx);
};

}  // namespace hf
