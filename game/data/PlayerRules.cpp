/*
 * Applies the game's rules for shots, stages, purchases and rewards to the player's data, using
 * the designer tables. User and Data fetch the World's singletons on each call, so nothing is
 * cached here. The run's score and the selection are changed on UserData directly, while gold,
 * bests, weapons and part levels go through Commit. Purchases check everything first and then make
 * one Commit, so a refused purchase changes nothing.
 */
#include "game/data/PlayerRules.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/platform/KeepData.h"
#include "engine/platform/Services.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"

namespace hf {

namespace {
bool InRange(int i, size_t n) { return i >= 0 && i < static_cast<int>(n); }
}  // namespace

UserData& PlayerRules::User() const { return *UserData::I(world_); }

DataManager& PlayerRules::Data() const { return *DataManager::I(world_); }

// ---------------------------------------------------------------- shots

int PlayerRules::DrawDamage(bool weakSpot) const {
    const UserData& user = User();
    // selArm must be a valid index in both the weapon table and the player's list, and the part
    // levels must lie within the table's arrays; neither is checked here.
    const ArmoryData& arm = Data().ArmoryDB[static_cast<size_t>(user.selArm)];
    const UserData::myArmory& mine = user.myArmoryList[static_cast<size_t>(user.selArm)];
    const float min = arm.damageMin[static_cast<size_t>(mine.damageLv)];
    const float max = arm.damageMax[static_cast<size_t>(mine.damageLv)];
    const float base = world_.random().Range(min, max);
    const float critical = arm.critical[static_cast<size_t>(mine.criticalLv)];
    // The damage part sets the range and the critical part the multiplier, each at its own level.
    // With a range of 10 to 20, a draw of 15 and a critical of 2.5, a weak spot gives 37.5, cut to
    // 37, and another hit gives 15.
    return static_cast<int>(weakSpot ? critical * base : base);
}

int PlayerRules::Shot(bool weakSpot) {
    const int damage = DrawDamage(weakSpot);
    UserData& user = User();
    // Held at the limits of an int instead of wrapping round.
    user.total_score = SaturatingAdd(user.total_score, damage);
    // The best score follows the run shot by shot: with a best of 100 and a total of 90, a hit of
    // 20 commits 110 at once. An equal total commits nothing.
    if (user.total_score > user.best_score()) user.Commit({.best_score = user.total_score});
    return damage;
}

// Adds to the run's total as Shot does but leaves the best score alone, so a lesson cannot set a
// record.
int PlayerRules::LessonShot(bool weakSpot) {
    const int damage = DrawDamage(weakSpot);
    UserData& user = User();
    user.total_score = SaturatingAdd(user.total_score, damage);
    return damage;
}

int PlayerRules::RunDamage() const {
    // Looks the player's data up without a function to create it, so a null is possible here and
    // counts as no damage.
    const UserData* user = world_.Singleton<UserData>();
    return user ? user->total_score : 0;
}

int PlayerRules::Bullets() const {
    const UserData& user = User();
    const ArmoryData& arm = Data().ArmoryDB[static_cast<size_t>(user.selArm)];
    return arm.bullet[static_cast<size_t>(user.myArmoryList[static_cast<size_t>(user.selArm)].bulletLv)];
}

float PlayerRules::SwaySpeed() const {
    const UserData& user = User();
    const ArmoryData& arm = Data().ArmoryDB[static_cast<size_t>(user.selArm)];
    // The table's control value is scaled by 100, so 0.5 gives a speed of 50.
    return 100 * arm.control[static_cast<size_t>(user.myArmoryList[static_cast<size_t>(user.selArm)].controlLv)];
}

// ---------------------------------------------------------------- stages

const StageData& PlayerRules::Stage() const {
    const DataManager& data = Data();
    const int stage = User().stage;
    const int last = static_cast<int>(data.StageDB.size()) - 1;
    // Stages count from 1 and the table from 0. With 10 stages, stage 12 is clamped to index 9,
    // the last one, and stage 0 to index 0; both are logged.
    const int i = std::clamp(stage - 1, 0, std::max(0, last));
    if (i != stage - 1) log::Write("PlayerRules: stage " + std::to_string(stage) + " is not in the stage table");
    return data.StageDB[static_cast<size_t>(i)];
}

int PlayerRules::StageCount() const { return static_cast<int>(Data().StageDB.size()); }

void PlayerRules::StageStarted() {
    UserData& user = User();
    // The best stage is recorded when a stage begins, not when it is cleared, and replaying a
    // lower one leaves it as it is.
    if (user.best_stage() < user.stage) user.Commit({.best_stage = user.stage});
}

int PlayerRules::StageCleared() {
    // The gold is that of the player's current stage, so this has to run before the stage number
    // moves on.
    const int gold = Stage().GetGold;
    UserData& user = User();
    user.Commit({.gold = SaturatingAdd(user.gold(), gold)});
    return gold;
}

// ---------------------------------------------------------------- the armory

bool PlayerRules::Owned(int weapon) const {
    const UserData& user = User();
    // An index outside the list counts as not owned, which is how Select refuses it as well.
    return InRange(weapon, user.myArmoryList.size()) && user.myArmoryList[static_cast<size_t>(weapon)].b_buyed;
}

int PlayerRules::WeaponPrice(int weapon) const {
    const DataManager& data = Data();
    return InRange(weapon, data.ArmoryDB.size()) ? data.ArmoryDB[static_cast<size_t>(weapon)].price : -1;
}

int PlayerRules::UpgradePrice(int weapon, PartKey part) const {
    const UserData& user = User();
    const DataManager& data = Data();
    // The player's list and the weapon table are separate arrays that may differ in length, so the
    // index has to fit both.
    if (!InRange(weapon, user.myArmoryList.size()) || !InRange(weapon, data.ArmoryDB.size())) return -1;
    return user.myArmoryList[static_cast<size_t>(weapon)].Price(part, data.ArmoryDB[static_cast<size_t>(weapon)]);
}

int PlayerRules::PartPrice(int weapon, PartKey part, int level) const {
    const DataManager& data = Data();
    return InRange(weapon, data.ArmoryDB.size()) ? data.ArmoryDB[static_cast<size_t>(weapon)].PartPrice(part, level) : -1;
}

PlayerRules::Purchase PlayerRules::BuyWeapon(int weapon) {
    UserData& user = User();
    const int price = WeaponPrice(weapon);
    // The -1 for an unknown weapon must be caught before the gold test, which a negative price
    // would always pass.
    if (price < 0 || !InRange(weapon, user.myArmoryList.size())) return Purchase::NoSuchItem;
    if (Owned(weapon)) return Purchase::AlreadyOwned;
    if (user.gold() < price) return Purchase::ShortOfGold;
    // Read before the commit that writes the flag. Ask then runs after the commit, so the purchase
    // is already recorded, and a purchase made once the flag is set does not ask again.
    const bool ask = !user.keepDataAsked();
    user.Commit({.gold = user.gold() - price, .boughtWeapon = weapon, .keepDataAsked = ask});
    if (ask) Platform(world_).Get<KeepData>().Ask();
    return Purchase::Bought;
}

PlayerRules::Purchase PlayerRules::Upgrade(int weapon, PartKey part) {
    UserData& user = User();
    // Bad weapons and parts are turned away first, because a negative price further down is taken
    // to mean that the part is at its top level.
    if (!InRange(weapon, user.myArmoryList.size()) || !InRange(weapon, Data().ArmoryDB.size()) || part < 0 ||
        part > 3)
        return Purchase::NoSuchItem;
    if (!Owned(weapon)) return Purchase::NotOwned;
    const int price = UpgradePrice(weapon, part);
    if (price < 0) return Purchase::AtTop;
    if (user.gold() < price) return Purchase::ShortOfGold;
    // One purchase raises the part by a single level: a part at 2 is committed as 3, for the price
    // UpgradePrice gave above.
    const int level = user.myArmoryList[static_cast<size_t>(weapon)][part] + 1;
    const bool ask = !user.keepDataAsked();
    user.Commit({.gold = user.gold() - price, .partLevel = UserData::Change::Level{weapon, part, level}, .keepDataAsked = ask});
    if (ask) Platform(world_).Get<KeepData>().Ask();
    return Purchase::Bought;
}

bool PlayerRules::Select(int weapon) {
    if (!Owned(weapon)) return false;
    User().Select(weapon);
    return true;
}

// ---------------------------------------------------------------- rewards

int PlayerRules::RewardGold(RewardKind kind) const {
    // With no default case, compilers can warn when a new RewardKind is not handled; until then it
    // falls through to 0 gold.
    switch (kind) {
        case RewardKind::LobbyVideo:
        case RewardKind::ResultVideo:
        case RewardKind::ShopVideo: return Data().AdRewardGold;
    }
    return 0;
}

int PlayerRules::Reward(RewardKind kind) {
    const int gold = RewardGold(kind);
    UserData& user = User();
    // The sum is held at the limit of an int, so a reward on top of a very large balance cannot
    // turn it negative. The returned value is the reward itself, even where less was added.
    user.Commit({.gold = SaturatingAdd(user.gold(), gold)});
    return gold;
}

}  // namespace hf
