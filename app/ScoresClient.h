#pragma once
// The game's side of the score server: the session journal's submissions, kept until sent, and a
// leaderboard service that shows the server's board. The desktop sends from a thread of its own
// through libcurl and keeps its queue in the data folder; the page sends through fetch and keeps its
// queue in local storage. Both speak the same wire and read answers the same way (this header).
//
// With the setting `leaderboardServer`, every session is recorded from the start (the recorder of
// --record, with the stand-ins' latency counted in frames so that it replays exactly). When a run
// ends and when the session ends, the journal so far is queued and sent in order; what cannot reach
// the server waits for the next start. Nothing is lost and nothing counts twice: the server counts a
// journal once, and a queued cut of a session is replaced by its longer cut.
//
// A session that never reaches its end (killed, a tab closed) leaves the journal as it stood at the
// last moment the store was saved ("kept"); the next start queues it like any other cut. Every cut
// ends where the store held nothing unsaved, so the profile the server verifies a session to end with
// is one the player's store also holds, and the next session starts from it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/World.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {

struct HttpAnswer {
    int status = 0;  // 0: the server could not be reached
    std::string body;
};
// One HTTP exchange: method "GET" or "POST", a full address, a JSON body for POST, and the player's
// key for its Authorization header ("" for none: reading a board needs none).
using HttpCall = std::function<HttpAnswer(const std::string& method, const std::string& url, const std::string& body,
                                          const std::string& bearer)>;

// The player as the score server knows them: the key (scores_wire::SecretOk), the id derived from it
// and the display name, kept together on the platform ("<data>/scores-player.txt" on the desktop,
// written whole with mode 0600; a local-storage item on the page).
struct PlayerKey {
    std::string secret, id, name;
    bool stored = false;  // read back as kept; else made now, and kept only once a session saves
};

namespace scores_wire {

inline constexpr size_t kMaxNameChars = 24;
// A display name as the server keeps it: valid UTF-8 (else false); control characters and format
// characters (Unicode's Cf: direction marks and overrides, zero-width spaces and joiners, soft
// hyphens, tags, ...) dropped, and combining marks with nothing before them to combine with; spaces at
// the ends trimmed, at most 24 characters; false when no visible character is left (only spaces,
// fillers, variation selectors or marks).
bool CleanName(std::string_view in, std::string& out);
// A player id as the game makes them: 32 hex digits.
bool PlayerIdOk(const std::string& id);

// A player's key: 32 random bytes as 64 lower-case hex digits, made once at the first launch and sent
// only as the bearer of POST /v1/runs. The player's id is derived from it: the first 32 hex digits
// of the SHA-256 of those 64 digits. The id is public (every board shows it); the key proves it.
bool SecretOk(std::string_view secret);
std::string PlayerIdOfSecret(std::string_view secret);
// `bytes` bytes of the system's generator (getrandom; on the page crypto.getRandomValues) in hex.
std::string RandomHex(size_t bytes);
inline std::string FreshSecret() { return RandomHex(32); }
// A session id: 32 random hex digits, made by the game at a session's start.
bool SessionIdOk(std::string_view session);
inline std::string FreshSessionId() { return RandomHex(16); }
// A board session's seed, bound to its player and session: the first 8 bytes, big-endian, of the
// SHA-256 of "<player id> <session id>" (0 is never a seed: it becomes 1).
uint64_t BoardSeed(std::string_view player, std::string_view session);
// How the server names a verified profile to a client: the SHA-256 of its text, in hex.
std::string ProfileHash(std::string_view profileText);

// The body of POST /v1/runs.
std::string RunBody(const std::string& board, const std::string& player, const std::string& name, int64_t measure,
                    const std::string& journal);
// The session id a queued body's journal names ("" when none).
std::string SessionOf(const std::string& body);
std::string TopPath(const std::string& board);
std::string PlayerPath(const std::string& board, const std::string& player);

// What the answer to a submission (or to its poll) means for the queued file.
struct Verdict {
    enum Kind { Done, Again, Poll } kind = Again;  // Done: sent or refused for good; Again: keep it
    std::string poll;                               // Poll: the path to ask next
    std::string log;                                // a line for the log, when there is one
};
Verdict ReadRunAnswer(const HttpAnswer& a);
// The board's rows from the answers to TopPath and PlayerPath.
Leaderboard::BoardView ReadBoard(const std::string& board, const HttpAnswer& top, const HttpAnswer& me);

}  // namespace scores_wire

