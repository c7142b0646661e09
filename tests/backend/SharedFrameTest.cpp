// What every backend gets from the shared frame, seen through a stand-in platform that hands over
// scripted events: hot keys, the overlay, input in a replay, the end of the run (its frames, the
// window closed, SIGTERM) and the screenshot.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "backend/Backend.h"
#include "backend/headless/HeadlessRunner.h"
#include "engine/core/World.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

// Plays the platform side of a run from a script and counts the calls the shared frame makes into
// it. A test fills events, closeAt or signalAt before Play; PollInput turns them into input, a
// closed window or a signal. The counters start at zero and are not reset, so a second run needs a
// new object.
class StandInPlatform : public Backend {
public:
    const char* Name() const override { return "stand-in"; }
    bool Draws() const override { return true; }
    bool Interactive() const override { return true; }

    std::map<int64_t, std::vector<InputEvent>> events;  // by the frame they arrive in
    // Frames count from 1, so the default 0 matches no frame and leaves the event out; signalAt
    // works the same way.
    int64_t closeAt = 0;                                // the player closes the window in this frame
    int64_t signalAt = 0;                               // SIGTERM comes in while this frame polls
    int fullscreenToggles = 0, presents = 0, closes = 0;
    std::vector<bool> overlayShown;  // per frame

protected:
    bool OpenPlatform(const BackendOptions&, std::string&) override { return true; }
    void AttachPlatform(World&) override {}
    bool PollInput(std::vector<InputEvent>& out) override {
        // FramesRun() counts finished frames, so the one being polled is one more: the first poll,
        // with 0 run, sees frame 1.
        int64_t frame = FramesRun() + 1;
        if (frame == closeAt) return false;
        // raise returns after the handler has run, so the signal has arrived before this poll
        // ends. By default SIGTERM ends the process, so a handler must be installed by now.
        if (frame == signalAt) std::raise(SIGTERM);
        auto it = events.find(frame);
        if (it != events.end()) out = it->second;
        return true;
    }
    void Present() override { ++presents; }
    void ClosePlatform() override { ++closes; }
    void ToggleFullscreen() override { ++fullscreenToggles; }
    // An empty list means a hidden overlay. The tests expect one entry a frame, so the frame must
    // make this call while the overlay is off too.
    void SetOverlay(std::vector<std::string> lines) override { overlayShown.push_back(!lines.empty()); }
};

InputEvent KeyDown(Key k) {
    InputEvent e{InputEvent::Type::KeyDown};
    e.key = k;
    return e;
}

InputEvent KeyUp(Key k) {
    InputEvent e{InputEvent::Type::KeyUp};
    e.key = k;
    return e;
}

InputEvent Resize(int w, int h) {
    InputEvent e{InputEvent::Type::Resize};
    e.width = w;
    e.height = h;
    e.dpi = 160;
    return e;
}

// Notes the keys and presses the game sees, by frame.
class Seen : public Component {
public:
    void Update() override {
        const Input& in = world().input();
        std::string f = std::to_string(world().time().frameCount);
        // The keys are tested in this fixed order, so two keys pressed in one frame are logged as
        // F3, F11 whatever the order of their events.
        if (in.KeyDown(Key::F3)) log.push_back(f + " F3");
        if (in.KeyDown(Key::F11)) log.push_back(f + " F11");
        if (in.PointerDown()) log.push_back(f + " press");
    }
    std::vector<std::string> log;
};

struct Played {
    std::vector<std::string> seen;
    int64_t frames = 0;
    bool ok = false;
    std::string error;
};

// Drives a whole run: Open, Attach, Frame until it returns false, then Shutdown, which hands out
// the error of an unwritten screenshot. However the run ended, the platform must have been closed
// exactly once.
Played Play(StandInPlatform& platform, BackendOptions options) {
    World world;
    Seen& seen = world.CreateObject("Seen").AddComponent<Seen>();
    HeadlessRunner steps(world);
    std::string error;
    EXPECT_TRUE(platform.Open(options, error)) << error;
    platform.Attach(world, steps);
    while (platform.Frame()) {
    }
    Played p;
    p.frames = world.time().frameCount;
    p.ok = platform.Shutdown(p.error);
    // Copied, since the component and its log die with the World when this function returns.
    p.seen = seen.log;
    EXPECT_EQ(platform.closes, 1);
    return p;
}

