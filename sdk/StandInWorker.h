#pragma once
// The one worker that every stand-in service answers from: a queue, a thread and a simulated latency,
// with the answers delivered to the game through World::Post, as a real SDK calls back from a thread
// of its own.
//
// The latency is counted in one of two clocks, chosen per World (SetClock):
//   Frames     the answer is computed on the worker thread at once and handed to the game at step 2 of
//              frame request + N, waiting for the worker if it is not done by then. The frame of
//              arrival depends only on the frame of the request, so a recorded run replays exactly.
//              Headless runs, replays and recordings use it; it is the default.
//   WallClock  the worker sleeps the latency in milliseconds, then posts the answer; it arrives in
//              whichever frame follows (a live window run).
//
// Without its own thread (the default of a build without threads, the web build's), each request's
// work runs on the frame thread when its reply is due, and WallClock milliseconds are counted in
// frames of 1/60 s.
//
// Requests are made on the frame thread. The work runs on the worker thread and must touch only the
// stand-in's own state (under the stand-in's lock); the reply it returns runs on the frame thread and
// is where game callbacks are called. When the worker goes (with its stand-in, with the World),
// requests not yet delivered are dropped: their replies never run, and nothing waits for a latency.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/Threads.h"
#include "engine/core/World.h"

namespace hf {

enum class StandInClock { Frames, WallClock };

struct StandInLatency {
    int frames = 2;  // Frames clock; 0 counts as 1 (a reply never comes inside the frame that asked)
    int ms = 30;     // WallClock clock
};

class StandInWorker {
public:
    // The work done off the frame thread; returns what runs on the frame thread (may be empty).
    using Work = std::function<std::function<void()>()>;

    explicit StandInWorker(World& world, bool ownThread = kHaveThreads);
    ~StandInWorker();
    StandInWorker(const StandInWorker&) = delete;
    StandInWorker& operator=(const StandInWorker&) = delete;

    void SetLatency(StandInLatency latency) { latency_ = latency; }
    StandInLatency Latency() const { return latency_; }

    // Frame thread only.
    void Request(Work work);
    // Requests whose replies have not run yet.
    size_t Pending() const;

    // The clock of every stand-in of `world` (for requests made from now on).
    static void SetClock(World& world, StandInClock clock);
    static StandInClock Clock(World& world);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state, World& world);
    static void Deliver(const std::weak_ptr<State>& weak, World& world);

    World& world_;
    StandInLatency latency_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace hf
