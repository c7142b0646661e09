#pragma once
// The game's side of the score server: the session journal, the queue of submissions in the data
// folder, and a leaderboard service that shows the server's board.
//
// With the setting `leaderboardServer`, every session is recorded from the start (the recorder of
// --record, with the stand-ins' latency counted in frames so that it replays exactly). When a run
// ends (the result window opens) and when the session ends, the journal so far is queued in
// "<data>/scores-queue/" and sent, in order, from a thread of its own; what cannot reach the server
// waits there for the next start. Nothing is lost and nothing counts twice: the server counts a
// journal once, and a queued cut of a session is replaced by its longer cut.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/World.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {

struct HttpAnswer {
    int status = 0;  // 0: the server could not be reached
    std::string body;
};
// One HTTP exchange: method "GET" or "POST", a full address, a JSON body for POST.
using HttpCall = std::function<HttpAnswer(const std::string& method, const std::string& url, const std::string& body)>;
// The desktop's: libcurl, http and https only, no redirects, a few seconds at most.
HttpAnswer CurlCall(const std::string& method, const std::string& url, const std::string& body);

class ScoresClient {
public:
    // Shown on the board; a fresh player id is made and kept in "<data>/scores-player.txt" at the first
    // launch. `name` empty keeps the stored name (or a made-up one).
    ScoresClient(World& world, std::string server, std::string board, std::string dataDir, std::string name, HttpCall http);
    ~ScoresClient();

    const std::string& PlayerId() const { return player_; }
    const std::string& Name() const { return name_; }

    // Queues the session's journal so far (a whole replay) with the score it claims.
    void Submit(const std::string& session, const std::string& journal, int64_t measure);
    // Waits up to `ms` for the queue to empty; true when it did.
    bool Flush(int ms);
    // Fetches the board's top rows and the player's row; `done` runs on the frame thread.
    void FetchBoard(std::function<void(Leaderboard::BoardView)> done);
    // Submissions waiting in the data folder.
    size_t Queued() const;

private:
    void Run();
    bool SendOne(const std::string& path);
    std::string QueueDir() const;

    World& world_;
    std::string server_, board_, dataDir_, player_, name_;
    HttpCall http_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    int64_t sequence_ = 0;
    std::vector<std::function<void()>> fetches_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread thread_;
};

// The leaderboard service when a score server is set: sign-in and reports behave as the stand-in's
// (so a session replays the same on the server, where the stand-in answers), and the screen shows the
// server's board with its verified scores.
class ServerLeaderboard : public LeaderboardStandIn {
public:
    ServerLeaderboard(World& world, ScoresClient& client, std::string board) : LeaderboardStandIn(world), client_(client), board_(std::move(board)) {}
    void ShowLeaderboards() override;
    void ShowLeaderboard(const std::string& boardId) override;
    ScreenView ShownScreen() const override;

private:
    void Fetch();
    ScoresClient& client_;
    std::string board_;
    mutable std::mutex viewMutex_;
    BoardView fetched_;
    bool haveFetched_ = false;
    int revision_ = 0;
};

}  // namespace hf
