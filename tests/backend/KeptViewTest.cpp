// The renderer's kept 3D view, in the real window under a private X server (skipped, saying why,
// where none can be started): a view that rests is drawn as always until it has rested for its
// frames, copied on that frame and drawn from the copy after it; a view that changes is drawn again.
// The pictures are those of the view drawn every frame, and never black.
#include <gtest/gtest.h>

#if HF_HAVE_SDL

#include <algorithm>
#include <map>
#include <optional>

#include "backend/sdl/SdlBackend.h"
#include "engine/content/Content.h"
#include "engine/core/World.h"
#include "engine/render/Image.h"
#include "engine/render/ScreenCapture.h"
#include "game/GameTypes.h"
#include "tests/backend/BackendRun.h"

namespace hf {
namespace {

// The window, with the draw count of its last frame in reach.
class Window : public SdlBackend {
public:
    using SdlBackend::DrawCalls;
};

// Captures every frame at its end, which draws it (a frame that would show nothing new draws nothing
// otherwise, and the kept view counts drawn frames), and keeps the pictures of the frames asked for.
class Shots : public Component {
public:
    std::vector<int64_t> at;
    std::map<int64_t, RgbaImage> taken;
    void Start() override { StartRoutine(Take()); }
    Routine Take() {
        while (true) {
            co_await EndOfFrame();
            const int64_t f = world().time().frameCount;
            RgbaImage shot = CaptureScreen(world());
            if (std::find(at.begin(), at.end(), f) != at.end()) taken[f] = std::move(shot);
        }
    }
};

// Pixels whose colour is within a few steps of black.
size_t BlackPixels(const RgbaImage& p) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < p.pixels.size(); i += 4) n += p.pixels[i] < 8 && p.pixels[i + 1] < 8 && p.pixels[i + 2] < 8;
    return n;
}

// The lobby rests from its first frame; the armory's weapon turns; back in the lobby it rests again.
constexpr const char* kScript =
    "seed 1\n"
    "frame 0 resize 1280 720 160\n"
    "frame 40 tap Btn_Armory\n"
    "frame 70 tap Btn_Close\n";
constexpr int64_t kFrames = 110;
// The renderer keeps a view that has been the same for 10 frames: the lobby's first frame has its
// key, frames 2 to 11 repeat it, 11 copies it and 12 is the first drawn from the copy.
constexpr int64_t kFirstKept = 12;

TEST(KeptView, IsCopiedAfterItsRestRedrawnWhenTheViewChangesAndShowsTheDrawnPicture) {
    RegisterEngineTypes();
    RegisterGameTypes();
    test::WindowDisplay display;
    if (std::string why = display.Start(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    std::optional<InputScript> script = ParseInputScript(kScript, "kept view", error);
    ASSERT_TRUE(script) << error;
    World world(*script->seed);
    auto owned = std::make_unique<Window>();
    Window& window = *owned;
    HeadlessRunner steps(world);
    // The view is kept only without the renderer's own multisampling.
    test::BootWithBackend(world, window, steps, *script, kFrames, [](BackendOptions& o) { o.samples = 0; });
    ASSERT_FALSE(::testing::Test::HasFailure());
    Shots& shots = world.CreateObject("Shots").AddComponent<Shots>();
    shots.at = {kFirstKept - 1, kFirstKept, 30, 60, 65, kFrames - 1};
    std::map<int64_t, int> calls;
    while (window.Frame()) calls[world.time().frameCount] = window.DrawCalls();
    EXPECT_TRUE(window.Shutdown(error)) << error;
    owned.reset();  // the window lets go of the display before the display goes
    display.Stop();

    std::string timeline;
    for (auto [f, n] : calls) timeline += std::to_string(f) + ":" + std::to_string(n) + " ";
    // Drawn whole until the copy's frame, from the copy (one draw for the view) after it.
    for (int64_t f = 1; f < kFirstKept; ++f) EXPECT_EQ(calls[f], calls[1]) << "frame " << f << "\n" << timeline;
    EXPECT_LT(calls[kFirstKept], calls[kFirstKept - 1]) << "the kept view is drawn from frame " << kFirstKept << "\n" << timeline;
    for (int64_t f = kFirstKept; f < 40; ++f) EXPECT_EQ(calls[f], calls[kFirstKept]) << "frame " << f << "\n" << timeline;

    for (int64_t f : shots.at) {
        ASSERT_TRUE(shots.taken.count(f)) << "no picture of frame " << f;
        EXPECT_LT(BlackPixels(shots.taken[f]), shots.taken[f].pixels.size() / 4 / 20) << "black in the picture of frame " << f;
    }
    const RgbaImage& drawn = shots.taken[kFirstKept - 1];
    EXPECT_TRUE(shots.taken[kFirstKept].pixels == drawn.pixels) << "the first frame from the copy shows another picture";
    EXPECT_TRUE(shots.taken[30].pixels == drawn.pixels) << "a later frame from the copy shows another picture";
    // The armory's turning weapon changes the view every frame: each frame is drawn.
    EXPECT_FALSE(shots.taken[60].pixels == shots.taken[65].pixels) << "the armory's turning weapon stands still";
    for (int64_t f = 45; f < 70; ++f) EXPECT_GT(calls[f], calls[kFirstKept]) << "frame " << f << "\n" << timeline;
    // Back in the lobby, it rests and is kept again, the same picture as before.
    EXPECT_EQ(calls[kFrames - 1], calls[kFirstKept]) << timeline;
    EXPECT_TRUE(shots.taken[kFrames - 1].pixels == drawn.pixels) << "the lobby kept again shows another picture";
}

}  // namespace
}  // namespace hf

#endif  // HF_HAVE_SDL
