/*
 * Runs sign-in and score requests one by one on a worker thread that starts with the first of
 * them. Enqueue adds the work, Run waits out the simulated latency and carries it out, and the
 * result goes to World::Post. mutex_ guards the queue as well as the service's state, so it must
 * be free while work runs. Activation has to come before sign-in, and sign-in before reports and
 * screens, for them to succeed.
 */
#include "sdk/Leaderboard.h"

#include <chrono>

#include "engine/core/Log.h"

namespace hf {

// world_ is set here, so an instance not reached through Of would drop its callbacks.
Leaderboard& Leaderboard::Of(World& world) {
    Leaderboard& lb = world.GetSystem<Leaderboard>();
    lb.world_ = &world;
    return lb;
}

// Requests still queued are dropped and their callbacks never run. The join comes last, so no work
// touches the members while they are destroyed.
Leaderboard::~Leaderboard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Leaderboard::Configure(const ClientConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
    configured_ = true;
}

void Leaderboard::SetDebugLog(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    debugLog_ = on;
}

void Leaderboard::Activate() {
    bool log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        activated_ = true;
        log = debugLog_;
    }
    if (log) log::Write("Leaderboard: activated");
}

bool Leaderboard::IsSignedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signedIn_;
}

// The outcome is decided when the worker gets to it, so an Activate made during the latency still
// counts. A failed attempt leaves an earlier sign-in as it was.
void Leaderboard::SignIn(std::function<void(bool)> done) {
    Enqueue([this, done = std::move(done)] {
        bool ok;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ok = activated_ && sim_.signInSucceeds;
            if (ok) signedIn_ = true;
        }
        if (done && world_) world_->Post([done, ok] { done(ok); });
    });
}

void Leaderboard::ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) {
    Enqueue([this, score, boardId, done = std::move(done)] {
        bool ok;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ok = activated_ && signedIn_ && sim_.reportSucceeds && !boardId.empty();
            if (ok) {
                auto it = scores_.find(boardId);
                // Keeps the best score: 500 then 300 leaves 500, and the lower report still
                // succeeds.
                if (it == scores_.end() || score > it->second) scores_[boardId] = score;
            }
        }
        if (done && world_) world_->Post([done, ok] { done(ok); });
    });
}

void Leaderboard::ShowLeaderboards() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!activated_ || !signedIn_) return;
    screen_ = Screen::AllBoards;
    screenBoard_.clear();
}

void Leaderboard::ShowLeaderboard(const std::string& boardId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!activated_ || !signedIn_) return;
    screen_ = Screen::OneBoard;
    screenBoard_ = boardId;
}

void Leaderboard::SetSimulation(const Simulation& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    sim_ = s;
}
bool Leaderboard::Configured() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configured_;
}
bool Leaderboard::Activated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activated_;
}
bool Leaderboard::DebugLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return debugLog_;
}
Leaderboard::ClientConfig Leaderboard::Config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}
int64_t Leaderboard::Score(const std::string& boardId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scores_.find(boardId);
    return it == scores_.end() ? -1 : it->second;
}
Leaderboard::Screen Leaderboard::Showing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_;
}
std::string Leaderboard::ShowingBoard() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screenBoard_;
}
void Leaderboard::CloseScreen() {
    std::lock_guard<std::mutex> lock(mutex_);
    screen_ = Screen::None;
    screenBoard_.clear();
}

// busy_ covers the request that has left the queue but is not done. The callbacks are posted by
// then, though they may not have run.
void Leaderboard::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void Leaderboard::Enqueue(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(work));
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_one();
}

// Requests do not overlap: at 30 ms latency two take about 60 ms, and a wake-up from Enqueue does
// not shorten the wait.
void Leaderboard::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        auto work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The network round trip; a stop cuts it short.
        wake_.wait_for(lock, std::chrono::milliseconds(sim_.latencyMs), [this] { return stopping_; });
        if (stopping_) break;
        // work locks mutex_ itself, and one thread can't lock a std::mutex twice.
        lock.unlock();
        work();
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace hf
