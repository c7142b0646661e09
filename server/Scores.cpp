/*
 * Takes submitted runs from first record to ranked row, keeping the state in Redis so that several
 * processes can work on the same board. A submission is recorded by one Lua script and then named
 * in a stream; whoever reads the stream fetches the journal, hands its verdict to Commit and then
 * calls Finish, which clears the journal and the stream entry. Changes within one board are made
 * in scripts, so each is atomic, while steps that cross shards are ordered so that stopping
 * between them leaves something to repeat. Ranking reads work from the sorted set that Commit
 * updates.
 */
#include "server/Scores.h"

#include <algorithm>

#include <charconv>

#include "app/scores/ScoresWire.h"
#include "app/scores/Sha256.h"
#include "backend/headless/InputScript.h"
#include "server/Compress.h"
#include "server/RedisCluster.h"

namespace hf::scores {

namespace {
// Reads the leading decimal digits and ignores what from_chars does not report. An empty,
// non-numeric or overflowing text leaves v at 0, so a missing hash field reads as 0.
int64_t Number(const std::string& s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The verdict and its effects in one step. KEYS: run, player, board, journal, accepted list, session.
// ARGV: ok, reason, measure, startProfile, endProfile, session, frames, worker, fresh profile, run id,
// seconds a refused record is kept, cutLen and cutHash (this cut's), probeHash (of this journal's
// first cutLen bytes of the player's record, "" when it is shorter), endProfileHash, probeLen (that
// cutLen as read).
const char* kCommitScript = R"LUA(
local st = redis.call('HGET', KEYS[1], 'status')
if st ~= 'pending' then return st or 'missing' end
local player = redis.call('HGET', KEYS[1], 'player')
local name = redis.call('HGET', KEYS[1], 'name')
local claimed = tonumber(redis.call('HGET', KEYS[1], 'score'))
local function refuse(reason, final)
  redis.call('HSET', KEYS[1], 'status', 'refused', 'reason', reason, 'worker', ARGV[8],
             'final', final and '1' or '0', 'chain', final and '0' or '1')
  redis.call('EXPIRE', KEYS[1], ARGV[11])
  redis.call('DEL', KEYS[4])
  return 'refused'
end
if ARGV[1] ~= '1' then return refuse(ARGV[2], true) end
local measure = tonumber(ARGV[3])
if measure ~= claimed then
  return refuse('score differs: the replay scored ' .. ARGV[3] .. ', the submission claims ' .. tostring(claimed), true)
end
local owner = redis.call('GET', KEYS[6])
if owner and owner ~= player then return refuse('this session is another player\'s', true) end
local p = redis.call('HMGET', KEYS[2], 'profile', 'startProfile', 'session', 'frames', 'cutLen', 'cutHash', 'entry')
local current = p[1] or ARGV[9]
local frames = tonumber(ARGV[7])
if p[3] and p[3] ~= '' and p[3] == ARGV[6] then
  -- The session verified last: only a longer cut of it, starting with the lines verified.
  if frames <= tonumber(p[4]) then return refuse('a cut of this session as long or longer is verified already', true) end
  if (p[5] or '') ~= ARGV[16] then return refuse('the player\'s record moved on while this run was verified', false) end
  if p[2] ~= ARGV[4] or p[6] ~= ARGV[14] then
    return refuse('not a longer cut of the session verified last: it does not start with the lines verified', true)
  end
elseif owner then
  return refuse('a cut of a session verified before the player\'s last one', true)
elseif ARGV[4] ~= current then
  return refuse('the session does not start from the profile of the player\'s last verified session', false)
end
redis.call('HSET', KEYS[2], 'name', name, 'profile', ARGV[5], 'profileHash', ARGV[15], 'startProfile', ARGV[4],
           'session', ARGV[6], 'frames', ARGV[7], 'cutLen', ARGV[12], 'cutHash', ARGV[13])
redis.call('SET', KEYS[6], player)
-- The board: a better score replaces a worse one, never the reverse; an equal one keeps its time.
local entry = p[7]
local had = nil
if entry then
  had = tonumber(redis.call('ZSCORE', KEYS[3], entry))
else
  had = tonumber(redis.call('ZSCORE', KEYS[3], player))  -- a row kept before rows carried their time
  if had then entry = player end
end
local best = 0
if measure > 0 and (had == nil or measure > had) then
  local t = redis.call('TIME')
  local micros = tonumber(t[1]) * 1000000 + tonumber(t[2])
  local fresh = string.format('%016d', 9007199254740991 - micros) .. ':' .. player
  if entry then redis.call('ZREM', KEYS[3], entry) end
  redis.call('ZADD', KEYS[3], measure, fresh)
  redis.call('HSET', KEYS[2], 'entry', fresh)
  entry = fresh
  best = 1
end
local rank = entry and redis.call('ZREVRANK', KEYS[3], entry)
redis.call('HSET', KEYS[1], 'status', 'accepted', 'verified', ARGV[3], 'rank', rank and (rank + 1) or 0, 'worker', ARGV[8],
           'best', best)
-- Only the journal behind a board entry is kept (Finish moves it to the player's shard).
if best == 0 then redis.call('DEL', KEYS[4]) end
redis.call('RPUSH', KEYS[5], ARGV[10])
return 'accepted'
)LUA";

// A submission's record, made or taken up again. KEYS: run, journal, session. ARGV: player, name,
// score, journal (compressed). Returns new, again (a refusal of the chain tried again), known,
// waiting:ENTRY (waiting, queued as stream entry ENTRY, or "waiting:" when its queueing was cut
// short), other (the run is another player's) or session (the session is).
const char* kEnqueueScript = R"LUA(
local owner = redis.call('GET', KEYS[3])
if owner and owner ~= ARGV[1] then return 'session' end
local r = redis.call('HMGET', KEYS[1], 'status', 'player', 'queued', 'final')
local st = r[1]
if st then
  if r[2] and r[2] ~= ARGV[1] then return 'other' end
  if st == 'accepted' then return 'known' end
  if st == 'refused' then
    if r[4] == '1' then return 'known' end
    redis.call('HDEL', KEYS[1], 'reason', 'final', 'chain', 'queued')
    redis.call('PERSIST', KEYS[1])
  elseif r[3] then
    return 'waiting:' .. r[3]
  end
end
redis.call('HSET', KEYS[1], 'status', 'pending', 'player', ARGV[1], 'name', ARGV[2], 'score', ARGV[3])
redis.call('SET', KEYS[2], ARGV[4])
return st and 'again' or 'new'
)LUA";

// The player of a board row ("<16 digits>:<player>", or the player alone in rows kept before).
std::string PlayerOfEntry(const std::string& entry) {
    // Only the first colon splits, since the digits before it hold none: "7307199254740991:a:b"
    // gives "a:b".
    const size_t colon = entry.find(':');
    return colon == std::string::npos ? entry : entry.substr(colon + 1);
}

// Keeps a journal behind a board entry unless the one kept is better. KEYS: kept. ARGV: score, run
// id, journal.
const char* kKeepScript = R"LUA(
local kept = tonumber(redis.call('HGET', KEYS[1], 'score'))
if kept and kept >= tonumber(ARGV[1]) then return 0 end
redis.call('HSET', KEYS[1], 'score', ARGV[1], 'run', ARGV[2], 'journal', ARGV[3])
return 1
)LUA";

// `error` is written only on failure, so a caller's earlier text survives a good reply.
bool Failed(const Reply& r, std::string& error) {
    if (!r.IsError()) return false;
    error = r.str;
    return true;
}
}  // namespace

