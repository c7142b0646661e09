// The backend contract through every backend this build has: the real scene, the same input and
// seed, a few frames each, and the same state at the end. The window runs under a private X server
// and is skipped, saying why, where none can be started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

#include "app/Boot.h"
#include "backend/Backends.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/content/Content.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "backend/desktop/DesktopPaths.h"
#include "game/GameTypes.h"
#include "tests/backend/BackendRun.h"

#if __has_include(<SDL.h>)
#include <SDL.h>
#define HF_TEST_SDL 1
#endif
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <iterator>

namespace hf {
namespace {

// Files of this process's own in the temporary folder (other test programs, and other checkouts'
// tests on the same machine, write beside them).
std::string ScratchPrefix() {
    return ::testing::TempDir() + "/hf-contract-" + std::to_string(::getpid()) + "-";
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run started at launch: two shots at the middle of the screen, then a few quiet frames.
constexpr const char* kScript =
    "seed 42\n"
    "frame 0 resize 1280 720 160\n"
    "frame 40 press 640 360\nframe 45 move 650 370\nframe 60 release 650 370\n"
    "frame 90 press 640 360\nframe 110 release 640 360\n";
constexpr int64_t kFrames = 130;

class BackendContract : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterEngineTypes();
        RegisterGameTypes();
    }
    void TearDown() override { display_.Stop(); }

    // What keeps `name` from running here; empty when it can.
    std::string Prepare(const std::string& name) { return name == "sdl" ? display_.Start() : ""; }

    // Plays the script through the backend; the state dump at the end, without the log (backends
    // say different things about their devices).
    // `resetAt`: at that frame SDL says the GL context was reset (the renderer is rebuilt);
    // `shot`: the last frame's picture is written there.
    nlohmann::json Play(const std::string& name, int64_t resetAt = -1, const std::string& shot = "",
                        const char* text = kScript, int64_t frames = kFrames) {
        std::string error;
        std::optional<InputScript> script = ParseInputScript(text, "contract", error);
        EXPECT_TRUE(script) << error;
        if (!script) return {};
        World world(*script->seed);
        std::string notice;
        std::unique_ptr<Backend> backend = MakeBackend(name, notice);
        EXPECT_NE(backend, nullptr) << name;
        if (!backend) return {};
        HeadlessRunner steps(world);
        test::BootWithBackend(world, *backend, steps, *script, frames, [&](BackendOptions& o) { o.screenshot = shot; });

        LogCapture logged;
        int64_t calls = 0;
        while (backend->Frame()) {
            if (++calls == resetAt) {
#if HF_TEST_SDL
                SDL_Event reset{};
                reset.type = SDL_RENDER_DEVICE_RESET;
                SDL_PushEvent(&reset);
#endif
            }
        }
        EXPECT_EQ(calls, frames - 1) << name << ": the last frame says the run is over";
        EXPECT_EQ(backend->FramesRun(), frames) << name;
        framesDrawn_ = backend->FramesDrawn();
        EXPECT_FALSE(backend->Frame()) << name << ": no frame after the end";
        EXPECT_TRUE(backend->Shutdown(error)) << name << ": " << error;
        EXPECT_TRUE(backend->Shutdown(error)) << name << ": a second shutdown does nothing";
        EXPECT_EQ(world.time().frameCount, frames) << name;

        if (resetAt >= 0) EXPECT_TRUE(logged.Contains("the renderer was rebuilt"));
        nlohmann::json dump = DumpState(world);
        dump.erase("log");
        dump["frame"] = world.time().frameCount;
        dump["time"] = world.time().time;
        dump["objects"] = world.ObjectCount();
        dump["screen"] = {world.input().ScreenWidth(), world.input().ScreenHeight(), world.input().Dpi()};
        return dump;
    }

    int64_t framesDrawn_ = 0;
    test::WindowDisplay display_;
};

TEST_F(BackendContract, EveryBuiltBackendPlaysTheSceneToTheSameState) {
    std::vector<std::string> names = BuiltBackends();
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(names.front(), "headless");
    nlohmann::json reference = Play("headless");
    if (std::getenv("HF_PRINT_DUMP")) std::printf("%s\n", reference.dump(1).c_str());
    ASSERT_FALSE(reference.is_null());
    EXPECT_TRUE(reference.contains("stage")) << "the game's own fields are in the dump: " << reference.dump();
    std::vector<std::string> skipped;
    for (size_t i = 1; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        if (std::string why = Prepare(names[i]); !why.empty()) {
            skipped.push_back(names[i] + ": " + why);
            continue;
        }
        nlohmann::json dump = Play(names[i]);
        EXPECT_EQ(dump, reference) << names[i] << ":\n"
                                   << dump.dump(1) << "\nheadless:\n"
                                   << reference.dump(1);
#if HF_TEST_SDL
        if (names[i] == "sdl") {
            // A GL context reset mid-run: the renderer is rebuilt from the engine's data, the run
            // plays on to the same state and its last picture is the one of a run without it.
            const std::string dir = ScratchPrefix();
            const std::string plain = dir + "plain.png", reset = dir + "reset.png";
            Play("sdl", -1, plain);
            nlohmann::json again = Play("sdl", 60, reset);
            EXPECT_EQ(again, reference);
            EXPECT_EQ(ReadBytes(plain), ReadBytes(reset)) << "the pictures after a reset and without one differ";
            EXPECT_FALSE(ReadBytes(plain).empty());
            std::remove(plain.c_str());
            std::remove(reset.c_str());
        }
#endif
        TearDown();
    }
    if (!skipped.empty()) {
        std::string why;
        for (const std::string& s : skipped) why += s + "; ";
        GTEST_SKIP() << "headless ran; skipped " << why;
    }
}

#if HF_TEST_SDL
// Draw only what changed: the lobby standing still draws its first frames and then presents
// nothing; the last frame's screenshot (of a frame that drew nothing) is the picture on the screen,
// the same as after a frame more or less.
TEST_F(BackendContract, AStillWindowDrawsNothingAndItsScreenshotIsStillThePicture) {
    if (std::string why = Prepare("sdl"); !why.empty()) GTEST_SKIP() << why;
    const char* still = "seed 42\nframe 0 resize 1280 720 160\n";
    const std::string dir = ScratchPrefix();
    const std::string a = dir + "still-a.png", b = dir + "still-b.png";
    Play("sdl", -1, a, still, 150);
    const int64_t drawn = framesDrawn_;
    Play("sdl", -1, b, still, 151);
    std::printf("a still lobby drew %lld of 150 frames\n", static_cast<long long>(drawn));
    EXPECT_LT(drawn, 100) << "of 150 frames of a still lobby";
    EXPECT_GT(drawn, 0);
    EXPECT_FALSE(ReadBytes(a).empty());
    EXPECT_EQ(ReadBytes(a), ReadBytes(b));
    std::remove(a.c_str());
    std::remove(b.c_str());
}
#endif

}  // namespace
}  // namespace hf
