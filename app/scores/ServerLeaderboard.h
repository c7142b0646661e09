#pragma once
// The leaderboard service when a score server is set: sign-in and reports are the stand-in's (so a
// session replays the same on the server, where the stand-in answers), and the screen shows the
// server's board with its verified scores.
#include <string>

#include "app/scores/ScoresClient.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {

class ServerLeaderboard : public Leaderboard {
public:
    ServerLeaderboard(World& world, ScoresClient& client, std::string board) : local_(world), client_(client), board_(std::move(board)) {}

    void Configure(const ClientConfig& config) override { local_.Configure(config); }
    void SetDebugLog(bool on) override { local_.SetDebugLog(on); }
    void Activate() override { local_.Activate(); }
    bool IsSignedIn() const override { return local_.IsSignedIn(); }
    void SignIn(std::function<void(bool)> done) override { local_.SignIn(std::move(done)); }
    void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) override {
        local_.ReportScore(score, boardId, std::move(done));
    }
    void ShowLeaderboards() override;
    void ShowLeaderboard(const std::string& boardId) override;
    ScreenView ShownScreen() const override;
    void CloseScreen() override { local_.CloseScreen(); }
    std::string DisplayName() const override { return client_.Name(); }
    bool SetDisplayName(const std::string& name) override { return client_.SetName(name); }
    bool AskDisplayName() override { return client_.AskName(); }

    // The stand-in behind sign-in, reports and the screen's state.
    LeaderboardStandIn& Local() { return local_; }

private:
    void Fetch();
    LeaderboardStandIn local_;
    ScoresClient& client_;
    std::string board_;
    BoardView fetched_;  // set on the frame thread only
    bool haveFetched_ = false;
    int revision_ = 0;
};

}  // namespace hf