// Redis Cluster hashes only the part in braces, and a script's keys must share one slot; a key
// built without this tag could not be passed to the scripts next to the others.
std::string BoardKey(const std::string& board, const std::string& what) { return "hf:{" + board + "}:" + what; }

// Equal journals give equal ids, which is how a repeated submission meets its first record.
// Changing a single byte makes another run.
std::string RunId(const std::string& journal) { return Sha256Hex(journal); }

// The remainder lies in 0 to streams - 1, the same numbers StreamKeys lists. With 4 streams, a
// checksum of 10 gives "hf:runs:{2}". Writers and verifiers must use the same count, or a board's
// runs can land in a stream that is not read.
std::string StreamKey(const std::string& board, int streams) {
    if (streams <= 1) return kStream;
    return std::string(kStream) + ":{" + std::to_string(Crc16(board) % static_cast<unsigned>(streams)) + "}";
}

// One stream keeps the plain name without a number, matching StreamKey; the two must change
// together.
std::vector<std::string> StreamKeys(int streams) {
    if (streams <= 1) return {kStream};
    std::vector<std::string> out;
    for (int i = 0; i < streams; ++i) out.push_back(std::string(kStream) + ":{" + std::to_string(i) + "}");
    return out;
}

bool EnsureGroup(Redis& redis, const std::string& stream, std::string& error) {
    // Starting the group at "0" rather than "$" delivers entries added before the group existed.
    // MKSTREAM creates the stream when there is none yet.
    Reply r = redis.Command({"XGROUP", "CREATE", stream, kGroup, "0", "MKSTREAM"});
    // BUSYGROUP means that the group exists already, so several verifiers may call this at the
    // same time and all succeed.
    if (r.IsError() && r.str.rfind("BUSYGROUP", 0) != 0) {
        error = r.str;
        return false;
    }
    return true;
}

