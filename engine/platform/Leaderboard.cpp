/*
 * Turns down leaderboard use where no service is registered: sign-in and score reports fail, and
 * the first request writes the one log line. A caller waiting for a result still gets it, posted
 * to the World instead of run inside the call.
 */
#include "engine/platform/Leaderboard.h"

#include "engine/core/Log.h"

namespace hf {

namespace {

class NoLeaderboard : public Leaderboard {
public:
    explicit NoLeaderboard(World& world) : world_(world) {}

    void Configure(const ClientConfig&) override { Say(); }
    void SetDebugLog(bool) override { Say(); }
    void Activate() override { Say(); }
    bool IsSignedIn() const override { return false; }
    void SignIn(std::function<void(bool)> done) override { Fail(std::move(done)); }
    void ReportScore(int64_t, const std::string&, std::function<void(bool)> done) override { Fail(std::move(done)); }
    void ShowLeaderboards() override { Say(); }
    void ShowLeaderboard(const std::string&) override { Say(); }

private:
    void Say() {
        if (said_) return;
        said_ = true;
        log::Write("Leaderboard: no leaderboard service on this platform; sign-in and reports fail");
    }
    void Fail(std::function<void(bool)> done) {
        Say();
        // The callback is moved into the posted task so that it outlives this call; an empty one
        // is skipped, since calling it would throw.
        if (done) world_.Post([done = std::move(done)] { done(false); });
    }

    World& world_;
    bool said_ = false;
};

}  // namespace

std::unique_ptr<Leaderboard> Leaderboard::Fallback(World& world) { return std::make_unique<NoLeaderboard>(world); }

}  // namespace hf
