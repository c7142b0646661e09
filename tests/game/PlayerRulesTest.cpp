// The player's rules on a small profile of their own: the damage of a shot, what a purchase, a
// reward and a cleared stage change, and that every change reaches the store in one save of all
// its keys, or not at all.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/data/DataManager.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"

namespace hf {
namespace {

using Purchase = PlayerRules::Purchase;
using Keys = std::set<std::string>;

// A store that remembers which keys each save wrote.
class RecordingPreferences : public MemoryPreferences {
public:
    // The pending keys are copied before the base class saves, so the entry shows what was waiting
    // at that moment. A save with nothing pending still adds an empty set, which is why a test
    // that expects no save checks that the whole list is empty.
    bool Save() override {
        Keys keys;
        for (const auto& [key, value] : pending_) keys.insert(key);
        saves.push_back(keys);
        return MemoryPreferences::Save();
    }
    std::vector<Keys> saves;
};

// Three weapons: 0 (free, owned by every profile, its bullet part at the top), 1 (owned), 2 (for
// sale at 2,000). Part k's price at level n is 1000 k + 10 n. Two stages paying 50 and 70.
DataManager& MakeTables(World& w) {
    // UserData loads against these tables, so a fixture calls this before it adds the profile. Row
    // 2 costs 2,000; rows 0 and 1 get 500 * i, which is 0 and 500.
    DataManager& dm = w.CreateObject("Tables").AddComponent<DataManager>();
    for (int i = 0; i < 3; ++i) {
        ArmoryData a;
        a.price = i == 2 ? 2000 : 500 * i;
        // The order of the pointers is the part key: 0 damage, 1 critical, 2 control, 3 bullet.
        // Reordering them would shift every expected price, since k also sets the thousands.
        std::vector<int>* prices[] = {&a.damagePrice, &a.criticalPrice, &a.controlPrice, &a.bulletPrice};
        for (int k = 0; k < 4; ++k) {
            // Emptied first, so that entry lv of the list is level lv whatever ArmoryData starts
            // with.
            prices[k]->clear();
            for (int lv = 0; lv < ArmoryData::kLevels; ++lv) prices[k]->push_back(1000 * k + 10 * lv);
        }
        // Equal bounds leave the draw a single outcome. A body shot is then 10 and a weak spot 10
        // * 2.5 = 25, and the tests can compare exact numbers.
        a.damageMin = a.damageMax = std::vector<float>(ArmoryData::kLevels, 10);
        a.critical = std::vector<float>(ArmoryData::kLevels, 2.5f);
        a.control = std::vector<float>(ArmoryData::kLevels, 0.5f);
        a.bullet = {3, 4, 5, 6, 6};
        dm.ArmoryDB.push_back(a);
    }
    for (int gold : {50, 70}) {
        StageData s;
        s.HP = 100;
        s.GetGold = gold;
        dm.StageDB.push_back(s);
    }
    dm.AdRewardGold = 300;
    return dm;
}

// The world owns the store, the tables and the profile; the fixture keeps plain pointers to them,
// valid as long as w lives.
class Rules : public ::testing::Test {
protected:
    // The order matters: the store is filled before the world takes it, and the tables stand
    // before UserData is added, because adding it runs the load that reads both.
    void SetUp() override {
        log::SetEcho(false);
        auto store = std::make_unique<RecordingPreferences>();
        // Taken before the move below empties the unique_ptr; the tests go on reading the recorded
        // saves through it.
        prefs = store.get();
        prefs->SetString("armBuy1", "True");
        // Level 4 is the last of the table's levels, so weapon 0 has no further bullet upgrade to
        // buy.
        prefs->SetInt("arm0 3", 4);
        w.SetPreferences(std::move(store));
        dm = &MakeTables(w);
        ud = &w.CreateObject("UserData").AddComponent<UserData>();
        prefs->saves.clear();  // the start-up load's own
    }

    // What the operation saved: one entry per save.
    const std::vector<Keys>& Saves() const { return prefs->saves; }

