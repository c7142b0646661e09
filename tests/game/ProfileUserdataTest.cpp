// The player's profile: the start-up load and what it writes, ownership and part levels from the
// store, the per-weapon indexer and prices, the properties that save at once, and the leaderboard
// hand-over at the end of the load.
#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ui/MainUI.h"
#include "engine/platform/Leaderboard.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {
namespace {

// A world whose tables hold `weapons` weapons; each price array entry is 1000 * part + 10 * level.
class Profile : public ::testing::Test {
protected:
    void SetUp() override { log::SetEcho(false); }

    MemoryPreferences& Store() { return static_cast<MemoryPreferences&>(*store); }

    // Fills the current world, so w must exist, and the profile is added only afterwards because
    // its load reads these rows. Part 2 at level 3, for example, costs 2030.
    void MakeTables(int weapons) {
        auto& go = w->CreateObject("Tables");
        dm = &go.AddComponent<DataManager>();
        for (int i = 0; i < weapons; ++i) {
            ArmoryData a;
            a.Name = "W" + std::to_string(i);
            std::vector<int>* prices[] = {&a.damagePrice, &a.criticalPrice, &a.controlPrice, &a.bulletPrice};
            for (int k = 0; k < 4; ++k) {
                prices[k]->clear();
                for (int lv = 0; lv < 5; ++lv) prices[k]->push_back(1000 * k + 10 * lv);
            }
            dm->ArmoryDB.push_back(a);
        }
        StageData s;
        s.HP = 10;
        dm->StageDB.push_back(s);
    }

    // A fresh start of the app on the same store.
    UserData& Start(int weapons = 3) {
        // Replaces the world of an earlier start, and with it everything that dm, ud and board
        // pointed to.
        w = std::make_unique<World>();
        // The store now belongs to the world and the fixture's pointer is null. Tests read it
        // through w->prefs(), and before another Start they call Quit or put a new store in place.
        w->SetPreferences(std::move(store));
        // Registered before the profile is added, because the load looks for the service as it
        // ends.
        if (withLeaderboard) board = &Platform(*w).Register<Leaderboard>(std::make_unique<LeaderboardStandIn>(*w));
        MakeTables(weapons);
        ud = &w->CreateObject("UserData").AddComponent<UserData>();
        return *ud;
    }
    // Hands the store back so the next Start sees what this run wrote.
    void Quit() {
        // Copied while the world still owns the original; resetting w first would destroy the
        // store along with it.
        store = std::make_unique<MemoryPreferences>(static_cast<MemoryPreferences&>(w->prefs()));
        w.reset();
    }

