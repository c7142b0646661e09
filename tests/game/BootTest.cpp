// The one boot: its steps in order with each caller's own in their places, and what stops it (a bad
// override, broken content, a step that says so), each with its status and message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "backend/headless/InputScript.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/World.h"
#include "game/data/UserData.h"
#include "game/ui/MainUI.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;

// Save reports success and writes nothing, so the gold a test puts in reaches no disk and no later
// run.
struct MemoryStore : BufferedPreferences {
    bool Save() override { return true; }
};

TEST(Boot, RunsTheCallersStepsInTheirPlacesAndWakesTheSceneLast) {
    log::SetEcho(false);
    World w(5);
    std::vector<std::string> order;
    BootOptions boot;
    boot.dpi = 222;
    boot.services = false;
    boot.settings = {"devKeys=false"};
    // The hook runs after the override is applied: "devKeys=false" is read back here, which puts
    // "settings false" first in the recorded order.
    boot.afterSettings = [&](World& world) {
        order.push_back("settings " + world.Setting("devKeys"));
        EXPECT_FALSE(world.FindObjectOfType<MainUI>(true)) << "no scene yet";
        // An optional holding nothing lets the boot go on; one holding a status ends it there.
        return std::optional<int>();
    };
    boot.store = [&](World&) {
        order.push_back("store");
        auto store = std::make_unique<MemoryStore>();
        // The gold goes in before the store is handed over, so the 4321 read from UserData at the
        // end can only have come through this store.
        store->SetInt("text_gold", 4321);
        return std::unique_ptr<Preferences>(std::move(store));
    };
    boot.afterStore = [&](World&) {
        order.push_back("after store");
        return std::optional<int>();
    };
    std::ostringstream err;
    ASSERT_EQ(Boot(w, boot, err), boot_status::kOk) << err.str();
    EXPECT_EQ(order, (std::vector<std::string>{"settings false", "store", "after store"}));
    EXPECT_FLOAT_EQ(w.input().Dpi(), 222);
    ASSERT_TRUE(w.FindObjectOfType<MainUI>(true)) << "the Main scene";
    EXPECT_EQ(UserData::I(w)->gold(), 4321) << "the scene woke on the store given";
}

// The boot a step at a time (the page runs one per frame) is the same boot: its steps in order, the
// scene built and woken only by the last.
TEST(Boot, AStepAtATimeWakesTheSceneOnlyAtTheLastStep) {
    log::SetEcho(false);
    World w(5);
    BootOptions boot;
    boot.services = false;
    std::ostringstream err;
    BootSteps steps(w, boot, err);
    std::vector<std::string> names;
    bool more = true;
    while (more) {
        // Counted afresh before each step, so a step is blamed only for the objects it makes
        // itself.
        const size_t objects = w.ObjectCount();
        more = steps.Next();
        // The name is read after Next, so it is that of the step just run. The last step returns
        // false and must still be recorded, so the loop tests the flag only on its next round: six
        // calls, six names.
        names.push_back(steps.StepName());
        // Waking is left out of both checks, so objects the scene makes while it wakes are
        // allowed.
        if (names.back() == "scene: build") EXPECT_GT(w.ObjectCount(), objects) << "the scene's objects are made";
        else if (names.back() != "scene: wake") EXPECT_EQ(w.ObjectCount(), objects) << "no object made by " << names.back();
        if (more) EXPECT_FALSE(w.FindObjectOfType<MainUI>()) << "none of the scene awake after " << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"settings", "open", "store", "scene: read", "scene: build", "scene: wake"}));
    EXPECT_EQ(steps.status(), boot_status::kOk) << err.str();
    EXPECT_TRUE(w.FindObjectOfType<MainUI>(true));
    EXPECT_FALSE(steps.Next()) << "a finished boot stays finished";

    // A step that stops the boot ends it there, with its status, even an OK one.
    BootOptions stops;
    stops.services = false;
    // Holding a value is what stops the boot, not which value it is, so even kOk leaves the scene
    // unbuilt.
    stops.afterSettings = [](World&) { return std::optional<int>(boot_status::kOk); };
    World other(6);
    BootSteps stopped(other, stops, err);
    // The hook takes effect in the second step: the first Next still returns true, the second
    // returns false with the name at "open".
    EXPECT_TRUE(stopped.Next());
    EXPECT_FALSE(stopped.Next());
    EXPECT_STREQ(stopped.StepName(), "open");
    // One more call must neither resume the boot nor reach the scene steps.
    EXPECT_FALSE(stopped.Next());
    EXPECT_FALSE(other.FindObjectOfType<MainUI>(true)) << "no scene after a step that stopped it";
}

TEST(Boot, StopsWithAStatusAndSaysWhy) {
    log::SetEcho(false);
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path broken = fs::path(::testing::TempDir()) / ("boot_broken_" + std::to_string(::getpid()));
    fs::create_directories(broken / "scenes");
    // The settings are empty but well formed, so this boot gets past them and fails on the scene.
    // Each stream is a temporary, closed at the end of its statement, so both files are complete
    // before a boot reads them.
    std::ofstream(broken / "settings.json") << "{}";
    // Well-formed JSON with a number where the object's name belongs: the refusal comes from
    // loading the scene, not from parsing the text.
    std::ofstream(broken / "scenes" / "Main.json") << "{\"objects\": [{\"name\": 3}]}";
    struct Case {
        const char* name;
        BootOptions boot;
        int status;
        const char* says;
    };
    BootOptions unknown;
    unknown.settings = {"noSuchKey=1"};
    BootOptions badScene;
    badScene.contentDir = broken.string();
    BootOptions stepStops;
    stepStops.afterSettings = [](World&) { return std::optional<int>(boot_status::kFailure); };
    Case cases[] = {
        {"an override of no declared setting", unknown, boot_status::kFailure, "noSuchKey"},
        {"a scene that does not load", badScene, boot_status::kContent, "Main.json"},
        {"a step that stops it", stepStops, boot_status::kFailure, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the table's own copy of the options, which is why the loop takes each case by
        // non-const reference.
        c.boot.services = false;
        World w(1);
        std::ostringstream err;
        EXPECT_EQ(Boot(w, c.boot, err), c.status);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    fs::remove_all(broken);
}

// What the score server replays sessions on: a headless game with the script in place before the
// scene wakes.
TEST(Boot, AHeadlessGamePlaysAScriptFromItsFirstFrame) {
    log::SetEcho(false);
    std::string error;
    std::optional<InputScript> script =
        ParseInputScript("seed 3\nframe 0 resize 1280 720 200\nframe 5 tap Btn_Option\nend 20\n", "boot", error);
    ASSERT_TRUE(script) << error;
    BootOptions boot;
    boot.services = false;
    // The boot gets a pointer to the script. The optional is declared before the game and so
    // destroyed after it, which keeps the pointer good for the whole run.
    auto game = BootHeadless(3, boot, &*script);
    ASSERT_TRUE(*game) << game->error;
    // Read before any frame is run, so the width of 1280 and the 200 dpi of the script's frame 0
    // must already have been applied by the boot.
    EXPECT_EQ(game->world.input().ScreenWidth(), 1280) << "the recorded screen, before the scene woke";
    EXPECT_FLOAT_EQ(game->world.input().Dpi(), 200);
    ASSERT_TRUE(game->runner.Run(20)) << game->runner.error();
    EXPECT_EQ(game->world.time().frameCount, 20);
}

}  // namespace
}  // namespace hf::testing
