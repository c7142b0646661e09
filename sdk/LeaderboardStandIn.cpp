#include "sdk/LeaderboardStandIn.h"

#include "engine/core/Log.h"

namespace hf {

void LeaderboardStandIn::Configure(const ClientConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
    configured_ = true;
}

void LeaderboardStandIn::SetDebugLog(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    debugLog_ = on;
}

void LeaderboardStandIn::Activate() {
    bool log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        activated_ = true;
        log = debugLog_;
    }
    if (log) log::Write("Leaderboard: activated");
}

bool LeaderboardStandIn::IsSignedIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return signedIn_;
}

void LeaderboardStandIn::SignIn(std::function<void(bool)> done) {
    worker_.Request([this, done = std::move(done)]() -> std::function<void()> {
        bool ok;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ok = activated_ && sim_.signInSucceeds;
            if (ok) signedIn_ = true;
        }
        if (!done) return nullptr;
        return [done, ok] { done(ok); };
    });
}

void LeaderboardStandIn::ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) {
    worker_.Request([this, score, boardId, done = std::move(done)]() -> std::function<void()> {
        bool ok;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ok = activated_ && signedIn_ && sim_.reportSucceeds && !boardId.empty();
            if (ok) {
                auto it = scores_.find(boardId);
                if (it == scores_.end() || score > it->second) scores_[boardId] = score;
            }
        }
        if (!done) return nullptr;
        return [done, ok] { done(ok); };
    });
}

void LeaderboardStandIn::ShowLeaderboards() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!activated_ || !signedIn_) return;
    screen_ = Screen::AllBoards;
    screenBoard_.clear();
}

void LeaderboardStandIn::ShowLeaderboard(const std::string& boardId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!activated_ || !signedIn_) return;
    screen_ = Screen::OneBoard;
    screenBoard_ = boardId;
}

void LeaderboardStandIn::SetSimulation(const Simulation& s) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sim_ = s;
    }
    worker_.SetLatency(s.latency);
}
bool LeaderboardStandIn::Configured() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return configured_;
}
bool LeaderboardStandIn::Activated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activated_;
}
bool LeaderboardStandIn::DebugLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return debugLog_;
}
Leaderboard::ClientConfig LeaderboardStandIn::Config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}
int64_t LeaderboardStandIn::Score(const std::string& boardId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = scores_.find(boardId);
    return it == scores_.end() ? -1 : it->second;
}
LeaderboardStandIn::Screen LeaderboardStandIn::Showing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_;
}
std::string LeaderboardStandIn::ShowingBoard() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screenBoard_;
}
void LeaderboardStandIn::CloseScreen() {
    std::lock_guard<std::mutex> lock(mutex_);
    screen_ = Screen::None;
    screenBoard_.clear();
}

}  // namespace hf
