#pragma once
// The score server's wire as the game speaks it, on the desktop and on the page alike: the bodies and
// paths it sends, how it reads the answers, the names it accepts, and the rule of the queue of
// submissions waiting to be sent.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Leaderboard.h"

namespace hf {

struct HttpAnswer {
    int status = 0;  // 0: the server could not be reached
    std::string body;
};
// One HTTP exchange: method "GET" or "POST", a full address, a JSON body for POST, and the player's
// key for its Authorization header ("" for none: reading a board needs none).
using HttpCall = std::function<HttpAnswer(const std::string& method, const std::string& url, const std::string& body,
                                          const std::string& bearer)>;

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
// That of the profile a queued body's journal starts from ("" when it has none).
std::string StartProfileHash(const std::string& body);

// The body of POST /v1/runs.
std::string RunBody(const std::string& board, const std::string& player, const std::string& name, int64_t measure,
                    const std::string& journal);
// The session id a queued body's journal names ("" when none).
std::string SessionOf(const std::string& body);
std::string TopPath(const std::string& board);
std::string PlayerPath(const std::string& board, const std::string& player);

// What the answer to a submission (or to its poll) means for the queued file. Only a verdict about
// the journal itself is final (accepted, or refused for its score, its seed, its content, its lines);
// anything else (no answer, 400, 401, 403, 409, 413, 429, 5xx, a refusal of where it starts) keeps it
// for a later attempt.
struct Verdict {
    enum Kind { Done, Again, Poll } kind = Again;  // Done: sent or refused for good; Again: keep it
    std::string poll;                               // Poll: the path to ask next
    std::string log;                                // a line for the log, when there is one
    std::string verifiedProfile;                    // a refusal of where it starts: where the chain stands
};
Verdict ReadRunAnswer(const HttpAnswer& a);
// The board's rows from the answers to TopPath and PlayerPath.
Leaderboard::BoardView ReadBoard(const std::string& board, const HttpAnswer& top, const HttpAnswer& me);

// The queue of submissions waiting to be sent, one rule for both clients (the desktop keeps it as
// files of a folder, the page as items of local storage): a submission is named
// "<sequence>-<session>", and the names sort in the order they are sent.
std::string QueueName(int64_t sequence, const std::string& session);
// The sequence a queued name starts with (0 when none).
int64_t QueueSequence(std::string_view name);
// The queued names a new cut of `session` replaces: every cut of that session already waiting, the
// one on its way to the server included. A longer cut says all a shorter one says, so dropping the
// shorter loses nothing; keeping the one on its way would send it again after a failed attempt,
// ahead of the cut that replaces it. The client stores the new cut first and drops these after, so
// a failed write leaves what was waiting. A cut with no session replaces nothing.
std::vector<std::string> ReplacedBy(const std::string& session, const std::vector<std::string>& queued);

}  // namespace scores_wire

}  // namespace hf
