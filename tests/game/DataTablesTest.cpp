// The game's tables: what a load accepts and refuses, the accessor's find-or-create rule, the part
// arrays by key, and the authored tables that ship with the game.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/content/Content.h"
#include "backend/desktop/DesktopPaths.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/data/DataManager.h"

namespace hf {
namespace {

// Reads fields the way the content loader does; every prefab name resolves to a blank template.
class TableContext : public LoadContext {
public:
    // The starting file and path are the ones a refusal must name: the cases below expect this
    // path with the broken field's own path after it.
    explicit TableContext(World& w) : w_(w) {
        file = "resources/DataManager.json";
        jsonPath = "/components/0/fields";
    }
    // The tables refer to prefabs only, so a request for a scene object or an asset is reported as
    // a failure.
    void DeferObject(const std::string& path, std::function<std::string(GameObject*)>) override {
        Fail("no object reference expected here: " + path);
    }
    // One template is made per name and handed out again for the same name, so a test can compare
    // a loaded prefab's pointer with the one in Made(). All twenty "Part" entries of the valid
    // weapon share one template.
    GameObject* Prefab(const std::string& name) override {
        auto it = made_.find(name);
        if (it != made_.end()) return it->second;
        return made_[name] = &w_.CreateTemplate(name);
    }
    std::shared_ptr<const void> Asset(std::type_index, const std::string& name) override {
        Fail("no asset expected here: " + name);
    }
    const std::map<std::string, GameObject*>& Made() const { return made_; }

private:
    // Held by reference, so the world must outlive the context. The map below only points at
    // templates made through that world and deletes none of them.
    World& w_;
    std::map<std::string, GameObject*> made_;
};

// Five copies, one for each level from 0 to 4, which is the length the loader insists on.
Json Levels(Json v) { return Json::array({v, v, v, v, v}); }

// A weapon with every array at five entries and every number inside its bounds, so a case that
// breaks one field can be refused for that field alone.
Json ValidWeapon() {
    Json w;
    w["Name"] = "W";
    w["price"] = 0;
    w["g_Main"] = "Gun1_Main";
    for (const char* k : {"g_DamageSub", "g_CriticalSub", "g_ControlSub", "g_BulletSub"}) w[k] = Levels("Part");
    w["damageMin"] = Levels(5.0);
    w["damageMax"] = Levels(8.0);
    w["critical"] = Levels(2.0);
    w["control"] = Levels(0.005);
    w["bullet"] = Levels(3);
    for (const char* k : {"damagePrice", "criticalPrice", "controlPrice", "bulletPrice"}) w[k] = Levels(100);
    return w;
}

// The two stages are alike so that a case can break the second and check that the reported path
// says 1, not 0. Fields left out here, such as AdRewardGold and BonusGold, keep their defaults
// until a case adds them.
Json ValidTables() {
    // The explicit array call keeps the single monster as a list of one object, instead of leaving
    // the braces to be read as something else.
    Json stage = {{"Stage", 1}, {"HP", 20}, {"GetGold", 50}, {"Monster", Json::array({{{"Name", "M"}, {"g_Main", "Monster1"}}})}};
    return {{"ArmoryDB", Json::array({ValidWeapon()})}, {"StageDB", Json::array({stage, stage})}};
}

struct BrokenCase {
    const char* what;
    std::function<void(Json&)> breakIt;
    std::string path;    // after /components/0/fields
    std::string reason;  // a part of the reason
};

TEST(DataTables, LoadRefusesTablesTheGameCannotUse) {
    log::SetEcho(false);
    const std::vector<BrokenCase> cases = {
        {"no weapon", [](Json& j) { j["ArmoryDB"] = Json::array(); }, "/ArmoryDB", "at least one weapon"},
        {"no stage", [](Json& j) { j["StageDB"] = Json::array(); }, "/StageDB", "at least one stage"},
        {"four damage floors", [](Json& j) { j["ArmoryDB"][0]["damageMin"].erase(4); }, "/ArmoryDB/0/damageMin",
         "needs 5 entries"},
        {"six bullet parts", [](Json& j) { j["ArmoryDB"][0]["g_BulletSub"].push_back("Part"); },
         "/ArmoryDB/0/g_BulletSub", "found 6"},
        {"price array left out (keeps its 4 blanks)", [](Json& j) { j["ArmoryDB"][0].erase("criticalPrice"); },
         "/ArmoryDB/0/criticalPrice", "found 4"},
        {"seven bullets at level 3", [](Json& j) { j["ArmoryDB"][0]["bullet"][3] = 7; }, "/ArmoryDB/0/bullet/3",
         "1 to 6"},
        {"no bullets at level 0", [](Json& j) { j["ArmoryDB"][0]["bullet"][0] = 0; }, "/ArmoryDB/0/bullet/0",
         "1 to 6"},
        {"stage without monsters", [](Json& j) { j["StageDB"][1]["Monster"] = Json::array(); }, "/StageDB/1/Monster",
         "at least one monster"},
        {"stage of no hit points", [](Json& j) { j["StageDB"][0]["HP"] = 0; }, "/StageDB/0/HP", "above 0"},
        {"stage of negative hit points", [](Json& j) { j["StageDB"][1]["HP"] = -5; }, "/StageDB/1/HP", "above 0"},
        {"stage whose hit points were left out", [](Json& j) { j["StageDB"][0].erase("HP"); }, "/StageDB/0/HP",
         "above 0"},
        // Numbers that would overflow 32-bit arithmetic in play.
        {"damage past what a shot can do", [](Json& j) { j["ArmoryDB"][0]["damageMin"][0] = 3e9; },
         "/ArmoryDB/0/damageMin/0", "0 to 1000000"},
        {"negative damage", [](Json& j) { j["ArmoryDB"][0]["damageMax"][2] = -1; }, "/ArmoryDB/0/damageMax/2",
         "0 to 1000000"},
        {"critical multiplier past 100", [](Json& j) { j["ArmoryDB"][0]["critical"][4] = 1e6; },
         "/ArmoryDB/0/critical/4", "0 to 100"},
        {"negative price", [](Json& j) { j["ArmoryDB"][0]["bulletPrice"][1] = -5; }, "/ArmoryDB/0/bulletPrice/1",
         "0 to 100000000"},
        {"weapon price past the bound", [](Json& j) { j["ArmoryDB"][0]["price"] = 2147483647; }, "/ArmoryDB/0/price",
         "0 to 100000000"},
        {"stage gold at the int limit", [](Json& j) { j["StageDB"][0]["GetGold"] = 2147483647; }, "/StageDB/0/GetGold",
         "0 to 1000000"},
        {"negative bonus gold", [](Json& j) { j["StageDB"][1]["BonusGold"] = -1; }, "/StageDB/1/BonusGold",
         "0 to 1000000"},
        {"stage hit points past the bound", [](Json& j) { j["StageDB"][1]["HP"] = 2000000000; }, "/StageDB/1/HP",
         "1 to 100000000"},
        {"rewarded gold at the int limit", [](Json& j) { j["AdRewardGold"] = 2147483647; }, "/AdRewardGold",
         "0 to 1000000"},
        {"bonus stage chance past 100", [](Json& j) { j["BonusStageProbability"] = 101; }, "/BonusStageProbability",
         "0 to 100"},
        {"number no float holds", [](Json& j) { j["BonusStageCoolTime"] = 1e300; }, "/BonusStageCoolTime",
         "out of range"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // World, tables and manager are made anew for each case, so nothing loaded or broken by
        // one case reaches the next.
        World w;
        Json j = ValidTables();
        c.breakIt(j);
        TableContext ctx(w);
        DataManager dm;
        try {
            TypeOf<DataManager>().LoadFields(&dm, j, ctx);
            // Reached only if the load threw nothing. The exception is caught by hand, not by an
            // expectation macro, because its file, path and reason are all checked.
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file, "resources/DataManager.json");
            // The path must lead to the very entry at fault. With bullet[3] set to 7 it is
            // /components/0/fields/ArmoryDB/0/bullet/3, and the reason contains "1 to 6".
            EXPECT_EQ(e.path, "/components/0/fields" + c.path);
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
        }
    }
}

TEST(DataTables, ValidTablesLoadAsWritten) {
    World w;
    TableContext ctx(w);
    DataManager dm;
    TypeOf<DataManager>().LoadFields(&dm, ValidTables(), ctx);
    ASSERT_EQ(dm.ArmoryDB.size(), 1u);
    EXPECT_EQ(dm.ArmoryDB[0].bullet.size(), 5u);
    // Index 4 is the last level, so this also shows that the array grew past the four blanks a new
    // record starts with.
    EXPECT_EQ(dm.ArmoryDB[0].g_DamageSub[4].Get(), ctx.Made().at("Part"));
    ASSERT_EQ(dm.StageDB.size(), 2u);
    EXPECT_EQ(dm.StageDB[0].Monster[0].g_Main.Get(), ctx.Made().at("Monster1"));
    EXPECT_EQ(dm.AdRewardGold, 300);  // left at its default
    // The load must put the path back as it found it; a piece left behind would make a later error
    // name the wrong place.
    EXPECT_EQ(ctx.jsonPath, "/components/0/fields");
}

// Four is one short of what the loader accepts, so an array left out of the file is refused with
// "found 4" instead of passing as zeros.
TEST(DataTables, NewWeaponRecordHoldsFourBlankEntriesPerArray) {
    ArmoryData a;
    for (PartKey k = 0; k < 4; ++k) EXPECT_EQ(a.g_part(k)->size(), 4u);
    EXPECT_EQ(a.damageMin, std::vector<float>(4, 0.0f));
    EXPECT_EQ(a.bulletPrice, std::vector<int>(4, 0));
}

// The accessor returns the address of the record's own array, not of a copy, so a change made
// through it changes the record. Keys outside 0 to 3, negative ones included, give null, which a
// caller must rule out before using the result.
TEST(DataTables, PartArraysByKey) {
    ArmoryData a;
    const std::vector<std::pair<PartKey, std::vector<Prefab>*>> cases = {
        {0, &a.g_DamageSub}, {1, &a.g_CriticalSub}, {2, &a.g_ControlSub}, {3, &a.g_BulletSub},
        {4, nullptr},        {-1, nullptr},         {100, nullptr},
    };
    for (auto& [key, expected] : cases) EXPECT_EQ(a.g_part(key), expected) << "key " << key;
}

TEST(DataTables, AccessorKeepsOneInstanceAndPrefersTheScene) {
    log::SetEcho(false);
    World w;
    GameObject& go = w.CreateObject("Tables");
    auto& inScene = go.AddComponent<DataManager>();
    // The capture starts after the component is added, so it holds only what the two lookups log.
    LogCapture log;
    EXPECT_EQ(DataManager::I(w), &inScene);
    EXPECT_EQ(DataManager::I(w), &inScene);
    EXPECT_EQ(w.ObjectCount(), 1u);  // nothing made from the resource
    EXPECT_FALSE(log.Contains("created"));
}

// Both worlds are alive and filled before either lookup, so an instance remembered for the whole
// process would give one of them the other's tables.
TEST(DataTables, EachWorldHasItsOwnTables) {
    World a;
    auto& first = a.CreateObject("Tables").AddComponent<DataManager>();
    World b;
    auto& second = b.CreateObject("Tables").AddComponent<DataManager>();
    EXPECT_EQ(DataManager::I(a), &first);
    EXPECT_EQ(DataManager::I(b), &second);
}

// ---------------------------------------------------------------- the shipped tables

Json ShippedTables() {
    std::ifstream in(DesktopPaths().ContentDirectory() + "/resources/DataManager.json");
    std::stringstream ss;
    ss << in.rdbuf();
    // The last two arguments make a syntax error throw and let the file contain comments.
    Json root = Json::parse(ss.str(), nullptr, true, true);
    return root.at("components").at(0).at("fields");
}

class Shipped : public ::testing::Test {
protected:
    void SetUp() override {
        // The context ends with SetUp, but the prefabs it resolved stay usable because their
        // templates were made in the fixture's world.
        TableContext ctx(w);
        TypeOf<DataManager>().LoadFields(&dm, ShippedTables(), ctx);  // validation runs here
    }
    // Declared before the manager, so the world and its templates are destroyed after the tables
    // that point to them.
    World w;
    DataManager dm;
};

TEST_F(Shipped, WeaponsRiseWithEveryLevel) {
    ASSERT_GE(dm.ArmoryDB.size(), 5u);
    // The first weapon is free, and each later one must cost more than the one before it, so no
    // other weapon is.
    EXPECT_EQ(dm.ArmoryDB[0].price, 0);
    for (size_t i = 0; i < dm.ArmoryDB.size(); ++i) {
        const ArmoryData& a = dm.ArmoryDB[i];
        SCOPED_TRACE(a.Name);
        // Prefab names count guns from 1 and levels from 0: the weapon at index 0 uses Gun1_Main,
        // and its critical part at level 2 is Gun1_Critical_2.
        const std::string gun = "Gun" + std::to_string(i + 1);
        EXPECT_EQ(a.g_Main->name(), gun + "_Main");
        // The order must match the part keys: 0 damage, 1 critical, 2 control, 3 bullet. Swapping
        // two names would compare one part's prefabs with another's.
        const char* parts[] = {"Damage", "Critical", "Control", "Bullet"};
        for (PartKey k = 0; k < 4; ++k)
            for (int lv = 0; lv < 5; ++lv)
                EXPECT_EQ((*a.g_part(k))[static_cast<size_t>(lv)]->name(), gun + "_" + parts[k] + "_" + std::to_string(lv));
        // Checking the two ends is enough, since the loop below makes the multiplier rise at each
        // level: all five then lie between 1.5 and 3.
        EXPECT_GE(a.critical[0], 1.5f);
        EXPECT_LE(a.critical[4], 3.0f);
        EXPECT_GE(a.bullet[0], 2);
        // Six is also the most the loader accepts. Starting at 2 or more and rising at each of the
        // four steps, the whole numbers can only be 2, 3, 4, 5, 6.
        EXPECT_EQ(a.bullet[4], 6);
        // Starts at 1 because each level is compared with the one below it.
        for (size_t lv = 1; lv < 5; ++lv) {
            EXPECT_GT(a.damageMin[lv], a.damageMin[lv - 1]);
            EXPECT_GT(a.damageMax[lv], a.damageMax[lv - 1]);
            // Every level bought changes every part, so each gauge moves.
            EXPECT_GT(a.critical[lv], a.critical[lv - 1]);
            EXPECT_LT(a.control[lv], a.control[lv - 1]);  // steadier
            EXPECT_GT(a.bullet[lv], a.bullet[lv - 1]);
            EXPECT_GT(a.damagePrice[lv], a.damagePrice[lv - 1]);
        }
        // A loop of its own, because level 0 has to be checked too. Equal floor and ceiling are
        // allowed.
        for (size_t lv = 0; lv < 5; ++lv) EXPECT_LE(a.damageMin[lv], a.damageMax[lv]);
        if (i > 0) {
            EXPECT_GT(a.price, dm.ArmoryDB[i - 1].price);
        }
    }
}

TEST_F(Shipped, StagesCurveUpAndListKnownMonsters) {
    ASSERT_GE(dm.StageDB.size(), 30u);
    std::set<std::string> monsters;
    for (int n = 1; n <= 6; ++n) monsters.insert("Monster" + std::to_string(n));
    int bonus = 0;
    for (size_t i = 0; i < dm.StageDB.size(); ++i) {
        const StageData& s = dm.StageDB[i];
        SCOPED_TRACE("stage " + std::to_string(i + 1));
        // Stage numbers count from 1, so the entry at index 0 must say 1; a gap, a duplicate or a
        // reordered row shows up here.
        EXPECT_EQ(s.Stage, static_cast<int>(i + 1));
        if (i > 0) {
            // Hit points may stay level from one stage to the next, but the gold must grow each
            // time.
            EXPECT_GE(s.HP, dm.StageDB[i - 1].HP);
            EXPECT_GT(s.GetGold, dm.StageDB[i - 1].GetGold);
        }
        for (const MonsterData& m : s.Monster) {
            EXPECT_FALSE(m.Name.empty());
            EXPECT_TRUE(monsters.count(m.g_Main->name())) << m.g_Main->name();
        }
        bonus += s.b_BonusBullet;
    }
    // Some stages must give the bonus and some must not, so the sum has to fall strictly between
    // zero and the number of stages.
    EXPECT_GT(bonus, 0);
    EXPECT_LT(bonus, static_cast<int>(dm.StageDB.size()));
}

// Expected damage of a fair shot: 70% body, 20% weak spot, 10% miss.
float FairShot(const ArmoryData& a, size_t lv) {
    return (a.damageMin[lv] + a.damageMax[lv]) / 2 * (0.7f + 0.2f * a.critical[lv]);
}
// Counts stages from the first and stops at the first one a full clip cannot clear, so an easier
// stage further on does not count. At 7.15 a shot, three bullets do 21.45, enough for a stage of
// 20 hit points but not for one of 22. All parts are taken to be at the same level.
int StagesCleared(const DataManager& dm, const ArmoryData& a, size_t lv) {
    int n = 0;
    for (const StageData& s : dm.StageDB) {
        if (FairShot(a, lv) * static_cast<float>(a.bullet[lv]) < static_cast<float>(s.HP)) break;
        ++n;
    }
    return n;
}

TEST_F(Shipped, StartingWeaponClearsTheFirstStagesThenNeedsUpgrades) {
    const ArmoryData& first = dm.ArmoryDB[0];
    int fresh = StagesCleared(dm, first, 0);
    EXPECT_GE(fresh, 1);
    EXPECT_LE(fresh, 6);
    // One level on every part must carry the player at least one stage further, or the first
    // upgrades would buy no progress.
    EXPECT_GT(StagesCleared(dm, first, 1), fresh);
    // The last stage takes the best weapon near its top.
    const ArmoryData& best = dm.ArmoryDB.back();
    // Equal to the number of stages means the count was never cut short: fully upgraded, the last
    // weapon clears them all, while at level 0 it must still fall short.
    EXPECT_EQ(StagesCleared(dm, best, 4), static_cast<int>(dm.StageDB.size()));
    EXPECT_LT(StagesCleared(dm, best, 0), static_cast<int>(dm.StageDB.size()));
    // The starting gold fills the clip (bullet levels 1 to 3 cost next to nothing on every gun) and
    // buys the cheapest first upgrade of another part.
    const int cheapest = std::min({first.damagePrice[1], first.criticalPrice[1], first.controlPrice[1]});
    // The entry at index n is the price of going up to level n, so index 0 is left out of the sum.
    // The three clip steps and the cheapest other part must together fit in 1000 gold.
    EXPECT_LE(first.bulletPrice[1] + first.bulletPrice[2] + first.bulletPrice[3] + cheapest, 1000);
    // Holds for each gun, not just the first: the third clip step costs less than the first damage
    // step.
    for (const ArmoryData& a : dm.ArmoryDB) EXPECT_LT(a.bulletPrice[3], a.damagePrice[1]) << a.Name;
}

}  // namespace
}  // namespace hf