    std::unique_ptr<Preferences> store = std::make_unique<MemoryPreferences>();
    std::unique_ptr<World> w;
    // These pointers lead into the current world and are stale once Quit or the next Start has
    // dropped it. The board is set only by a Start with the leaderboard switched on.
    DataManager* dm = nullptr;
    UserData* ud = nullptr;
    bool withLeaderboard = true;
    LeaderboardStandIn* board = nullptr;
};

// An empty store gives the defaults, and the load writes four of them back at once.
TEST_F(Profile, FirstLaunchValuesAndTheKeysItStores) {
    UserData& u = Start();
    EXPECT_EQ(u.gold(), 1000);
    ASSERT_EQ(u.myArmoryList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& a = u.myArmoryList[static_cast<size_t>(i)];
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(a.b_buyed, i == 0) << i;
        EXPECT_EQ(a.damageLv + a.criticalLv + a.controlLv + a.bulletLv, 0);
    }
    EXPECT_EQ(u.selArm, 0);
    EXPECT_EQ(u.best_stage(), 0);
    EXPECT_EQ(u.best_score(), 0);
    EXPECT_FLOAT_EQ(u.controlSpeed(), 3.0f);
    EXPECT_EQ(u.stage, 1);
    EXPECT_EQ(u.total_score, 0);

    auto& mem = static_cast<MemoryPreferences&>(w->prefs());
    using S = MemoryPreferences::Stored;
    // The whole map is compared, types included, so an extra key or an int in place of a float
    // fails as well.
    const std::map<std::string, S> expected = {
        {"text_gold", S(1000)}, {"best_stage", S(0)}, {"best_score", S(0)}, {"controlSpeed", S(3.0f)}};
    EXPECT_EQ(mem.Values(), expected);  // ownership of weapon 0 and selArm are not written
    // Each of the four written values has a property that saves when set. The bound is a minimum,
    // so further saves during the load are allowed.
    EXPECT_GE(mem.SaveCount(), 4);
}

// A stored value of another type is the player's when it reads exactly as the key's type; one that
// does not loads as the default, is logged once with its key, and is not overwritten at start-up.
TEST_F(Profile, StoredValuesOfAnotherTypeAreReadExactlyOrLeftAlone) {
    using S = MemoryPreferences::Stored;
    // The loaded value is a double so that the whole-number keys and the float one fit the same
    // table. The flag read tells a value that was converted from one that fell back to the
    // default.
    struct Case {
        const char* key;
        S stored;
        double loaded;  // what the profile shows
        bool read;
    };
    // Exact means nothing left over: "5000" and 5000.0 load as 5000, while "5000x", 5000.5 and "12
    // " with its trailing blank fall back to the default.
    const Case cases[] = {
        {"text_gold", S(std::string("5000")), 5000, true},   {"text_gold", S(5000.0f), 5000, true},
        {"text_gold", S(std::string("5000x")), 1000, false}, {"text_gold", S(5000.5f), 1000, false},
        {"text_gold", S(std::string("")), 1000, false},      {"best_stage", S(9.0f), 9, true},
        {"best_stage", S(std::string("9")), 9, true},        {"best_stage", S(9.5f), 0, false},
        {"best_score", S(std::string("12")), 12, true},      {"best_score", S(std::string("12 ")), 0, false},
        {"controlSpeed", S(4), 4, true},                     {"controlSpeed", S(std::string("4")), 4, true},
        {"controlSpeed", S(std::string("fast")), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored.index()));
        store = std::make_unique<MemoryPreferences>();
        // The variant picks the setter, so the store holds the value under the type named in the
        // table and not under the key's usual type.
        std::visit([&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>) store->SetInt(c.key, v);
            else if constexpr (std::is_same_v<T, float>) store->SetFloat(c.key, v);
            else store->SetString(c.key, v);
        }, c.stored);
        // Opened before Start, since the lines it counts are logged during the load.
        LogCapture log;
        UserData& u = Start();
        const std::string key = c.key;
        const double loaded = key == "text_gold"    ? u.gold()
                              : key == "best_stage" ? u.best_stage()
                              : key == "best_score" ? u.best_score()
                                                    : u.controlSpeed();
        EXPECT_EQ(loaded, c.loaded);
        // Held as a reference, so the check after the purchase of new gold below sees the changed
        // store.
        const auto& values = static_cast<MemoryPreferences&>(w->prefs()).Values();
        if (c.read) {
            // The key in quotes is how a complaint names it; a value that could be converted
            // leaves no such line.
            EXPECT_EQ(log.Count("\"" + key + "\""), 0u);
        } else {
            EXPECT_EQ(values.at(key), c.stored) << "a value that was not read is never overwritten";
            EXPECT_EQ(log.Count("\"" + key + "\" holds"), 1u);
            // The player's own change is what replaces it.
            if (key == "text_gold") {
                u.gold(1200);
                EXPECT_EQ(values.at(key), S(1200));
            }
        }
        Quit();
    }
}

TEST_F(Profile, WeaponZeroIsOwnedAfterEveryStart) {
    // The load overrules this text for weapon 0 without correcting it, so the second start meets
    // the same "False" and has to overrule it again.
    store->SetString("armBuy0", "False");
    EXPECT_TRUE(Start().myArmoryList[0].b_buyed);
    EXPECT_EQ(w->prefs().GetString("armBuy0"), "False");  // in memory only
    Quit();
    EXPECT_TRUE(Start().myArmoryList[0].b_buyed);
}

TEST_F(Profile, OwnershipTextInAnyCaseAndAnythingElseIsNotOwned) {
    // Two separate outcomes: a plain "False" is a valid answer and stays quiet, while text that is
    // neither true nor false also counts as not owned but is logged.
    struct Case {
        const char* stored;
        bool owned;
        bool logged;
    };
    const Case cases[] = {
        {"True", true, false},   {"TRUE", true, false},   {"true", true, false},  {"tRuE", true, false},
        {" True ", true, false}, {"False", false, false}, {"FALSE", false, false}, {"yes", false, true},
        {"1", false, true},      {"", false, true},       {"Truee", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.stored + "\"");
        store = std::make_unique<MemoryPreferences>();
        store->SetString("armBuy1", c.stored);
        // A level for the same weapon whose ownership text varies. It has to load in every case,
        // also where the weapon ends up not owned.
        store->SetInt("arm1 2", 3);
        LogCapture log;
        UserData& u = Start();
        EXPECT_EQ(u.myArmoryList[1].b_buyed, c.owned);
        EXPECT_EQ(log.Contains("\"armBuy1\""), c.logged);
        // The load goes on past a bad value: levels, bests and the rest still arrive.
        EXPECT_EQ(u.myArmoryList[1].controlLv, 3);
        EXPECT_FLOAT_EQ(u.controlSpeed(), 3.0f);
        Quit();
    }
}

