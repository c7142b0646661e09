/*
 * Looks up a weapon's part models and prices by part key and checks a weapon's tables on load.
 * Both lookups answer an unknown key with a sentinel, null or -1, which the caller has to test.
 * Validate compares each per-level array's length with kLevels and then its values with their
 * bounds, because PlayerRules indexes these arrays by the player's part level without a check of
 * its own.
 */
#include "game/data/ArmoryData.h"

#include <string>

#include "engine/core/FieldRange.h"
#include "engine/core/GameObject.h"

namespace hf {

std::vector<Prefab>* ArmoryData::g_part(PartKey key) {
    switch (key) {
        case 0: return &g_DamageSub;
        case 1: return &g_CriticalSub;
        case 2: return &g_ControlSub;
        case 3: return &g_BulletSub;
        default: return nullptr;
    }
}

// Reuses the lookup above, which picks an address and writes nothing; the const return type keeps
// the caller from changing the table.
const std::vector<Prefab>* ArmoryData::g_part(PartKey key) const { return const_cast<ArmoryData*>(this)->g_part(key); }

int ArmoryData::PartPrice(PartKey key, int level) const {
    // This test must come before prices[key], which has just four entries. Their order has to
    // follow the part keys, as the cases in g_part do.
    if (key < 0 || key > 3) return -1;
    const std::vector<int>* prices[] = {&damagePrice, &criticalPrice, &controlPrice, &bulletPrice};
    const std::vector<int>& p = *prices[key];
    // With five prices, level 4 gives the last one and level 5 gives -1. Zero cannot serve as the
    // sentinel, because Validate accepts it as a price.
    return level >= 0 && level < static_cast<int>(p.size()) ? p[static_cast<size_t>(level)] : -1;
}

void ArmoryData::Describe(Fields<ArmoryData>& f) {
    f.Field("Name", &ArmoryData::Name)
        .Field("price", &ArmoryData::price)
        .Field("g_Main", &ArmoryData::g_Main)
        .Field("g_DamageSub", &ArmoryData::g_DamageSub)
        .Field("g_CriticalSub", &ArmoryData::g_CriticalSub)
        .Field("g_ControlSub", &ArmoryData::g_ControlSub)
        .Field("g_BulletSub", &ArmoryData::g_BulletSub)
        .Field("damageMin", &ArmoryData::damageMin)
        .Field("damageMax", &ArmoryData::damageMax)
        .Field("critical", &ArmoryData::critical)
        .Field("control", &ArmoryData::control)
        .Field("bullet", &ArmoryData::bullet)
        .Field("damagePrice", &ArmoryData::damagePrice)
        .Field("criticalPrice", &ArmoryData::criticalPrice)
        .Field("controlPrice", &ArmoryData::controlPrice)
        .Field("bulletPrice", &ArmoryData::bulletPrice);
}

namespace {
void CheckLevels(size_t size, const char* field, LoadContext& ctx) {
    // The length must match exactly, so a longer array is refused too. One with 3 entries fails
    // with "needs 5 entries, one per level 0 to 4, found 3".
    if (size == static_cast<size_t>(ArmoryData::kLevels)) return;
    JsonPathScope p(ctx, field);
    ctx.Fail(std::string("needs ") + std::to_string(ArmoryData::kLevels) + " entries, one per level 0 to 4, found " +
             std::to_string(size));
}
}  // namespace

void ArmoryData::Validate(const ArmoryData& a, LoadContext& ctx) {
    CheckLevels(a.g_DamageSub.size(), "g_DamageSub", ctx);
    CheckLevels(a.g_CriticalSub.size(), "g_CriticalSub", ctx);
    CheckLevels(a.g_ControlSub.size(), "g_ControlSub", ctx);
    CheckLevels(a.g_BulletSub.size(), "g_BulletSub", ctx);
    CheckLevels(a.damageMin.size(), "damageMin", ctx);
    CheckLevels(a.damageMax.size(), "damageMax", ctx);
    CheckLevels(a.critical.size(), "critical", ctx);
    CheckLevels(a.control.size(), "control", ctx);
    CheckLevels(a.bullet.size(), "bullet", ctx);
    CheckLevels(a.damagePrice.size(), "damagePrice", ctx);
    CheckLevels(a.criticalPrice.size(), "criticalPrice", ctx);
    CheckLevels(a.controlPrice.size(), "controlPrice", ctx);
    CheckLevels(a.bulletPrice.size(), "bulletPrice", ctx);
    // Bounds that keep damage, scores and prices inside 32-bit arithmetic in play.
    CheckRange(ctx, "price", a.price, 0, kMaxPrice);
    CheckRange(ctx, "damageMin", a.damageMin, 0.0f, kMaxDamage);
    CheckRange(ctx, "damageMax", a.damageMax, 0.0f, kMaxDamage);
    CheckRange(ctx, "critical", a.critical, 0.0f, kMaxCritical);
    CheckRange(ctx, "control", a.control, 0.0f, kMaxControl);
    CheckRange(ctx, "damagePrice", a.damagePrice, 0, kMaxPrice);
    CheckRange(ctx, "criticalPrice", a.criticalPrice, 0, kMaxPrice);
    CheckRange(ctx, "controlPrice", a.controlPrice, 0, kMaxPrice);
    CheckRange(ctx, "bulletPrice", a.bulletPrice, 0, kMaxPrice);
    for (size_t i = 0; i < a.bullet.size(); ++i) {
        // Each bullet is a slot of the display; a stage with none would spend a slot that is not there.
        if (a.bullet[i] < 1 || a.bullet[i] > kMaxBullets) {
            // The two scopes nest, so the failure names the array and then the entry: a 7 in the
            // third place is reported under bullet, then 2, as "bullets per stage must be 1 to 6,
            // found 7".
            JsonPathScope p(ctx, "bullet");
            JsonPathScope q(ctx, i);
            ctx.Fail("bullets per stage must be 1 to " + std::to_string(kMaxBullets) + ", found " +
                     std::to_string(a.bullet[i]));
        }
    }
}

}  // namespace hf
