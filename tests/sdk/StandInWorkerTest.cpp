// The stand-ins' one worker: answers computed off the frame thread and handed to the game exactly N
// frames after the request (also in a replay of a recorded run), and a clean stop with work pending.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Leaderboard.h"
#include "sdk/LeaderboardStandIn.h"
#include "sdk/StandInWorker.h"
#include "sdk/StandIns.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
// A request carries a piece of work that returns a reply; the worker runs the work and the World's
// frames run the reply once it is due. The tests record frame numbers and thread ids on both
// sides, for the frame clock and the wall clock, with and without a thread of its own. Others
// destroy the worker or the World while requests are pending. The last test plays the same World
// twice, first from scheduled keys and then from the recorded file, and compares the frames.
constexpr float kDt = 1.f / 60;

TEST(StandInWorker, AReplyArrivesExactlyTheLatencyInFramesAfterItsRequest) {
    struct Case {
        int latency;
        int64_t after;  // frames from the request to the reply
    };
    // A latency of 0 still takes one frame, the same as 1, since a reply is never run in the frame
    // that asked for it.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("latency " + std::to_string(c.latency));
        World w;
        StandInWorker worker(w);
        worker.SetLatency({c.latency, 0});
        // Two frames go by first, so that the due frame is counted from the request and not from
        // the start: with latency 5, asked in frame 2, the reply comes in frame 7.
        w.Step(kDt);
        w.Step(kDt);
        const int64_t asked = w.time().frameCount;
        const auto frameThread = std::this_thread::get_id();
        std::thread::id workThread, replyThread;
        int64_t arrived = -1;
        // The outer function is the work and runs on the worker's thread. The function it returns
        // is the reply and runs on the frame thread, where reading the World's frame count is in
        // order.
        worker.Request([&]() -> std::function<void()> {
            workThread = std::this_thread::get_id();
            return [&] {
                replyThread = std::this_thread::get_id();
                arrived = w.time().frameCount;
            };
        });
        EXPECT_EQ(worker.Pending(), 1u);
        // Eight frames outlast the longest latency of 5, and the recorded frame number shows a
        // reply that came early or late.
        for (int i = 0; i < 8; ++i) w.Step(kDt);
        EXPECT_EQ(arrived, asked + c.after);
        EXPECT_EQ(worker.Pending(), 0u);
        EXPECT_NE(workThread, frameThread) << "answered from a worker thread, as a real service does";
        EXPECT_EQ(replyThread, frameThread);
    }
}