TEST(SharedFrame, HotKeysActAndStillReachTheGame) {
    StandInPlatform platform;
    platform.events[2] = {KeyDown(Key::F3)};
    platform.events[3] = {KeyUp(Key::F3)};
    platform.events[4] = {KeyDown(Key::F11), KeyDown(Key::F3)};
    BackendOptions o;
    o.frames = 5;
    Played p = Play(platform, o);
    EXPECT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.frames, 5);
    EXPECT_EQ(platform.presents, 5);
    EXPECT_EQ(platform.fullscreenToggles, 1);
    // F3 pressed in frame 2 shows the overlay, its release in frame 3 changes nothing, and the
    // press in frame 4 hides it again in time for that frame's own entry.
    EXPECT_EQ(platform.overlayShown, (std::vector<bool>{false, true, true, false, false}));
    EXPECT_EQ(p.seen, (std::vector<std::string>{"2 F3", "4 F3", "4 F11"}));
}

TEST(SharedFrame, AReplayKeepsThePlayersInputOutButNotTheWindowsSize) {
    StandInPlatform platform;
    InputEvent press{InputEvent::Type::PointerDown};
    platform.events[2] = {Resize(800, 600), press, KeyDown(Key::F3)};
    BackendOptions o;
    o.frames = 3;
    o.playerInput = false;
    o.overlay = true;
    Played p = Play(platform, o);
    // The message is evaluated on failure alone, when seen has an element, so front() is not
    // called on an empty vector.
    EXPECT_TRUE(p.seen.empty()) << p.seen.front();
    EXPECT_EQ(platform.overlayShown, (std::vector<bool>{true, false, false})) << "hot keys still work";
}

TEST(SharedFrame, TheRunEndsWhenThePlayerClosesOrASignalComes) {
    // The process id keeps test programs that run at the same time from sharing the file.
    fs::path shot = fs::temp_directory_path() / ("hf_shared_frame_" + std::to_string(::getpid()) + ".png");
    struct Case {
        const char* what;
        int64_t closeAt, signalAt;
        bool screenshot;
        bool ok;
        int64_t frames;
        const char* error;
    };
    // Closing in frame 3 stops that frame before it runs, which leaves 2; a signal during the poll
    // of frame 2 lets the frame finish, which also gives 2. The two signal rows run back to back
    // in one process, so the second also checks that the first signal does not linger.
    const Case cases[] = {
        {"runs its frames", 0, 0, false, true, 4, ""},
        {"runs its frames and writes the last one", 0, 0, true, true, 4, ""},
        {"closed early", 3, 0, false, true, 2, ""},
        {"closed early with a screenshot to write", 3, 0, true, false, 2,
         ": no screenshot was written (the window was closed before the last frame)"},
        {"a signal ends the run after its frame", 0, 2, false, true, 2, ""},
        {"a signal with a screenshot to write", 0, 2, true, false, 2,
         ": no screenshot was written (the window was closed before the last frame)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A picture left by the preceding row would spoil the exists check below.
        fs::remove(shot);
        StandInPlatform platform;
        platform.closeAt = c.closeAt;
        platform.signalAt = c.signalAt;
        BackendOptions o;
        o.frames = 4;
        if (c.screenshot) o.screenshot = shot.string();
        Played p = Play(platform, o);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.frames, c.frames);
        EXPECT_EQ(p.error, *c.error ? shot.string() + c.error : "");
        EXPECT_EQ(fs::exists(shot), c.screenshot && c.ok);
    }
    fs::remove(shot);
}

}  // namespace
}  // namespace hf
