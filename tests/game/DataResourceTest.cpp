// The tables as the game gets them at run time: a copy of the resource "DataManager" made on first
// use, checked by the content loader before anything reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/Content.h"
#include "backend/desktop/DesktopPaths.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"
#include "game/data/DataManager.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

// Gives each test a content folder of its own, holding one prefab and whatever DataManager
// resource the test writes, and points the world's content loader at it. The tables are then
// reached through DataManager::I, as in the game.
class Resource : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        RegisterEngineTypes();
        RegisterGameTypes();
        // The test's own name is part of the path, so two tests of this fixture do not overwrite
        // each other's files.
        dir = fs::temp_directory_path() / ("hf_data_resource_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Both subfolders must exist before Write is called, since an ofstream creates files but
        // not directories.
        fs::create_directories(dir / "prefabs");
        fs::create_directories(dir / "resources");
        // The only prefab. Weapon parts and the monster in the test tables refer to it, so their
        // references resolve and cannot be the cause of a load error.
        Write("prefabs/Part.json", R"({"name": "Part"})");
        Content(w).SetDirectory(dir.string());
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream is a temporary, so the file is flushed and closed when the statement ends and the
    // loader can read it at once. Writing the same path again replaces the old text.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // A resource with one weapon (bullets per level given) and one stage of `hp` hit points.
    void WriteTables(const std::string& bullets, int hp) {
        // Level arrays need five entries, one per upgrade level. These shared ones are valid,
        // which leaves the bullets and the hit points as the only places where a caller can break
        // the tables.
        const std::string five = R"(["Part", "Part", "Part", "Part", "Part"])";
        const std::string nums = "[1, 2, 3, 4, 5]";
        Write("resources/DataManager.json", R"({
          // comments are allowed
          "name": "DataManager",
          "components": [{"type": "DataManager", "fields": {
            "ArmoryDB": [{"Name": "W", "g_Main": "Part",
              "g_DamageSub": )" + five + R"(, "g_CriticalSub": )" + five + R"(, "g_ControlSub": )" + five +
                                              R"(, "g_BulletSub": )" + five + R"(,
              "damageMin": )" + nums + R"(, "damageMax": )" + nums + R"(, "critical": )" + nums + R"(,
              "control": )" + nums + R"(, "bullet": )" + bullets + R"(,
              "damagePrice": )" + nums + R"(, "criticalPrice": )" + nums + R"(, "controlPrice": )" + nums +
                                              R"(, "bulletPrice": )" + nums + R"(}],
            "StageDB": [{"Stage": 1, "HP": )" + std::to_string(hp) + R"(, "GetGold": 5,
                         "Monster": [{"Name": "M", "g_Main": "Part"}]}]
          }}]
        })");
    }

    fs::path dir;
    World w;
};

// The first access may add exactly one object, a live one and not a template. The second must
// return the same pointer and leave the count alone. The values 40 and 6 come from the tables
// written here, so they show that the file was really read.
TEST_F(Resource, FirstUseMakesTheTablesFromTheResourceOnce) {
    WriteTables("[3, 3, 4, 5, 6]", 40);
    LogCapture log;
    size_t before = w.ObjectCount();
    DataManager* dm = DataManager::I(w);
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(w.ObjectCount(), before + 1);
    EXPECT_EQ(dm->gameObject().name(), "DataManager");
    EXPECT_FALSE(dm->gameObject().IsTemplate());
    EXPECT_EQ(dm->StageDB.at(0).HP, 40);
    EXPECT_EQ(dm->ArmoryDB.at(0).bullet[4], 6);
    EXPECT_TRUE(log.Contains("created"));
    EXPECT_TRUE(log.Contains("instance"));
    EXPECT_EQ(DataManager::I(w), dm);
    EXPECT_EQ(w.ObjectCount(), before + 1);
}

// The error path must lead to the exact spot. A bad value is reported at its index, as with the 7
// in bullet/4, which is above the limit of 6, while a wrong length is reported at the array
// itself, as with the four bullets.
TEST_F(Resource, BrokenTablesAreAContentErrorAtTheirPath) {
    struct Case {
        const char* bullets;
        int hp;
        const char* path;
    };
    const Case cases[] = {
        {"[3, 3, 4, 5, 7]", 40, "/components/0/fields/ArmoryDB/0/bullet/4"},
        {"[3, 3, 4, 5]", 40, "/components/0/fields/ArmoryDB/0/bullet"},
        {"[3, 3, 4, 5, 6]", 0, "/components/0/fields/StageDB/0/HP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new world for each case, so that the accessor has no earlier instance to find and must
        // load again.
        World fresh;
        Content(fresh).SetDirectory(dir.string());
        // The loader was pointed at the folder before this rewrite. That is fine because the
        // resource is read on first use, which comes after it.
        WriteTables(c.bullets, c.hp);
        try {
            DataManager::I(fresh);
            // Reached only if the load did not throw, so a case that is wrongly accepted fails
            // here instead of passing unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file, "resources/DataManager.json");
            EXPECT_EQ(e.path, c.path);
        }
        // A refused load must leave nothing behind. Otherwise the next access would find the
        // broken instance in the world and hand it out.
        EXPECT_EQ(fresh.FindObjectOfType<DataManager>(), nullptr);
    }
}

// The file is well formed and makes an object, so the loader alone has nothing to object to. The
// accessor's need for the component must still end in a ContentError naming the resource, not in a
// null pointer.
TEST_F(Resource, ResourceWithoutTheComponentSaysSo) {
    Write("resources/DataManager.json", R"({"name": "DataManager"})");
    try {
        DataManager::I(w);
        ADD_FAILURE() << "accepted";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "resources/DataManager.json");
        EXPECT_NE(e.reason.find("no DataManager component"), std::string::npos) << e.reason;
    }
}

TEST(ShippedResource, LoadsThroughTheContentLoader) {
    log::SetEcho(false);
    RegisterEngineTypes();
    RegisterGameTypes();
    // The weapon and monster models are their own files; until all of them exist this cannot load.
    const fs::path prefabs = fs::path(DesktopPaths().ContentDirectory()) / "prefabs";
    // Looks at a sample only: for five guns the main model, the first damage part and the last
    // level of each of the four parts. One missing file ends the test as skipped, not failed.
    for (int n = 1; n <= 5; ++n)
        for (const char* part : {"Main", "Damage_0", "Damage_4", "Critical_4", "Control_4", "Bullet_4"})
            if (!fs::exists(prefabs / ("Gun" + std::to_string(n) + "_" + part + ".json")))
                GTEST_SKIP() << "weapon models not all authored yet";
    for (int n = 1; n <= 6; ++n)
        if (!fs::exists(prefabs / ("Monster" + std::to_string(n) + ".json"))) GTEST_SKIP() << "monsters not all authored yet";
    World w;
    // No directory is set on this world, unlike in the fixture, so the load uses the loader's
    // default content.
    DataManager* dm = DataManager::I(w);
    ASSERT_NE(dm, nullptr);
    EXPECT_GE(dm->ArmoryDB.size(), 5u);
    EXPECT_GE(dm->StageDB.size(), 30u);
}

}  // namespace
}  // namespace hf
