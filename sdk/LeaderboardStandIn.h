#pragma once
// Stand-in for the platform's leaderboard service: configure, activate, sign-in state and sign-in,
// report a score, show the boards. Like the real service it answers from a worker thread of its own
// (StandInWorker), so completion callbacks run on the frame thread, a latency after the request.
// The player's best score per board is kept in its own table of the preference database (in memory
// until UseScoreTable hands it one); a few simulated rivals fill the boards' top rows.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/platform/Leaderboard.h"
#include "engine/store/ScoreTable.h"
#include "sdk/StandInWorker.h"

namespace hf {

class LeaderboardStandIn : public Leaderboard {
public:
    // How the stand-in behaves (tests and the window build set it).
    struct Simulation {
        StandInLatency latency;
        bool signInSucceeds = true;
        bool reportSucceeds = true;
    };
    enum class Screen { None, AllBoards, OneBoard };

    explicit LeaderboardStandIn(World& world) : worker_(world) {}

    void Configure(const ClientConfig& config) override;
    void SetDebugLog(bool on) override;
    void Activate() override;
    bool IsSignedIn() const override;
    void SignIn(std::function<void(bool)> done) override;
    void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) override;
    void ShowLeaderboards() override;
    void ShowLeaderboard(const std::string& boardId) override;
    ScreenView ShownScreen() const override;
    void CloseScreen() override;

    // Where the scores are kept from now on (the app opens it next to the preferences).
    void UseScoreTable(std::unique_ptr<ScoreTable> table);
    // The name the local player's rows carry.
    static constexpr const char* kPlayerName = "YOU";
    static constexpr size_t kTopRows = 5;

    // ---- what the stand-in saw, for tests and the overlay ----
    void SetSimulation(const Simulation& s);
    bool Configured() const;
    bool Activated() const;
    bool DebugLog() const;
    ClientConfig Config() const;
    // The best score reported to a board; -1 when none.
    int64_t Score(const std::string& boardId) const;
    Screen Showing() const;
    std::string ShowingBoard() const;
    // Requests whose callbacks have not run yet.
    size_t Pending() const { return worker_.Pending(); }

private:
    mutable std::mutex mutex_;  // the worker thread reads and writes what follows
    Simulation sim_;
    ClientConfig config_;
    bool configured_ = false, activated_ = false, debugLog_ = true, signedIn_ = false;
    std::unique_ptr<ScoreTable> scores_ = ScoreTable::Open("");
    Screen screen_ = Screen::None;
    std::string screenBoard_;
    StandInWorker worker_;  // last: it stops (and joins) before the state it works on goes
};

}  // namespace hf
