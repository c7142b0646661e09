#include "sdk/StandInWorker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace hf {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Which clock the stand-ins of one World count their latency in.
struct StandInClockOfWorld : System {
    StandInClock clock = StandInClock::Frames;
};

}  // namespace

struct StandInWorker::State {
    struct Job {
        Work work;
        std::function<void()> reply;
        bool wall = false;
        int64_t dueFrame = 0;
        SteadyClock::time_point dueTime;
        bool answered = false;
    };

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<Job>> todo;    // for the worker thread, in request order
    std::deque<std::shared_ptr<Job>> frames;  // Frames-clock jobs not yet delivered, in request order
    size_t wallPending = 0;                   // WallClock jobs whose replies have not run
    bool delivering = false;                  // a Deliver is posted for the next frame
    bool stopping = false;
    bool ownThread = true;  // false: work runs on the frame thread when it is due
};

StandInWorker::StandInWorker(World& world, bool ownThread)
    : world_(world), state_(std::make_shared<State>()) {
    state_->ownThread = ownThread;
}

StandInWorker::~StandInWorker() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->todo.clear();
        state_->frames.clear();
    }
    state_->cv.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StandInWorker::SetClock(World& world, StandInClock clock) { world.GetSystem<StandInClockOfWorld>().clock = clock; }

StandInClock StandInWorker::Clock(World& world) { return world.GetSystem<StandInClockOfWorld>().clock; }

size_t StandInWorker::Pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->frames.size() + state_->wallPending;
}

void StandInWorker::Request(Work work) {
    auto job = std::make_shared<State::Job>();
    job->work = std::move(work);
    job->wall = Clock(world_) == StandInClock::WallClock;
    if (job->wall && !state_->ownThread) {
        // No thread to sleep on: the milliseconds are counted in frames of 1/60 s instead.
        job->wall = false;
        job->dueFrame = world_.time().frameCount + std::max(1, (std::max(0, latency_.ms) * 60 + 999) / 1000);
    } else if (job->wall) {
        job->dueTime = SteadyClock::now() + std::chrono::milliseconds(std::max(0, latency_.ms));
    } else {
        job->dueFrame = world_.time().frameCount + std::max(1, latency_.frames);
    }

    bool post = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        if (state_->ownThread) state_->todo.push_back(job);  // else the work runs when it is delivered
        if (job->wall) {
            ++state_->wallPending;
        } else {
            state_->frames.push_back(job);
            post = !state_->delivering;
            state_->delivering = true;
        }
        if (state_->ownThread && !thread_.joinable()) thread_ = std::thread(&StandInWorker::Run, state_, std::ref(world_));
    }
    state_->cv.notify_all();
    if (post) {
        World& world = world_;
        world_.Post([weak = std::weak_ptr<State>(state_), &world] { Deliver(weak, world); });
    }
}

// Frame thread, step 2: hands over every Frames-clock reply that is due, in request order.
void StandInWorker::Deliver(const std::weak_ptr<State>& weak, World& world) {
    std::shared_ptr<State> s = weak.lock();
    if (!s) return;  // the stand-in went; its replies go with it
    const int64_t now = world.time().frameCount;
    for (;;) {
        std::shared_ptr<State::Job> job;
        {
            std::unique_lock lock(s->mutex);
            if (s->stopping) return;
            auto due = std::find_if(s->frames.begin(), s->frames.end(),
                                    [now](const std::shared_ptr<State::Job>& j) { return j->dueFrame <= now; });
            if (due == s->frames.end()) {
                s->delivering = !s->frames.empty();
                break;
            }
            job = *due;
            if (!s->ownThread && !job->answered) {
                // A build without threads does the work here, on the frame thread, as it is due.
                Work work = std::move(job->work);
                lock.unlock();
                std::function<void()> reply = work ? work() : nullptr;
                lock.lock();
                job->reply = std::move(reply);
                job->answered = true;
            }
            // The answer is part of this frame: wait for the worker rather than let it slip a frame.
            s->cv.wait(lock, [&] { return job->answered || s->stopping; });
            if (s->stopping) return;
            s->frames.erase(std::find(s->frames.begin(), s->frames.end(), job));
        }
        if (job->reply) job->reply();  // may make new requests; they are due in a later frame
    }
    if (s->delivering) world.Post([weak, &world] { Deliver(weak, world); });
}

void StandInWorker::Run(const std::shared_ptr<State>& state, World& world) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.cv.wait(lock, [&] { return s.stopping || !s.todo.empty(); });
        if (s.stopping) return;
        std::shared_ptr<State::Job> job = std::move(s.todo.front());
        s.todo.pop_front();
        if (job->wall) {
            // The network round trip; a stop cuts it short.
            s.cv.wait_until(lock, job->dueTime, [&] { return s.stopping; });
            if (s.stopping) return;
        }
        Work work = std::move(job->work);
        lock.unlock();
        std::function<void()> reply = work ? work() : nullptr;
        if (job->wall) {
            world.Post([weak = std::weak_ptr<State>(state), reply = std::move(reply)] {
                std::shared_ptr<State> alive = weak.lock();
                if (!alive) return;
                {
                    std::lock_guard l(alive->mutex);
                    if (alive->stopping) return;
                    --alive->wallPending;
                }
                if (reply) reply();
            });
            lock.lock();
        } else {
            lock.lock();
            job->reply = std::move(reply);
            job->answered = true;
            s.cv.notify_all();
        }
    }
}

}  // namespace hf