class ScoresClient {
public:
    virtual ~ScoresClient() = default;

    const std::string& PlayerId() const { return player_; }
    const std::string& Name() const { return name_; }

    // Queues the session's journal so far (a whole replay) with the score it claims; a kept journal
    // of that session is done with.
    virtual void Submit(const std::string& session, const std::string& journal, int64_t measure) = 0;
    // Keeps the session's journal so far (ending where the store was just saved) for the next start,
    // in case this session never reaches its end.
    virtual void Keep(const std::string& session, const std::string& journal, int64_t measure) = 0;
    // Waits up to `ms` for the queue to empty; true when it did. The page cannot wait: it says
    // whether the queue is empty.
    virtual bool Flush(int ms) = 0;
    // Fetches the board's top rows and the player's row; `done` runs on the frame thread.
    virtual void FetchBoard(std::function<void(Leaderboard::BoardView)> done) = 0;
    // Submissions waiting to be sent.
    virtual size_t Queued() const = 0;
    // A new display name (cleaned; false and the old one kept when nothing is left), kept beside the
    // player's id; the submissions queued from now on carry it.
    virtual bool SetName(const std::string& name) = 0;
    // Asks the player for a name with the platform's own entry; false where there is none.
    virtual bool AskName() { return false; }

protected:
    std::string player_, name_;
};

// The player's key as kept in `dataDir` (the page ignores it), or a fresh one (a file of an id without a
// key, as kept before players had keys, gets a fresh key and so a new id). Reads only: nothing is written.
PlayerKey LoadPlayerKey(const std::string& dataDir);

// The platform's client for `server` (http://HOST:PORT), for the player of `key` (LoadPlayerKey), which it
// keeps when it was not; `name` empty keeps the stored name (or a made-up one). A journal kept by a session that did
// not end is queued first.
std::unique_ptr<ScoresClient> OpenScoresClient(World& world, std::string server, std::string board, std::string dataDir,
                                               std::string name, PlayerKey key);
#ifndef __EMSCRIPTEN__
// The desktop's, with the HTTP exchange given (tests give their own).
std::unique_ptr<ScoresClient> OpenThreadScoresClient(World& world, std::string server, std::string board, std::string dataDir,
                                                     std::string name, PlayerKey key, HttpCall http);
// The desktop's exchange: libcurl, http and https only, no redirects, a few seconds at most.
HttpAnswer CurlCall(const std::string& method, const std::string& url, const std::string& body, const std::string& bearer);
#endif

// The leaderboard service when a score server is set: sign-in and reports behave as the stand-in's
// (so a session replays the same on the server, where the stand-in answers), and the screen shows the
// server's board with its verified scores.
class ServerLeaderboard : public LeaderboardStandIn {
public:
    ServerLeaderboard(World& world, ScoresClient& client, std::string board) : LeaderboardStandIn(world), client_(client), board_(std::move(board)) {}
    void ShowLeaderboards() override;
    void ShowLeaderboard(const std::string& boardId) override;
    ScreenView ShownScreen() const override;
    std::string DisplayName() const override { return client_.Name(); }
    bool SetDisplayName(const std::string& name) override { return client_.SetName(name); }
    bool AskDisplayName() override { return client_.AskName(); }

private:
    void Fetch();
    ScoresClient& client_;
    std::string board_;
    BoardView fetched_;  // set on the frame thread only
    bool haveFetched_ = false;
    int revision_ = 0;
};

}  // namespace hf
