#pragma once
// The board's data in Redis. Every key of a board carries the board in braces ("hf:{ID}:..."), so in
// a Redis Cluster all of one board (its scores, its players, its runs and their journals) lives on
// one shard and one script can change them together.
//
//   hf:{B}:board         sorted set of each player's best verified score; its member is
//                        "<16 digits>:<player>", the digits falling with the time the score was first
//                        verified, so that of equal scores the earlier comes first
//   hf:{B}:player:P      hash: name, profile (where the last verified session ended) and profileHash
//                        (its SHA-256), startProfile, session, frames, cutLen and cutHash (the length
//                        and SHA-256 of that cut's lines before its end line), entry (its board member)
//   hf:{B}:run:ID        hash: status (pending, accepted, refused), player, name, score claimed,
//                        verified score, reason, final (a verdict about the journal itself) or chain
//                        (a refusal of where it starts), rank, worker, best (this run is the player's
//                        board entry), queued (its stream entry); a refused run's record expires in a day
//   hf:{B}:journal:ID    the journal (zstd) while it waits for its verdict; deleted at the verdict
//   hf:kept:{P}:B        hash: the journal (zstd) behind player P's entry on board B, its score and
//                        run id: the one journal kept per player and board, on the player's shard
//   hf:{B}:accepted:P    list: the player's accepted run ids in chain order
//   hf:{B}:session:S     the player whose run of session S was accepted first: no other player's is
//   hf:runs              stream of runs to verify: fields board, id; read by the group "verifiers";
//                        an entry is deleted once its verdict is written, and the stream is capped.
//                        With --streams N above 1, N streams hf:runs:{0} .. hf:runs:{N-1} (each
//                        on its own slot, so over the shards), a board's runs in one of them
//   hf:rate:{...}:M      per-player and per-address counters of minute M, tagged with what they
//                        limit
//
// Players are proven by their keys (server/Request.h); the keys are never stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/Redis.h"

namespace hf::scores {

inline constexpr const char* kStream = "hf:runs";
inline constexpr const char* kGroup = "verifiers";
// A refused run's record is kept this long (for the client's poll and a retry), then expires.
inline constexpr int kRefusedTtlSeconds = 24 * 60 * 60;
// The stream's default cap (XADD MAXLEN ~): far above any backlog the verifiers leave, so only a
// store whose verifiers have stopped for a long while trims runs not yet read (a run trimmed so is
// queued again when its client sends it again).
inline constexpr int64_t kDefaultStreamMax = 100000;
// The profile of a fresh install: the first session of every player starts from it.
inline constexpr const char* kFreshProfile = "profile 0\n";

std::string BoardKey(const std::string& board, const std::string& what);
// The run's id: the SHA-256 of its journal, in hex.
std::string RunId(const std::string& journal);

struct RunState {
    std::string status;  // "", pending, accepted, refused
    std::string reason, player, name;
    int64_t claimed = 0, verified = 0, rank = 0;
    bool final = false;  // refused for what the journal is: sending it again changes nothing
    bool chain = false;  // refused for where it starts: it fits once the session before it is in
};

// Creates the stream's consumer group if it is missing; false with the error.
bool EnsureGroup(Redis& redis, const std::string& stream, std::string& error);

// The verification stream of a board among `streams`.
std::string StreamKey(const std::string& board, int streams);
std::vector<std::string> StreamKeys(int streams);

struct QueueOptions {
    int64_t streamMax = kDefaultStreamMax;
    int streams = 1;
    int replicasAck = 0;  // replicas that confirm each step (WAIT) before the next
};

// Records a submission and queues it for verification, once per journal: a journal accepted or
// waiting is not queued again (unless an earlier attempt stopped before queueing it, or its stream
// entry was trimmed), nor is one refused for good; one refused for where it starts is tried again.
// A run or a session that another player holds is left alone. The journal is stored compressed; the
// stream entry is added with MAXLEN ~ queue.streamMax. Replicated() is defined below.
enum class EnqueueResult {
    Queued,        // new, or tried again: it waits for a verifier
    Known,         // accepted, waiting or refused for good already: its state answers
    OtherPlayer,   // the run (the same journal) is another player's
    OtherSession,  // its session is another player's
    Failed,        // Redis failed (error says how)
};
EnqueueResult Enqueue(Redis& redis, const std::string& board, const std::string& id, const std::string& player,
                      const std::string& name, int64_t score, const std::string& session, const std::string& journal,
                      std::string& error, const QueueOptions& queue = {});

// The hash (scores_wire::ProfileHash) of the profile the player's last verified session ended with,
// that of a fresh install when there is none; "" when Redis failed.
std::string VerifiedProfileHash(Redis& redis, const std::string& board, const std::string& player);

// The lines of a cut before its end line: a longer cut of the same session starts with them.
std::string CutLines(const std::string& journal);

// The journal of a run waiting for its verdict (decompressed); nothing when Redis failed, "" when
// it is gone.
std::optional<std::string> PendingJournal(Redis& redis, const std::string& board, const std::string& id);
// The journal behind the player's board entry (decompressed), "" when none is kept.
std::string KeptJournal(Redis& redis, const std::string& board, const std::string& player);

std::optional<RunState> ReadRun(Redis& redis, const std::string& board, const std::string& id);

struct Verdict {
    bool ok = false;
    std::string reason;
    int64_t measure = 0;
    std::string startProfile, endProfile, session;
    int64_t frames = 0;
};
// Writes a verdict once, atomically with its effects (the chain, the board): a run already decided
// keeps its verdict. `journal` is the run's (a longer cut must start with the lines of the cut the
// player's record holds). Returns the run's status afterwards, or "" when Redis failed.
std::string Commit(Redis& redis, const std::string& board, const std::string& id, const Verdict& verdict,
                   const std::string& journal, const std::string& worker);
// After the verdict: the journal of a run that became the player's board entry is kept on the
// player's shard (unless a better one is kept already), the waiting journal is deleted, and the
// stream entry acknowledged and deleted. Safe to repeat (a verifier stopped half way repeats it).
// With replicasAck above 0, first waits (WAIT) until that many replicas have the verdict; false
// when they did not within the time, and the entry stays to be finished again.
bool Finish(Redis& redis, const std::string& board, const std::string& id, const std::string& stream, const std::string& streamId,
            int replicasAck = 0);

// Waits until `replicas` replicas hold every write so far to the shard of the board's run `id`
// (one write of this connection there first, so that WAIT covers what others wrote before it).
bool Replicated(Redis& redis, const std::string& board, const std::string& id, int replicas, int timeoutMs);

struct Row {
    int64_t rank = 0;
    std::string player, name;
    int64_t score = 0;
};
// Best first; ranks from 1.
std::vector<Row> Top(Redis& redis, const std::string& board, int n);
// The player's row and the rows around it (`around` each side); nothing when the player has no score.
std::optional<Row> PlayerRow(Redis& redis, const std::string& board, const std::string& player, int around,
                             std::vector<Row>& neighbours);

// One more request in this minute for what `tag` names ("a:ADDRESS", "p:PLAYER"); false when that
// passes `limit`.
bool UnderRate(Redis& redis, const std::string& tag, int limit, int64_t minute);

}  // namespace hf::scores
