#pragma once
// Proving a session: a journal (a recording from the game's start, with the profile it started
// from) is played again headless on this machine's content, through the program's own start-up,
// and what it scored is read off the game, not taken from the player.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/scores/Measure.h"

namespace hf {

struct SessionLimits {
    // Four hours of play at 60 frames a second: longer is not a session the game can have.
    int64_t maxFrames = 4ll * 60 * 60 * 60;
    // The CPU time a replay may take: cpuBaseMs for the start plus cpuMicrosPerFrame for each frame
    // played (a frame-rate floor); a replay over it is refused with that reason. 0: no budget.
    int64_t cpuBaseMs = 0;
    int64_t cpuMicrosPerFrame = 0;
};

struct SessionVerdict {
    bool ok = false;
    std::string reason;         // why not, when not ok
    int64_t measure = 0;        // the total-damage board's: the best total damage of a run in the session
    std::string startProfile;   // FormatProfile texts: where the session started and where it ended
    std::string endProfile;
    std::string session;        // the journal's session id
    int64_t frames = 0;
};

// The content hash of `dir`, computed once per folder for the life of the process.
const std::string& ServerContentHash(const std::string& dir);

// Plays `journal` headless on the content of `contentDir` and reads the session's measure and the
// profile it ends with. Refuses a journal that cannot be read, has no profile or content line, was
// recorded on other content, lasts longer than `limits` allow, or stops (a tap with no button).
// Developer keys are off, whatever the build's default.
SessionVerdict VerifySession(const std::string& journal, const std::string& contentDir, const SessionLimits& limits = {});

// Verification of a session's cuts in time that grows with its frames: the game a session was
// verified on is kept for a while, and a longer cut of it (the same lines, then more frames) plays
// only its new frames there. Anything else is a full replay, whose game is kept in turn. The
// verdict is the one VerifySession gives. Not thread-safe: one per verifier.
class SessionReplays {
public:
    explicit SessionReplays(size_t keep = 4, std::chrono::seconds idle = std::chrono::minutes(5));
    ~SessionReplays();
    SessionReplays(const SessionReplays&) = delete;
    SessionReplays& operator=(const SessionReplays&) = delete;

    SessionVerdict Verify(const std::string& journal, const std::string& contentDir, const SessionLimits& limits = {});
    // Cuts that went on from a kept game rather than from the start.
    int64_t Continued() const { return continued_; }

private:
    struct Held;
    void Keep(std::unique_ptr<Held> h);
    size_t keep_;
    std::chrono::seconds idle_;
    std::vector<std::unique_ptr<Held>> held_;
    int64_t continued_ = 0;
};

}  // namespace hf