    // Declared ahead of rules, whose initializer already uses the world: members are built in the
    // order of declaration.
    World w;
    RecordingPreferences* prefs = nullptr;
    DataManager* dm = nullptr;
    UserData* ud = nullptr;
    PlayerRules& rules = PlayerRules::Of(w);
};

// One purchase attempt and all it may change. For a refusal goldAfter equals gold and saved is
// empty.
struct PurchaseCase {
    const char* name;
    bool upgrade;  // else a weapon
    int weapon;
    PartKey part;
    int gold;
    Purchase result;
    int goldAfter;
    Keys saved;  // the keys of the one save; none when refused (a first purchase also remembers
                 // that the platform was asked to keep the data)
};

class Purchases : public Rules, public ::testing::WithParamInterface<PurchaseCase> {};

// Sets the gold, makes one attempt and compares the result, the profile, the store and the
// recorded saves. The profile and the store are checked apart, so a price taken in memory but
// never written would fail.
TEST_P(Purchases, CommitThePriceAndWhatItBoughtInOneSaveOrNothing) {
    const PurchaseCase& c = GetParam();
    ud->gold(c.gold);
    // Setting the gold saves by itself; without this the setup's save would be counted as the
    // purchase's.
    prefs->saves.clear();
    const UserData::myArmory before = c.weapon >= 0 && c.weapon < 3 ? ud->myArmoryList[static_cast<size_t>(c.weapon)]
                                                                      : UserData::myArmory();
    const Purchase got = c.upgrade ? rules.Upgrade(c.weapon, c.part) : rules.BuyWeapon(c.weapon);
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(ud->gold(), c.goldAfter);
    // No case ends with -1 gold, so a missing key cannot pass for a right balance.
    EXPECT_EQ(w.prefs().GetInt("text_gold", -1), c.goldAfter);
    EXPECT_FALSE(prefs->Unsaved()) << "nothing written after the save";
    if (c.saved.empty()) {
        EXPECT_TRUE(Saves().empty());
    } else {
        ASSERT_EQ(Saves().size(), 1u) << "one save";
        EXPECT_EQ(Saves()[0], c.saved);
    }
    // The weapons outside the table have no profile entry to look at; the checks below would index
    // past the list.
    if (c.weapon < 0 || c.weapon >= 3) return;
    const UserData::myArmory& after = ud->myArmoryList[static_cast<size_t>(c.weapon)];
    const bool bought = got == Purchase::Bought;
    if (c.upgrade) {
        EXPECT_EQ(after[c.part], before[c.part] + (bought ? 1 : 0));
        // A set iterates in sorted order and "arm1 2" comes before "keepDataAsked" and
        // "text_gold", so the first key is the part's own.
        if (bought) EXPECT_EQ(w.prefs().GetInt(*c.saved.begin(), -1), after[c.part]);
    } else {
        // A refused weapon keeps its ownership as it was: weapon 1 stays owned, weapon 2 stays for
        // sale.
        EXPECT_EQ(after.b_buyed, before.b_buyed || bought);
        if (bought) EXPECT_EQ(w.prefs().GetString("armBuy" + std::to_string(c.weapon)), "True");
    }
}

// Prices follow from MakeTables. Weapon 1's control part (2) goes from level 0 to 1 for 1000 * 2 +
// 10 = 2010, so 3000 leaves 990, 2010 leaves 0 and 2009 is one short. Its damage part costs 10, so
// 15 leaves 5. The refusals for other reasons come with gold to spare, so a shortage cannot be
// what stopped them.
INSTANTIATE_TEST_SUITE_P(
    Table, Purchases,
    ::testing::Values(
        PurchaseCase{"WeaponWithGoldToSpare", false, 2, 0, 2500, Purchase::Bought, 500, {"armBuy2", "keepDataAsked", "text_gold"}},
        PurchaseCase{"WeaponWithExactlyItsPrice", false, 2, 0, 2000, Purchase::Bought, 0, {"armBuy2", "keepDataAsked", "text_gold"}},
        PurchaseCase{"WeaponOneGoldShort", false, 2, 0, 1999, Purchase::ShortOfGold, 1999, {}},
        PurchaseCase{"WeaponAlreadyBought", false, 1, 0, 5000, Purchase::AlreadyOwned, 5000, {}},
        PurchaseCase{"TheFirstWeaponIsEveryonesOwn", false, 0, 0, 5000, Purchase::AlreadyOwned, 5000, {}},
        PurchaseCase{"WeaponPastTheTable", false, 3, 0, 5000, Purchase::NoSuchItem, 5000, {}},
        PurchaseCase{"WeaponBeforeTheTable", false, -1, 0, 5000, Purchase::NoSuchItem, 5000, {}},
        PurchaseCase{"UpgradeWithGoldToSpare", true, 1, 2, 3000, Purchase::Bought, 990, {"arm1 2", "keepDataAsked", "text_gold"}},
        PurchaseCase{"UpgradeWithExactlyItsPrice", true, 1, 2, 2010, Purchase::Bought, 0, {"arm1 2", "keepDataAsked", "text_gold"}},
        PurchaseCase{"UpgradeOfTheDamagePart", true, 1, 0, 15, Purchase::Bought, 5, {"arm1 0", "keepDataAsked", "text_gold"}},
        PurchaseCase{"UpgradeOneGoldShort", true, 1, 2, 2009, Purchase::ShortOfGold, 2009, {}},
        PurchaseCase{"UpgradeOfAPartAtTheTop", true, 0, 3, 50000, Purchase::AtTop, 50000, {}},
        PurchaseCase{"UpgradeOfAWeaponNotOwned", true, 2, 0, 50000, Purchase::NotOwned, 50000, {}},
        PurchaseCase{"UpgradeOfNoPart", true, 1, 4, 50000, Purchase::NoSuchItem, 50000, {}},
        PurchaseCase{"UpgradeOfNoWeapon", true, 3, 0, 50000, Purchase::NoSuchItem, 50000, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// WeaponPrice and UpgradePrice answer -1 where there is nothing to buy. UpgradePrice looks at the
// level the profile holds, while PartPrice is given the level and ignores the profile.
TEST_F(Rules, PricesAreTheTablesAtTheNextLevelAndNoneAtTheTop) {
    EXPECT_EQ(rules.WeaponPrice(2), 2000);
    EXPECT_EQ(rules.WeaponPrice(3), -1);
    EXPECT_EQ(rules.UpgradePrice(1, 1), 1010);
    // From level 3 the next is 4, so the price becomes 1000 * 1 + 10 * 4 = 1040.
    ud->myArmoryList[1].criticalLv = 3;
    EXPECT_EQ(rules.UpgradePrice(1, 1), 1040);
    EXPECT_EQ(rules.UpgradePrice(0, 3), -1) << "at the top";
    EXPECT_EQ(rules.UpgradePrice(1, 4), -1);
    EXPECT_EQ(rules.UpgradePrice(5, 0), -1);
    EXPECT_EQ(rules.PartPrice(1, 2, 4), 2040) << "whatever the profile holds";
    // The levels run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(rules.PartPrice(1, 2, 5), -1);
    EXPECT_EQ(rules.PartPrice(1, 4, 1), -1);
    EXPECT_EQ(rules.PartPrice(3, 0, 1), -1);
}

TEST_F(Rules, APurchaseSurvivesARestartWhole) {
    // Exactly the weapon's 2,000 plus 2,010 for its control part's first level. The order of the
    // two calls counts too, as a part of a weapon not owned is refused.
    ud->gold(2000 + 2010);
    ASSERT_EQ(rules.BuyWeapon(2), Purchase::Bought);
    ASSERT_EQ(rules.Upgrade(2, 2), Purchase::Bought);
    World again;
    // The second world starts from a copy of the first one's store, so what it shows can only have
    // come through the stored keys.
    again.SetPreferences(std::make_unique<MemoryPreferences>(static_cast<MemoryPreferences&>(w.prefs())));
    MakeTables(again);
    UserData& loaded = again.CreateObject("UserData").AddComponent<UserData>();
    EXPECT_EQ(loaded.gold(), 0);
    EXPECT_TRUE(loaded.myArmoryList[2].b_buyed);
    EXPECT_EQ(loaded.myArmoryList[2].controlLv, 1);
}

// Weapon 2 is not owned in this profile and weapon 1 is. A refused selection leaves neither a
// changed field nor a pending write.
TEST_F(Rules, SelectingAWeaponWritesItForTheNextSaveOnlyWhenOwned) {
    EXPECT_FALSE(rules.Select(2));
    EXPECT_EQ(ud->selArm, 0);
    EXPECT_FALSE(prefs->Unsaved());
    EXPECT_TRUE(rules.Select(1));
    EXPECT_EQ(ud->selArm, 1);
    EXPECT_EQ(w.prefs().GetInt("selArm", -1), 1);
    EXPECT_TRUE(Saves().empty()) << "the selection waits for the store's next save";
    EXPECT_TRUE(prefs->Unsaved());
}

// The second pair starts 10 below the largest int: adding 300 would overflow, so the gold stops at
// the maximum. Reward still answers 300 there, the amount of the reward and not the 10 that
// fitted.
TEST_F(Rules, RewardsPayTheVideoGoldInOneSaveAndHoldAtTheTop) {
    for (auto kind : {PlayerRules::RewardKind::LobbyVideo, PlayerRules::RewardKind::ResultVideo,
                      PlayerRules::RewardKind::ShopVideo}) {
        SCOPED_TRACE(static_cast<int>(kind));
        for (auto [from, to] : {std::pair{1000, 1300}, {std::numeric_limits<int>::max() - 10, std::numeric_limits<int>::max()}}) {
            ud->gold(from);
            prefs->saves.clear();
            // Asking for the amount changes nothing: the single save found below belongs to
            // Reward.
            EXPECT_EQ(rules.RewardGold(kind), 300);
            EXPECT_EQ(rules.Reward(kind), 300);
            EXPECT_EQ(ud->gold(), to);
            EXPECT_EQ(Saves(), std::vector<Keys>{{"text_gold"}});
        }
    }
}

struct ShotCase {
    const char* name;
    float base;  // the damage part's both bounds
    float multiplier;
    bool weakSpot;
    int damage;
};
class Shots : public Rules, public ::testing::WithParamInterface<ShotCase> {};

// The product is truncated, not the draw: 10.7 * 2 = 21.4 gives 21, where truncating first would
// give 20.
TEST_P(Shots, DamageIsTheDrawTimesTheWeakSpotsMultiplierTruncated) {
    const ShotCase& c = GetParam();
    ArmoryData& arm = dm->ArmoryDB[1];
    ud->selArm = 1;
    // Different levels for the two parts, so each value has to be looked up at its own part's
    // level: damage at entry 2, critical at entry 3.
    ud->myArmoryList[1].damageLv = 2;
    ud->myArmoryList[1].criticalLv = 3;
    arm.damageMin[2] = arm.damageMax[2] = c.base;
    arm.critical[3] = c.multiplier;
    EXPECT_EQ(rules.Shot(c.weakSpot), c.damage);
    EXPECT_EQ(rules.LessonShot(c.weakSpot), c.damage);
    // Both kinds of shot add to the run's score, hence twice the damage.
    EXPECT_EQ(ud->total_score, 2 * c.damage);
}

INSTANTIATE_TEST_SUITE_P(Table, Shots,
                         ::testing::Values(ShotCase{"Body", 10.7f, 2, false, 10},
                                           ShotCase{"WeakSpot", 10.7f, 2, true, 21},
                                           ShotCase{"WeakSpotOfAnotherMultiplier", 12, 2.5f, true, 30},
                                           ShotCase{"BodyIgnoresTheMultiplier", 12, 2.5f, false, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// Scores add up as 10, then 10 + 25 = 35. Only a score above the best is written, and only by a
// shot of the run.
TEST_F(Rules, AShotOfTheRunRaisesTheBestInOneSaveAndALessonShotSetsNoRecord) {
    EXPECT_EQ(rules.Shot(false), 10);
    EXPECT_EQ(ud->best_score(), 10);
    EXPECT_EQ(Saves(), std::vector<Keys>{{"best_score"}});
    // The setter saves as well, so the list is cleared again after it.
    ud->best_score(100);
    prefs->saves.clear();
    EXPECT_EQ(rules.Shot(true), 25);
    EXPECT_EQ(ud->total_score, 35);
    EXPECT_EQ(ud->best_score(), 100) << "below the best";
    EXPECT_TRUE(Saves().empty());
    // 90 + 25 = 115 passes the best of 100, so the best stays only because this is a lesson shot.
    ud->total_score = 90;
    EXPECT_EQ(rules.LessonShot(true), 25);
    EXPECT_EQ(ud->total_score, 115);
    EXPECT_EQ(ud->best_score(), 100);
    EXPECT_TRUE(Saves().empty());
    // A body shot of 10 would go 5 past the largest int; the sum is held there instead of wrapping
    // to a negative score.
    ud->total_score = std::numeric_limits<int>::max() - 5;
    rules.LessonShot(false);
    EXPECT_EQ(ud->total_score, std::numeric_limits<int>::max()) << "held at the top";
}

// Bullet level 2 reads entry 2 of {3, 4, 5, 6, 6}, which is 5. Control entry 3 is made to differ
// from the 0.5 of the other levels, so a lookup at the wrong level would show.
TEST_F(Rules, BulletsAndSwayFollowTheSelectedWeaponsParts) {
    ud->selArm = 1;
    ud->myArmoryList[1].bulletLv = 2;
    dm->ArmoryDB[1].control[3] = 0.25f;
    ud->myArmoryList[1].controlLv = 3;
    EXPECT_EQ(rules.Bullets(), 5);
    EXPECT_FLOAT_EQ(rules.SwaySpeed(), 25);
}

// Stages count from 1 and the table from 0, so stage 2 is entry 1 and pays 70, on top of the 1,000
// a new profile starts with.
TEST_F(Rules, AStagePaysItsGoldAndAHigherStageRaisesTheBest) {
    ud->stage = 2;
    rules.StageStarted();
    EXPECT_EQ(ud->best_stage(), 2);
    rules.StageStarted();
    EXPECT_EQ(rules.StageCleared(), 70);
    EXPECT_EQ(ud->gold(), 1070);
    EXPECT_EQ(Saves(), (std::vector<Keys>{{"best_stage"}, {"text_gold"}})) << "a stage started again saves nothing";
    ud->stage = 7;  // past the table: the last stage's record
    EXPECT_EQ(&rules.Stage(), &dm->StageDB[1]);
    // The pay comes from the same last record, while the count below stays the table's size.
    EXPECT_EQ(rules.StageCleared(), 70);
    EXPECT_EQ(rules.StageCount(), 2);
}

}  // namespace
}  // namespace hf