TEST_F(Profile, StoredValuesComeBack) {
    store->SetInt("text_gold", 4321);
    store->SetString("armBuy2", "True");
    // Four different levels, 1 to 4 for parts 0 to 3, so two parts swapped in the load would show.
    for (int k = 0; k < 4; ++k) store->SetInt("arm2 " + std::to_string(k), k + 1);
    store->SetInt("selArm", 2);
    store->SetInt("best_stage", 12);
    store->SetInt("best_score", 999);
    store->SetFloat("controlSpeed", 5.0f);
    UserData& u = Start();
    EXPECT_EQ(u.gold(), 4321);
    const auto& a = u.myArmoryList[2];
    EXPECT_TRUE(a.b_buyed);
    EXPECT_EQ(a.damageLv, 1);
    EXPECT_EQ(a.criticalLv, 2);
    EXPECT_EQ(a.controlLv, 3);
    EXPECT_EQ(a.bulletLv, 4);
    EXPECT_EQ(u.selArm, 2);
    EXPECT_EQ(u.best_stage(), 12);
    EXPECT_EQ(u.best_score(), 999);
    EXPECT_FLOAT_EQ(u.controlSpeed(), 5.0f);
    EXPECT_EQ(u.stage, 1);  // a run never survives a restart
}

// The tables decide how many entries the profile has and the store only fills them. Weapon 2 has
// no keys here, so it starts unowned at level 0, while weapon 1 keeps what was stored.
TEST_F(Profile, WeaponAddedAfterPlayLoadsFreshAndOthersKeepTheirs) {
    store->SetString("armBuy1", "True");
    store->SetInt("arm1 0", 2);
    UserData& u = Start(/*weapons=*/3);
    ASSERT_EQ(u.myArmoryList.size(), 3u);
    EXPECT_TRUE(u.myArmoryList[1].b_buyed);
    EXPECT_EQ(u.myArmoryList[1].damageLv, 2);
    EXPECT_FALSE(u.myArmoryList[2].b_buyed);
    EXPECT_EQ(u.myArmoryList[2].damageLv, 0);
}

TEST_F(Profile, StoredValuesOutsideTheTablesAreBroughtBackIntoRange) {
    struct Case {
        int stored, loaded;
    };
    // Part levels are clamped to 0 through 4: -1 becomes 0, 5 and 99 become 4, and 4 itself stays.
    for (Case c : {Case{-1, 0}, Case{5, 4}, Case{99, 4}, Case{4, 4}}) {
        SCOPED_TRACE(c.stored);
        store = std::make_unique<MemoryPreferences>();
        store->SetInt("arm0 1", c.stored);
        store->SetInt("selArm", 7);  // a weapon no longer in the tables
        UserData& u = Start();
        EXPECT_EQ(u.myArmoryList[0].criticalLv, c.loaded);
        // The selection is not clamped like a level: 7 falls back to weapon 0, not to the last
        // weapon, 2.
        EXPECT_EQ(u.selArm, 0);
        Quit();
    }
}

// Unlike a value of the wrong type, a number of the right type but out of range is replaced in the
// store as well as in memory.
TEST_F(Profile, StoredNumbersTheGameCannotUseLoadAsTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The accepted range is 0 to 5. The list holds values just outside it on both sides, one far
    // outside, and the three that are not finite; NaN fails every ordinary comparison, so a range
    // test has to be written to catch it.
    for (float stored : {nan, inf, -inf, -0.5f, 5.5f, 1e30f}) {
        SCOPED_TRACE(stored);
        store = std::make_unique<MemoryPreferences>();
        store->SetFloat("controlSpeed", stored);
        LogCapture log;
        UserData& u = Start();
        EXPECT_EQ(u.controlSpeed(), 3.0f);
        EXPECT_EQ(w->prefs().GetFloat("controlSpeed", -1), 3.0f);  // repaired in the store too
        EXPECT_TRUE(log.Contains("\"controlSpeed\" holds")) << ::testing::PrintToString(log.Lines());
        Quit();
    }
    // Both ends belong to the range and load unchanged.
    for (float edge : {0.0f, 5.0f}) {
        store = std::make_unique<MemoryPreferences>();
        store->SetFloat("controlSpeed", edge);
        EXPECT_EQ(Start().controlSpeed(), edge);
        Quit();
    }
    struct IntCase {
        const char* key;
        int stored, loaded;
    };
    // None of these counts can be negative. Gold goes back to the 1,000 of a new profile, the two
    // bests to 0.
    for (IntCase c : {IntCase{"text_gold", -2147483599, 1000}, IntCase{"text_gold", -1, 1000},
                      IntCase{"best_stage", -3, 0}, IntCase{"best_score", std::numeric_limits<int>::min(), 0}}) {
        SCOPED_TRACE(c.key);
        store = std::make_unique<MemoryPreferences>();
        store->SetInt(c.key, c.stored);
        Start();
        // The fallback of 12345 equals none of the expected values, so a key missing from the
        // store fails here.
        EXPECT_EQ(w->prefs().GetInt(c.key, 12345), c.loaded);
        Quit();
    }
}

