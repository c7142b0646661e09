#pragma once
// The platform's leaderboard service: configure and activate, sign-in state and sign-in, report a
// score, show the boards. Completion callbacks run on the frame thread, never inside the call that
// asked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class Leaderboard : public Service {
public:
    // The client configuration the game hands over; the default one asks for nothing extra.
    struct ClientConfig {
        bool savedGames = false;
        bool requestEmail = false;
        bool requestServerAuthCode = false;
    };

    virtual void Configure(const ClientConfig& config) = 0;
    virtual void SetDebugLog(bool on) = 0;
    // Makes this the leaderboard provider; sign-in and reports fail before it.
    virtual void Activate() = 0;

    virtual bool IsSignedIn() const = 0;
    // `done(success)` runs on the frame thread once the attempt ends.
    virtual void SignIn(std::function<void(bool)> done) = 0;
    virtual void ReportScore(int64_t score, const std::string& boardId, std::function<void(bool)> done) = 0;
    virtual void ShowLeaderboards() = 0;
    virtual void ShowLeaderboard(const std::string& boardId) = 0;

    // No service: never signed in; every attempt fails (its callback still comes, in the next frame).
    static std::unique_ptr<Leaderboard> Fallback(World& world);
};

}  // namespace hf
