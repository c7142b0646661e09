// The attribution start with the stand-in SDK, whose calls land in their own table of the
// preference database: the plug-in at creation, the set-up three seconds after the start, and one
// log line then one call for each pause and resume, also before the set-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/headless/HeadlessRunner.h"
#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Attribution.h"
#include "engine/platform/Services.h"
#include "engine/store/AttributionTable.h"
#include "engine/store/SqlitePreferences.h"
#include "game/GameTypes.h"
#include "game/platform/AttributionInit.h"
#include "sdk/AttributionStandIn.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;
using Row = AttributionTable::Row;

class AttributionStart : public ::testing::Test {
public:
    void SetUp() override {
        log::SetEcho(false);
        RegisterEngineTypes();
        RegisterGameTypes();
        // The process id keeps two test processes apart. Removing the folder first drops rows left
        // by an earlier run that had the same id, which would otherwise come before the expected
        // ones.
        dir = fs::temp_directory_path() / ("hf_attribution_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        // The service and its table must be in place before the component is created, because the
        // first step already expects an initPlugin row. Register takes ownership, so sdk is only a
        // borrowed pointer for reading the rows back.
        sdk = &Platform(w).Register<Attribution>(std::make_unique<AttributionStandIn>());
        sdk->UseTable(AttributionTable::Open(dir.string()));
        w.CreateObject("AttributionInit").AddComponent<AttributionInit>();
    }
    void TearDown() override { fs::remove_all(dir); }
    // Counts 60 steps to the second. Adding one half rounds to the nearest frame instead of
    // cutting off, so 0.2 seconds gives 12 steps and 1.9 seconds gives 114.
    void Seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) runner.Step();
    }
    std::vector<Row> Rows() const { return sdk->Table().All(); }
    // The set-up calls in the order they must be made, each as the call's name and its argument. A
    // change of order in the component fails the comparison, not only a missing call.
    static std::vector<Row> SetUpRows() {
        return {{"setLogLevel", "5"}, {"enableDeferredDeeplink", ""}, {"setCallbackHandler", "AOS-SampleObject"},
                {"setEventUploadCountInterval", "30"}, {"setEventUploadTimeInterval", "60"},
                {"customEvent", "start android"}};
    }

    fs::path dir;
    World w{3};
    // Built from w, so it has to be declared after it. It is then also destroyed before the world.
    HeadlessRunner runner{w};
    AttributionStandIn* sdk = nullptr;
};

// The frames add up around the 180 of three seconds: 1 + 60 + 114 = 175 must leave the set-up
// undone, and 12 more make 187, by which time it must be done. The pause in between must not stop
// or delay it.
TEST_F(AttributionStart, APauseBeforeTheSetUpEndsTheSessionAtOnceAndTheSetUpFollowsOnTime) {
    runner.Step();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"initPlugin", ""}}));
    Seconds(1);
    w.SetApplicationPaused(true);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"initPlugin", ""}, {"endSession", ""}}));
    Seconds(1.9f);
    EXPECT_EQ(Rows().size(), 2u) << "the three seconds are not over";
    // Capture begins only here, so the message must come within the last 12 frames.
    LogCapture logs;
    Seconds(0.2f);
    std::vector<Row> expected{{"initPlugin", ""}, {"endSession", ""}};
    for (const Row& r : SetUpRows()) expected.push_back(r);
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(logs.Contains("the attribution SDK is set up"));

    // Stored in the preference database, beside the preferences.
    EXPECT_TRUE(fs::exists(dir / SqlitePreferences::kFileName));
    // A separate Open on the same folder shows that the rows reached the database file and are not
    // merely held by the SDK.
    EXPECT_EQ(AttributionTable::Open(dir.string())->All(), expected);
}

// Logs and rows are checked apart: the log proves that the message comes before its call, the rows
// that each change makes exactly one call. No set-up row may appear, since only one frame has run.
TEST_F(AttributionStart, EachPauseAndResumeIsOneLogLineThenOneCall) {
    runner.Step();
    LogCapture logs;
    const bool sequence[] = {true, false, true, false};
    for (bool paused : sequence) w.SetApplicationPaused(paused);
    const std::vector<std::string> lines = logs.Lines();
    const std::vector<std::string> want = {"go to Background", "Attribution: endSession",
                                           "go to Foreground", "Attribution: startSession",
                                           "go to Background", "Attribution: endSession",
                                           "go to Foreground", "Attribution: startSession"};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"initPlugin", ""}, {"endSession", ""}, {"startSession", ""},
                                        {"endSession", ""}, {"startSession", ""}}));
}

// InitPlugin is called while there is no table yet, and its row must still come first, so UseTable
// has to carry earlier calls over. The subfolder keeps these rows away from the fixture's own SDK.
TEST_F(AttributionStart, CallsMadeBeforeTheDatabaseIsKnownAreKeptInIt) {
    AttributionStandIn early;
    early.InitPlugin();
    early.UseTable(AttributionTable::Open((dir / "early").string()));
    early.StartSession();
    EXPECT_EQ(AttributionTable::Open((dir / "early").string())->All(),
              (std::vector<Row>{{"initPlugin", ""}, {"startSession", ""}}));
}

}  // namespace
}  // namespace hf::testing