// Reading an unknown key gives 0, and writing to one must leave the four real levels alone.
// Callers can therefore index with any key without checking it first.
TEST_F(Profile, IndexerByPartKey) {
    UserData::myArmory a(0);
    a.damageLv = 1;
    a.criticalLv = 2;
    a.controlLv = 3;
    a.bulletLv = 4;
    // The const reference selects the reading overload; the writes below go through the other one.
    const UserData::myArmory& ca = a;
    const int expected[] = {1, 2, 3, 4};
    for (PartKey k = 0; k < 4; ++k) EXPECT_EQ(ca[k], expected[k]);
    for (PartKey k : {4, -1, 100}) EXPECT_EQ(ca[k], 0) << k;

    // 10 to 13 lie above the highest level. The indexer passes them through, as the range is
    // enforced by the load and not here.
    for (PartKey k = 0; k < 4; ++k) a[k] = 10 + k;
    EXPECT_EQ(a.damageLv, 10);
    EXPECT_EQ(a.criticalLv, 11);
    EXPECT_EQ(a.controlLv, 12);
    EXPECT_EQ(a.bulletLv, 13);
    UserData::myArmory before = a;
    // One key past the last part and one before the first.
    a[4] = 7;
    a[-1] = 7;
    EXPECT_EQ(a.damageLv, before.damageLv);
    EXPECT_EQ(a.criticalLv, before.criticalLv);
    EXPECT_EQ(a.controlLv, before.controlLv);
    EXPECT_EQ(a.bulletLv, before.bulletLv);
    int read = a[2];
    EXPECT_EQ(read, 12);
}

// Price looks one level ahead of the one held. With control at 3 it reads entry 4, 2000 + 40 =
// 2040; with bullet at 4 the next entry would be 5, past the end, so the answer is -1, the same as
// for a part that does not exist.
TEST_F(Profile, PriceIsTheNextLevelsEntry) {
    UserData& u = Start();
    UserData::myArmory& a = u.myArmoryList[1];
    EXPECT_EQ(a.Price(0, dm->ArmoryDB[1]), 10);  // a new weapon's first upgrade costs entry 1
    a.criticalLv = 2;
    EXPECT_EQ(a.Price(1, dm->ArmoryDB[1]), 1030);  // criticalPrice entry 3
    a.controlLv = 3;
    EXPECT_EQ(a.Price(2, dm->ArmoryDB[1]), 2040);
    a.bulletLv = 4;
    EXPECT_EQ(a.Price(3, dm->ArmoryDB[1]), -1);  // at the top: nothing left to buy
    EXPECT_EQ(a.Price(4, dm->ArmoryDB[1]), -1);
    EXPECT_EQ(a.Price(-1, dm->ArmoryDB[1]), -1);
}

