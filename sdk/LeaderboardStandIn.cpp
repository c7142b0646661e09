/*
 * Keeps a simulated leaderboard in memory behind one mutex: setup flags, sign-in state, the score
 * table and which screen is up. SignIn and ReportScore queue work on the worker, which changes
 * that state under the lock and hands back a reply that calls the caller's callback. The other
 * calls act at once on the calling thread. Activate has to take effect before a sign-in can
 * succeed, and both before a report counts or a board opens. ShownScreen builds its view afresh
 * from the score table and the fixed rivals.
 */
#include "sdk/LeaderboardStandIn.h"

#include <algorithm>
#include <iterator>
#include <vector>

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
    // Written after the lock is released, from the copied flag, so logging never holds up the
    // worker.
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
            // Judged when the work runs, not when SignIn is called. A failed attempt leaves an
            // earlier sign-in standing.
            ok = activated_ && sim_.signInSucceeds;
            if (ok) signedIn_ = true;
        }
        if (!done) return nullptr;
        // The reply runs without mutex_ held, so `done` may call back into this class; the mutex
        // is not recursive.
        return [done, ok] { done(ok); };
    });
}

void LeaderboardStandIn::ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) {
    worker_.Request([this, score, boardId, done = std::move(done)]() -> std::function<void()> {
        bool ok;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // On the worker thread jobs run in request order, so a report made right after SignIn
            // already sees its result.
            ok = activated_ && signedIn_ && sim_.reportSucceeds && !boardId.empty();
            if (ok) scores_->PutBest(boardId, kPlayerName, score);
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
    // The new latency applies to later requests only, while the success flags also affect queued
    // work that has not run yet.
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
    return scores_->Best(boardId, kPlayerName);
}

void LeaderboardStandIn::UseScoreTable(std::unique_ptr<ScoreTable> table) {
    // A null table is ignored because scores_ is dereferenced unchecked everywhere else.
    if (!table) return;
    std::lock_guard<std::mutex> lock(mutex_);
    scores_ = std::move(table);
}

namespace {
// Simulated other players, the same on every board, named as the samples they are.
const std::pair<const char*, int64_t> kRivals[] = {
    {"SAMPLE ACE", 24000}, {"SAMPLE HAWK", 12500}, {"SAMPLE LYNX", 6400},
    {"SAMPLE OWL", 3100},  {"SAMPLE MOLE", 850},   {"SAMPLE NEWT", 120},
};
}  // namespace

Leaderboard::ScreenView LeaderboardStandIn::ShownScreen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ScreenView view;
    if (screen_ == Screen::None) return view;
    view.open = true;
    view.allBoards = screen_ == Screen::AllBoards;
    std::vector<std::string> ids;
    if (view.allBoards) {
        // Comparing with the last id alone removes duplicates only if All() returns each board's
        // rows together.
        for (const ScoreTable::Row& r : scores_->All())
            if (ids.empty() || ids.back() != r.board) ids.push_back(r.board);
    } else {
        ids.push_back(screenBoard_);
    }
    for (const std::string& id : ids) {
        BoardView board;
        board.id = id;
        std::vector<std::pair<std::string, int64_t>> rows(std::begin(kRivals), std::end(kRivals));
        const int64_t mine = scores_->Best(id, kPlayerName);
        if (mine >= 0) rows.emplace_back(kPlayerName, mine);
        // Best first; a tie puts the player last, as the later score.
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        size_t at = rows.size();
        for (size_t i = 0; i < rows.size(); ++i) {
            // Rank is the position, so ties get different ranks: a player with 3100 is 5th, behind
            // SAMPLE OWL at 4th.
            Entry e{static_cast<int>(i) + 1, rows[i].first, rows[i].second};
            if (i < kTopRows) board.top.push_back(e);
            if (mine >= 0 && rows[i].first == kPlayerName) {
                board.hasPlayer = true;
                board.player = e;
                at = i;
            }
        }
        // Neighbours are added only when the player misses the top rows, so at - 1 cannot
        // underflow. A score of 500 is 6th and gives ranks 5 to 7; a score of 50 is last and gives
        // 6 and 7.
        if (at < rows.size() && at >= kTopRows)
            for (size_t i = at - 1; i <= at + 1 && i < rows.size(); ++i)
                board.around.push_back({static_cast<int>(i) + 1, rows[i].first, rows[i].second});
        view.boards.push_back(std::move(board));
    }
    return view;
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