// The web build's worker has no thread: the work runs on the frame thread in the frame its reply is
// due, and a wall-clock latency is counted in frames of 1/60 s.
TEST(StandInWorker, WithoutAThreadTheWorkIsDoneOnTheFrameThreadWhenItIsDue) {
    struct Case {
        StandInClock clock;
        StandInLatency latency;
        int64_t after;
    };
    // The frame clock reads the first number and the wall clock the second, which is why the 9 has
    // no effect: 50 ms * 60 / 1000 = 3 frames, 1000 ms gives 60, and 0 ms still takes one.
    const Case cases[] = {{StandInClock::Frames, {0, 0}, 1},    {StandInClock::Frames, {3, 0}, 3},
                          {StandInClock::WallClock, {9, 0}, 1}, {StandInClock::WallClock, {9, 50}, 3},
                          {StandInClock::WallClock, {9, 1000}, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE("latency " + std::to_string(c.latency.frames) + " frames, " + std::to_string(c.latency.ms) + " ms");
        World w;
        StandInWorker::SetClock(w, c.clock);
        StandInWorker worker(w, /*ownThread=*/false);
        worker.SetLatency(c.latency);
        w.Step(kDt);
        const int64_t asked = w.time().frameCount;
        const auto frameThread = std::this_thread::get_id();
        std::thread::id workThread;
        int64_t worked = -1, arrived = -1;
        worker.Request([&]() -> std::function<void()> {
            workThread = std::this_thread::get_id();
            worked = w.time().frameCount;
            return [&] { arrived = w.time().frameCount; };
        });
        EXPECT_EQ(worked, -1) << "nothing is done inside the request";
        // 70 frames leave room for the longest case, 60 frames.
        for (int i = 0; i < 70; ++i) w.Step(kDt);
        EXPECT_EQ(arrived, asked + c.after);
        // The work waits for the due frame too, and its reply follows within that same frame.
        EXPECT_EQ(worked, arrived);
        EXPECT_EQ(workThread, frameThread);
        EXPECT_EQ(worker.Pending(), 0u);
    }
}

TEST(StandInWorker, RepliesComeInTheOrderTheyAreDueAndAReplyMayAskAgain) {
    World w;
    StandInWorker worker(w);
    std::vector<std::pair<char, int64_t>> got;
    // The latency is set anew for each request while earlier ones are pending, so a request must
    // keep the latency it was made with.
    auto ask = [&](char name, int latency) {
        worker.SetLatency({latency, 0});
        // The name is captured by value because ask has returned by the time the work runs.
        worker.Request([&got, &w, name]() -> std::function<void()> {
            return [&got, &w, name] { got.push_back({name, w.time().frameCount}); };
        });
    };
    ask('a', 3);
    ask('b', 1);
    ask('c', 3);
    w.Step(kDt);  // frame 1
    ASSERT_EQ(got.size(), 1u);
    worker.SetLatency({2, 0});
    // Asked in frame 1 with latency 2, this falls due in frame 3 together with a and c, and comes
    // after them because it was asked later.
    worker.Request([&]() -> std::function<void()> {
        return [&] {
            got.push_back({'d', w.time().frameCount});
            ask('e', 1);  // asked inside a reply: due in a later frame
        };
    });
    for (int i = 0; i < 5; ++i) w.Step(kDt);
    // b overtakes a by being due earlier, while a and c are due together and keep the order they
    // were asked in. e is asked in frame 3 with latency 1 and so comes in frame 4.
    const std::vector<std::pair<char, int64_t>> expected = {{'b', 1}, {'a', 3}, {'c', 3}, {'d', 3}, {'e', 4}};
    EXPECT_EQ(got, expected);
}

TEST(StandInWorker, GoingWithRequestsPendingRunsNoReplyAndDoesNotWait) {
    struct Case {
        const char* name;
        StandInClock clock;
        int ms;
    };
    const Case cases[] = {{"frames", StandInClock::Frames, 0}, {"wall clock", StandInClock::WallClock, 60'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the World and the worker, so it outlives whatever still holds a
        // reference to it.
        std::atomic<int> replies{0};
        auto w = std::make_unique<World>();
        StandInWorker::SetClock(*w, c.clock);
        auto worker = std::make_unique<StandInWorker>(*w);
        worker->SetLatency({3, c.ms});
        for (int i = 0; i < 4; ++i)
            worker->Request([&replies]() -> std::function<void()> { return [&replies] { ++replies; }; });
        // One frame is short of the 3-frame latency, and hardly any of the 60 seconds has passed,
        // so the four requests are still pending.
        w->Step(kDt);
        const auto start = std::chrono::steady_clock::now();
        worker.reset();  // its stand-in went: pending replies are dropped
        // 30 seconds is half the wall-clock latency: generous for a slow machine, yet exceeded if
        // the destructor sat the wait out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "waited out the latency";
        for (int i = 0; i < 5; ++i) w->Step(kDt);  // a Deliver already posted finds nothing
        EXPECT_EQ(replies, 0);
    }
}

TEST(StandInWorker, AWorldGoneWithAnAnswerPostedAndNotYetRunIsSafe) {
    std::atomic<int> replies{0};
    auto w = std::make_unique<World>();
    StandInWorker::SetClock(*w, StandInClock::WallClock);
    auto& lb = Platform(*w).Register<Leaderboard>(std::make_unique<LeaderboardStandIn>(*w));
    lb.SetSimulation({{1, 1}, true, true});
    lb.Activate();
    lb.SignIn([&](bool) { ++replies; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // posted by now, most likely; no frame ran
    // No frame has run since SignIn, so the expected count is 0 whether the answer was already
    // posted or still being worked on.
    w.reset();
    EXPECT_EQ(replies, 0);
}

TEST(StandInWorker, WallClockRepliesStillRunOnTheFrameThread) {
    World w;
    StandInWorker::SetClock(w, StandInClock::WallClock);
    StandInWorker worker(w);
    worker.SetLatency({0, 1});
    std::thread::id replyThread;
    worker.Request([&]() -> std::function<void()> { return [&] { replyThread = std::this_thread::get_id(); }; });
    // Real time has to pass for this clock, hence the sleep before each frame. The bound of 2000
    // turns makes a lost reply fail the test rather than hang it.
    for (int i = 0; i < 2000 && worker.Pending() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        w.Step(kDt);
    }
    EXPECT_EQ(worker.Pending(), 0u);
    EXPECT_EQ(replyThread, std::this_thread::get_id());
}

// ---------------------------------------------------------------- a recorded run and its replay

// Signs in when L goes down; notes the frames of each request and of each answer.
class AsksOnL : public Component {
public:
    void Update() override {
        if (!world().input().KeyDown(Key::L)) return;
        asked.push_back(world().time().frameCount);
        // The reply uses this component, which stays alive because its World outlasts the run in
        // Play.
        Platform(world()).Get<Leaderboard>().SignIn([this](bool) { arrived.push_back(world().time().frameCount); });
    }
    std::vector<int64_t> asked, arrived;
};

struct Frames {
    std::vector<int64_t> asked, arrived;
};

// Both runs share the seed, the latency of 3 frames and the probe, and differ only in what the
// input function sets up.
Frames Play(const std::function<void(HeadlessRunner&, World&)>& input, int64_t frames) {
    World w(7);
    RegisterStandIns(w);
    static_cast<LeaderboardStandIn&>(Platform(w).Get<Leaderboard>()).SetSimulation({{3, 0}, true, true});
    Platform(w).Get<Leaderboard>().Activate();
    AsksOnL& probe = w.CreateObject("Probe").AddComponent<AsksOnL>();
    HeadlessRunner runner(w);
    // Called before the first frame, so that scheduled keys and an attached recorder cover the
    // whole run.
    input(runner, w);
    runner.Run(frames);
    // The lists are copied out here because the probe is destroyed with the World.
    return {probe.asked, probe.arrived};
}

TEST(StandInWorker, ACallbackArrivesInTheSameFrameInTheReplayOfARecordedRun) {
    log::SetEcho(false);
    const fs::path file = fs::temp_directory_path() / ("hf_standin_replay_" + std::to_string(::getpid()) + ".txt");
    InputRecorder recorder;
    const int64_t frames = 20;
    auto key = [](InputEvent::Type t) {
        InputEvent e;
        e.type = t;
        e.key = Key::L;
        return e;
    };
    Frames recorded = Play(
        [&](HeadlessRunner& runner, World& w) {
            // Each press is released within its own frame and still counts as a KeyDown. Frames 5
            // and 6 are neighbours, so the third request is made while the second is pending.
            for (int64_t f : {2, 5, 6}) {
                runner.Schedule(f, key(InputEvent::Type::KeyDown));
                runner.Schedule(f, key(InputEvent::Type::KeyUp));
            }
            std::string error;
            ASSERT_TRUE(recorder.Open(file.string(), 7, w, error)) << error;
            recorder.Attach(w);
        },
        frames);
    // The file is finished before it is read back, since the replay takes its length from the
    // script's endFrame.
    ASSERT_TRUE(recorder.Finish(frames));
    EXPECT_EQ(recorded.asked, (std::vector<int64_t>{2, 5, 6}));
    // Each answer comes 3 frames after its request: 2 + 3, 5 + 3 and 6 + 3.
    EXPECT_EQ(recorded.arrived, (std::vector<int64_t>{5, 8, 9}));

    std::string error;
    std::optional<InputScript> script = ReadInputScript(file.string(), error);
    ASSERT_TRUE(script) << error;
    Frames replayed = Play([&](HeadlessRunner& runner, World&) { runner.Load(*script); }, *script->endFrame);
    EXPECT_EQ(replayed.asked, recorded.asked);
    EXPECT_EQ(replayed.arrived, recorded.arrived);
    fs::remove(file);
}

}  // namespace
}  // namespace hf