// Each setter has to write its key and save exactly once before it returns; the restart at the end
// shows that the values also load again.
TEST_F(Profile, PropertiesStoreAndSaveAtOnce) {
    UserData& u = Start();
    auto& mem = static_cast<MemoryPreferences&>(w->prefs());
    struct Case {
        const char* key;
        std::function<void()> set;
        MemoryPreferences::Stored stored;
    };
    const Case cases[] = {
        {"text_gold", [&] { u.gold(1500); }, 1500},
        {"best_stage", [&] { u.best_stage(7); }, 7},
        {"best_score", [&] { u.best_score(321); }, 321},
        {"controlSpeed", [&] { u.controlSpeed(4); }, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Counted anew in each round, so the saves of the start-up and of the earlier cases do not
        // matter.
        int saves = mem.SaveCount();
        c.set();
        EXPECT_EQ(mem.Values().at(c.key), c.stored);
        EXPECT_EQ(mem.SaveCount(), saves + 1);
    }
    Quit();
    // A new profile in a new world; u and mem went with the old one and must not be used from here
    // on.
    UserData& again = Start();
    EXPECT_EQ(again.gold(), 1500);
    EXPECT_EQ(again.best_stage(), 7);
    EXPECT_EQ(again.best_score(), 321);
    EXPECT_FLOAT_EQ(again.controlSpeed(), 4.0f);
}

TEST_F(Profile, AccessorFindsTheSceneProfileOrMakesOne) {
    UserData& u = Start();
    EXPECT_EQ(UserData::I(*w), &u);
    World fresh;
    // A made profile runs its load at once, so the tables have to be there before the first call.
    fresh.CreateObject("Tables").AddComponent<DataManager>().ArmoryDB.emplace_back();
    size_t before = fresh.ObjectCount();
    UserData* made = UserData::I(fresh);
    ASSERT_NE(made, nullptr);
    // Exactly one object more: the accessor adds the profile and nothing beside it.
    EXPECT_EQ(fresh.ObjectCount(), before + 1);
    EXPECT_EQ(UserData::I(fresh), made);
    EXPECT_EQ(made->gold(), 1000);
}

// The profile announces its values and the lobby shows them, whichever of the two wakes first.
TEST_F(Profile, LobbyShowsGoldAndBestStageAsTheyChange) {
    // The world is put together by hand here and not by Start, because Start fixes the moment at
    // which the profile is added.
    for (bool lobbyFirst : {true, false}) {
        SCOPED_TRACE(lobbyFirst ? "lobby wakes first" : "profile wakes first");
        store = std::make_unique<MemoryPreferences>();
        store->SetInt("text_gold", 12345);
        store->SetInt("best_stage", 1234);
        w = std::make_unique<World>();
        w->SetPreferences(std::move(store));
        MakeTables(1);
        Text& gold = w->CreateObject("Gold").AddComponent<Text>();
        Text& best = w->CreateObject("Best").AddComponent<Text>();
        // Left null when the lobby goes first; the profile is then added only after the lobby has
        // woken.
        UserData* u = lobbyFirst ? nullptr : &w->CreateObject("UserData").AddComponent<UserData>();
        // The two texts sit on objects of their own, so they outlive the lobby and can still be
        // read after it is destroyed.
        GameObject& lobbyObject = w->CreateObject("MainUI");
        lobbyObject.SetActive(false);  // woken once its texts are set, as a loaded scene does
        auto& lobby = lobbyObject.AddComponent<MainUI>();
        lobby.text_gold.Reset(&gold);
        lobby.text_Best_Stage.Reset(&best);
        lobbyObject.SetActive(true);
        if (!u) u = &w->CreateObject("UserData").AddComponent<UserData>();
        // The stored values appear with thousands separators and before any change is made, so the
        // lobby gets them in either order of waking.
        EXPECT_EQ(gold.text, "12,345");
        EXPECT_EQ(best.text, "1,234");
        u->gold(999);
        EXPECT_EQ(gold.text, "999");
        u->best_stage(1000000);
        EXPECT_EQ(best.text, "1,000,000");
        // A lobby that is gone hears nothing more, and the profile goes on without it.
        w->DestroyImmediate(&lobbyObject);
        // The text keeps the 999 from before: the change reaches the profile but no longer the
        // screen.
        u->gold(5);
        EXPECT_EQ(u->gold(), 5);
        EXPECT_EQ(gold.text, "999");
        w.reset();
    }
}

// ---------------------------------------------------------------- leaderboard

TEST_F(Profile, StartUpConfiguresAndActivatesTheLeaderboard) {
    Start();
    EXPECT_TRUE(board->Configured());
    EXPECT_FALSE(board->DebugLog());
    EXPECT_TRUE(board->Activated());
    // Activation is not a sign-in: the player is still signed out after the load.
    EXPECT_FALSE(board->IsSignedIn());
    EXPECT_EQ(board->Pending(), 0u) << "the start-up asks nothing that answers later";
}

TEST_F(Profile, StartUpWithoutALeaderboardServiceStillLoads) {
    // Has to be set before Start, which reads it once. The board pointer stays null in this test.
    withLeaderboard = false;
    LogCapture capture;
    UserData& u = Start();
    EXPECT_EQ(u.gold(), 1000);
    // The missing service is reported once, and the load still ends with the usual values.
    EXPECT_EQ(capture.Count("no leaderboard service"), 1u);
}

}  // namespace
}  // namespace hf