// Works in the order record and journal, stream entry, then the run's "queued" field. A stop after
// the first step leaves a pending run without "queued", which the script reports as "waiting:",
// and the next send carries on from there.
EnqueueResult Enqueue(Redis& redis, const std::string& board, const std::string& id, const std::string& player,
                      const std::string& name, int64_t score, const std::string& session, const std::string& journal,
                      std::string& error, const QueueOptions& queue) {
    const std::string stream = StreamKey(board, queue.streams);
    const std::string run = BoardKey(board, "run:" + id);
    // The script decides and writes in one step, so two simultaneous sends cannot both create the
    // record. The session's owner is checked first, before the run's own state is looked at.
    Reply r = redis.Command({"EVAL", kEnqueueScript, "3", run, BoardKey(board, "journal:" + id), BoardKey(board, "session:" + session),
                             player, name, std::to_string(score), Compress(journal)});
    if (Failed(r, error)) return EnqueueResult::Failed;
    if (r.str == "known") return EnqueueResult::Known;
    if (r.str == "other") return EnqueueResult::OtherPlayer;
    if (r.str == "session") return EnqueueResult::OtherSession;
    const bool waiting = r.str.rfind("waiting:", 0) == 0;
    if (waiting) {
        // Waiting: queued again only when the attempt that made it stopped before queueing it, or its
        // stream entry was trimmed before a verifier read it.
        const std::string entry = r.str.substr(8);
        if (!entry.empty()) {
            // A range from an id to itself returns that entry, or an empty list once it has been
            // trimmed or deleted. An empty list falls through to queue the run again, except when
            // the recorded entry is "1".
            Reply there = redis.Command({"XRANGE", stream, entry, entry});
            if (Failed(there, error)) return EnqueueResult::Failed;
            if (!there.elements.empty() || entry == "1") return EnqueueResult::Known;
        }
    }
    // The stream names the run only once its record and journal are written (the script above; in a
    // cluster the stream's shard is another node). With replicas to confirm, the record and the
    // journal are on a replica before the stream names them, and the entry before the run is said to
    // be queued: a failover then never leaves an entry whose run is gone, nor a queued run without
    // its entry.
    if (!Replicated(redis, board, id, queue.replicasAck, 1000)) {
        error = "the replicas did not confirm the run";
        return EnqueueResult::Failed;
    }
    // With "~" Redis trims only where it is cheap, so the stream may hold somewhat more than
    // streamMax. The reply is the new entry's id, stored below as "queued".
    Reply added = redis.Command({"XADD", stream, "MAXLEN", "~", std::to_string(queue.streamMax), "*", "board", board, "id", id});
    if (Failed(added, error)) return EnqueueResult::Failed;
    if (queue.replicasAck > 0) {
        // WAIT counts replicas for the writes of this connection, so it must go to the node that
        // took the XADD, which can be another than the run's. On timeout it returns the lower
        // count rather than an error, hence the comparison.
        Reply wait = redis.CommandFor(stream, {"WAIT", std::to_string(queue.replicasAck), "1000"});
        if (wait.type != Reply::Type::Integer || wait.integer < queue.replicasAck) {
            error = "the replicas did not confirm the stream entry";
            return EnqueueResult::Failed;
        }
    }
    // Written last: stopping before it makes the next send add a second entry for the run. That is
    // harmless to the verdict, as Commit leaves a decided run as it is.
    if (Failed(redis.Command({"HSET", run, "queued", added.str}), error)) return EnqueueResult::Failed;
    return waiting ? EnqueueResult::Known : EnqueueResult::Queued;
}

