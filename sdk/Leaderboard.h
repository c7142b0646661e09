#pragma once
// Stand-in for the platform's leaderboard service: configure, activate, sign-in state and sign-in,
// report a score, show the boards. Like the real service it answers on a worker thread of its own;
// every answer is handed to World::Post, so completion callbacks run on the frame thread.
// One per World (a System), so a test's fresh World starts signed out and unconfigured.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/World.h"

namespace hf {

class Leaderboard : public System {
public:
    // The client configuration the game hands over; the default one asks for nothing extra.
    struct ClientConfig {
        bool savedGames = false;
        bool requestEmail = false;
        bool requestServerAuthCode = false;
    };
    // How the stand-in behaves (tests and the window build set it).
    struct Simulation {
        int latencyMs = 30;
        bool signInSucceeds = true;
        bool reportSucceeds = true;
    };
    enum class Screen { None, AllBoards, OneBoard };

    ~Leaderboard() override;

    static Leaderboard& Of(World& world);

    void Configure(const ClientConfig& config);
    void SetDebugLog(bool on);
    // Makes this the leaderboard provider; sign-in and reports fail before it.
    void Activate();

    bool IsSignedIn() const;
    // `done(success)` runs on the frame thread once the attempt ends.
    void SignIn(std::function<void(bool)> done);
    void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done);
    void ShowLeaderboards();
    void ShowLeaderboard(const std::string& boardId);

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
    void CloseScreen();
    // Blocks until every request made so far has been answered (posted); for tests.
    void Drain();

private:
    void Enqueue(std::function<void()> work);
    void Run();

    World* world_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false, stopping_ = false;
    std::thread worker_;

    Simulation sim_;
    ClientConfig config_;
    bool configured_ = false, activated_ = false, debugLog_ = true, signedIn_ = false;
    std::map<std::string, int64_t> scores_;
    Screen screen_ = Screen::None;
    std::string screenBoard_;
};

}  // namespace hf