// A player without a verified session gets the hash of kFreshProfile, the same profile Commit's
// script compares a first session with. The empty result is left for Redis errors, so callers can
// tell the two apart.
std::string VerifiedProfileHash(Redis& redis, const std::string& board, const std::string& player) {
    Reply r = redis.Command({"HGET", BoardKey(board, "player:" + player), "profileHash"});
    if (r.IsError()) return "";
    return r.IsNil() || r.str.empty() ? scores_wire::ProfileHash(kFreshProfile) : r.str;
}

// Searches from the back, so the last end line counts, and keeps the newline before it: "a\nb\nend
// 5" gives "a\nb\n". Without an end line the whole journal is returned. Commit stores the length
// and hash of this text, so a change here would break the match with cuts already recorded.
std::string CutLines(const std::string& journal) {
    const size_t end = journal.rfind("\nend ");
    if (end != std::string::npos) return journal.substr(0, end + 1);
    // The search above needs a newline in front, so a journal that opens with its end line is
    // caught here and has no lines before it.
    return journal.rfind("end ", 0) == 0 ? std::string() : journal;
}

// The verifier depends on the two outcomes: nullopt makes it try the entry again, while an empty
// string makes it drop the entry. A journal that does not decompress counts as empty.
std::optional<std::string> PendingJournal(Redis& redis, const std::string& board, const std::string& id) {
    Reply r = redis.Command({"GET", BoardKey(board, "journal:" + id)});
    if (r.IsError()) return std::nullopt;
    if (r.IsNil()) return std::string();
    return Decompress(r.str, kMaxInputScriptBytes).value_or(std::string());
}

std::string KeptJournal(Redis& redis, const std::string& board, const std::string& player) {
    // The tag here is the player, not the board, so this key can be on another shard than the
    // board's. That is why Finish copies the journal across instead of the commit script.
    Reply r = redis.Command({"HGET", "hf:kept:{" + player + "}:" + board, "journal"});
    if (r.type != Reply::Type::String) return {};
    return Decompress(r.str, kMaxInputScriptBytes).value_or(std::string());
}

bool Replicated(Redis& redis, const std::string& board, const std::string& id, int replicas, int timeoutMs) {
    if (replicas <= 0) return true;
    const std::string run = BoardKey(board, "run:" + id);
    // The value is not read here; the write gives this connection an offset on the shard. Replicas
    // apply a shard's writes in order, so one that holds this write holds the earlier ones too.
    if (redis.Command({"HSET", run, "acked", "1"}).IsError()) return false;
    // WAIT returns when the time is up even with too few replicas, so the count decides. A timeout
    // of 0 would block without limit.
    Reply r = redis.CommandFor(run, {"WAIT", std::to_string(replicas), std::to_string(timeoutMs)});
    return r.type == Reply::Type::Integer && r.integer >= replicas;
}

// Confirms the verdict, copies the journal, deletes the waiting one and only then drops the stream
// entry. A false return at an earlier step leaves the entry pending, so the caller can run it all
// again.
bool Finish(Redis& redis, const std::string& board, const std::string& id, const std::string& stream, const std::string& streamId,
            int replicasAck) {
    const std::string journalKey = BoardKey(board, "journal:" + id);
    if (replicasAck > 0 && !Replicated(redis, board, id, replicasAck, 500)) return false;
    Reply run = redis.Command({"HMGET", BoardKey(board, "run:" + id), "status", "best", "player", "verified"});
    if (run.IsError() || run.elements.size() != 4) return false;
    if (run.elements[0].str == "accepted" && run.elements[1].str == "1") {
        Reply journal = redis.Command({"GET", journalKey});
        if (journal.IsError()) return false;
        // No journal here means that an earlier pass already copied and deleted it, so the
        // remaining steps simply continue.
        if (journal.type == Reply::Type::String) {
            // The journal moves still compressed. The script keeps what is there when its score is
            // equal or higher, so repeating the call with the same run changes nothing.
            Reply kept = redis.Command({"EVAL", kKeepScript, "1", "hf:kept:{" + run.elements[2].str + "}:" + board, run.elements[3].str, id,
                                        journal.str});
            if (kept.IsError()) return false;
        }
    }
    // A pending run still needs its journal for verification. For other runs the key may be gone
    // already, and DEL of a missing key is no error.
    if (run.elements[0].str != "pending" && redis.Command({"DEL", journalKey}).IsError()) return false;
    // XACK takes the entry off the group's pending list and XDEL off the stream; deleting alone
    // would leave it pending for a consumer.
    std::vector<Reply> done = redis.Pipeline({{"XACK", stream, kGroup, streamId}, {"XDEL", stream, streamId}});
    for (const Reply& r : done)
        if (r.IsError()) return false;
    return true;
}

std::optional<RunState> ReadRun(Redis& redis, const std::string& board, const std::string& id) {
    Reply r = redis.Command({"HMGET", BoardKey(board, "run:" + id), "status", "reason", "player", "name", "score", "verified", "rank",
                             "final", "chain"});
    // HMGET answers one element per field, nil where it is missing, so an unknown run comes back
    // with an empty status, not as nullopt. The count and the indexes below follow the field order
    // above.
    if (r.IsError() || r.elements.size() != 9) return std::nullopt;
    RunState s;
    s.status = r.elements[0].str;
    s.reason = r.elements[1].str;
    s.player = r.elements[2].str;
    s.name = r.elements[3].str;
    s.claimed = Number(r.elements[4].str);
    s.verified = Number(r.elements[5].str);
    s.rank = Number(r.elements[6].str);
    s.final = r.elements[7].str == "1";
    s.chain = r.elements[8].str == "1";
    return s;
}

// Gathers what the script cannot work out itself, the SHA-256 values and the player's key, then
// lets it decide. The result is the run's status, which can be an older verdict, or "missing" when
// there is no record.
std::string Commit(Redis& redis, const std::string& board, const std::string& id, const Verdict& v, const std::string& journal,
                   const std::string& worker) {
    Reply player = redis.Command({"HGET", BoardKey(board, "run:" + id), "player"});
    if (player.IsError()) return "";
    // The cut the player's record holds: this journal must start with its lines to be a longer cut
    // of it. Read before the script, which checks that the record still names that cut.
    Reply held = redis.Command({"HMGET", BoardKey(board, "player:" + player.str), "cutLen"});
    if (held.IsError() || held.elements.size() != 1) return "";
    std::string probe;
    if (!held.elements[0].IsNil()) {
        const size_t len = static_cast<size_t>(std::max<int64_t>(0, Number(held.elements[0].str)));
        // With a held cutLen of 120 and a journal of 400 bytes, this hashes the first 120 bytes,
        // which match the held cutHash only if the journal starts with the same lines. A shorter
        // journal leaves the probe empty, which matches no hash.
        if (len <= journal.size()) probe = Sha256Hex(std::string_view(journal).substr(0, len));
    }
    const std::string cut = CutLines(journal);
    // The order must follow the script's numbering: six keys, then ARGV 1 to 16. The last is
    // cutLen exactly as read, because the script compares it as text; if another commit changed it
    // meanwhile, a cut of that session is refused without being final.
    Reply r = redis.Command({"EVAL", kCommitScript, "6", BoardKey(board, "run:" + id), BoardKey(board, "player:" + player.str),
                             BoardKey(board, "board"), BoardKey(board, "journal:" + id), BoardKey(board, "accepted:" + player.str),
                             BoardKey(board, "session:" + v.session), v.ok ? "1" : "0", v.reason, std::to_string(v.measure),
                             v.startProfile, v.endProfile, v.session, std::to_string(v.frames), worker, kFreshProfile, id,
                             std::to_string(kRefusedTtlSeconds), std::to_string(cut.size()), Sha256Hex(cut), probe,
                             scores_wire::ProfileHash(v.endProfile), held.elements[0].IsNil() ? std::string() : held.elements[0].str});
    if (r.IsError()) return "";
    return r.str;
}

namespace {
// The board's rows from rank `from` + 1 to rank `to` + 1 (0-based, both included), with their names.
std::vector<Row> Rows(Redis& redis, const std::string& board, int64_t from, int64_t to) {
    std::vector<Row> rows;
    // Equal scores come in reverse order of member text. Members start with 9007199254740991 minus
    // the time in microseconds, so an earlier score has the larger digits and stands first.
    Reply r = redis.Command({"ZREVRANGE", BoardKey(board, "board"), std::to_string(from), std::to_string(to), "WITHSCORES"});
    if (r.type != Reply::Type::Array) return rows;
    std::vector<std::vector<std::string>> names;
    // WITHSCORES returns a flat list of member, score, member, score, hence the step of two.
    for (size_t i = 0; i + 1 < r.elements.size(); i += 2) {
        Row row;
        // Computed before the row is added: with from = 5 the first row gets rank 6.
        row.rank = from + static_cast<int64_t>(rows.size()) + 1;
        row.player = PlayerOfEntry(r.elements[i].str);
        row.score = Number(r.elements[i + 1].str);
        rows.push_back(row);
        names.push_back({"HGET", BoardKey(board, "player:" + row.player), "name"});
    }
    if (names.empty()) return rows;
    // Replies come in the order of the commands, so index i is the name for rows[i], and the whole
    // page costs one pipeline instead of a call per row.
    std::vector<Reply> got = redis.Pipeline(names);
    for (size_t i = 0; i < rows.size() && i < got.size(); ++i) rows[i].name = got[i].str;
    return rows;
}
}  // namespace

// The end rank is included, so n = 10 asks for ranks 0 to 9.
std::vector<Row> Top(Redis& redis, const std::string& board, int n) { return Rows(redis, board, 0, n - 1); }

// On success `neighbours` holds the player's own row as well as those around it.
std::optional<Row> PlayerRow(Redis& redis, const std::string& board, const std::string& player, int around,
                             std::vector<Row>& neighbours) {
    neighbours.clear();
    Reply entry = redis.Command({"HGET", BoardKey(board, "player:" + player), "entry"});
    if (entry.IsError()) return std::nullopt;
    // The board's member carries the time of the score, so it cannot be built from the player's
    // name; the record's "entry" field holds it. Without that field, the row is looked up under
    // the bare player.
    Reply rank = redis.Command({"ZREVRANK", BoardKey(board, "board"), entry.IsNil() ? player : entry.str});
    if (rank.type != Reply::Type::Integer) return std::nullopt;
    // Clamped because a negative index counts from the end in Redis. Rank 1 with around = 3 reads
    // 0 to 4.
    const int64_t from = std::max<int64_t>(0, rank.integer - around);
    neighbours = Rows(redis, board, from, rank.integer + around);
    // The rank and the rows are read separately, so the board can change in between. The player is
    // looked up again by name, and the result is empty if the row has left the window.
    for (const Row& row : neighbours)
        if (row.player == player) return row;
    return std::nullopt;
}

bool UnderRate(Redis& redis, const std::string& tag, int limit, int64_t minute) {
    const std::string k = "hf:rate:{" + tag + "}:" + std::to_string(minute);
    // Each minute has its own counter, which expires by itself two minutes after its last request.
    std::vector<Reply> r = redis.Pipeline({{"INCR", k}, {"EXPIRE", k, "120"}});
    if (r.empty() || r[0].type != Reply::Type::Integer) return true;  // Redis trouble is answered elsewhere
    // The request is counted before the comparison: with a limit of 3 the third passes and the
    // fourth does not, and refused requests count too.
    return r[0].integer <= limit;
}

}  // namespace hf::scores
