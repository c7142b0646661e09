#include "server/Scores.h"

#include <openssl/evp.h>

#include <charconv>

#include "backend/headless/InputScript.h"
#include "server/Compress.h"
#include "server/RedisCluster.h"

namespace hf::scores {

namespace {
int64_t Number(const std::string& s) {
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The verdict and its effects in one step. KEYS: run, player, board, journal, accepted list.
// ARGV: ok, reason, measure, startProfile, endProfile, session, frames, worker, fresh profile, run id,
// seconds a refused record is kept.
const char* kCommitScript = R"LUA(
local st = redis.call('HGET', KEYS[1], 'status')
if st ~= 'pending' then return st or 'missing' end
local player = redis.call('HGET', KEYS[1], 'player')
local name = redis.call('HGET', KEYS[1], 'name')
local claimed = tonumber(redis.call('HGET', KEYS[1], 'score'))
local function refuse(reason)
  redis.call('HSET', KEYS[1], 'status', 'refused', 'reason', reason, 'worker', ARGV[8])
  redis.call('EXPIRE', KEYS[1], ARGV[11])
  redis.call('DEL', KEYS[4])
  return 'refused'
end
if ARGV[1] ~= '1' then return refuse(ARGV[2]) end
local measure = tonumber(ARGV[3])
if measure ~= claimed then
  return refuse('score differs: the replay scored ' .. ARGV[3] .. ', the submission claims ' .. tostring(claimed))
end
local p = redis.call('HMGET', KEYS[2], 'profile', 'startProfile', 'session', 'frames')
local current = p[1] or ARGV[9]
-- A longer cut of the session verified last starts where that one started.
local extends = p[3] and p[3] ~= '' and p[3] == ARGV[6] and p[2] == ARGV[4] and tonumber(ARGV[7]) > tonumber(p[4])
if ARGV[4] ~= current and not extends then
  return refuse('the session does not start from the profile of the player\'s last verified session')
end
redis.call('HSET', KEYS[2], 'name', name, 'profile', ARGV[5], 'startProfile', ARGV[4], 'session', ARGV[6], 'frames', ARGV[7])
local best = 0
if measure > 0 then best = redis.call('ZADD', KEYS[3], 'GT', 'CH', measure, player) end
local rank = redis.call('ZREVRANK', KEYS[3], player)
redis.call('HSET', KEYS[1], 'status', 'accepted', 'verified', ARGV[3], 'rank', rank and (rank + 1) or 0, 'worker', ARGV[8],
           'best', best)
-- Only the journal behind a board entry is kept (Finish moves it to the player's shard).
if best == 0 then redis.call('DEL', KEYS[4]) end
redis.call('RPUSH', KEYS[5], ARGV[10])
return 'accepted'
)LUA";

// Keeps a journal behind a board entry unless the one kept is better. KEYS: kept. ARGV: score, run
// id, journal.
const char* kKeepScript = R"LUA(
local kept = tonumber(redis.call('HGET', KEYS[1], 'score'))
if kept and kept >= tonumber(ARGV[1]) then return 0 end
redis.call('HSET', KEYS[1], 'score', ARGV[1], 'run', ARGV[2], 'journal', ARGV[3])
return 1
)LUA";

bool Failed(const Reply& r, std::string& error) {
    if (!r.IsError()) return false;
    error = r.str;
    return true;
}
}  // namespace

std::string BoardKey(const std::string& board, const std::string& what) { return "hf:{" + board + "}:" + what; }

std::string RunId(const std::string& journal) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(journal.data(), journal.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string StreamKey(const std::string& board, int streams) {
    if (streams <= 1) return kStream;
    return std::string(kStream) + ":{" + std::to_string(Crc16(board) % static_cast<unsigned>(streams)) + "}";
}

std::vector<std::string> StreamKeys(int streams) {
    if (streams <= 1) return {kStream};
    std::vector<std::string> out;
    for (int i = 0; i < streams; ++i) out.push_back(std::string(kStream) + ":{" + std::to_string(i) + "}");
    return out;
}

bool EnsureGroup(Redis& redis, const std::string& stream, std::string& error) {
    Reply r = redis.Command({"XGROUP", "CREATE", stream, kGroup, "0", "MKSTREAM"});
    if (r.IsError() && r.str.rfind("BUSYGROUP", 0) != 0) {
        error = r.str;
        return false;
    }
    return true;
}

bool Enqueue(Redis& redis, const std::string& board, const std::string& id, const std::string& player,
             const std::string& name, int64_t score, const std::string& journal, std::string& error, bool* known,
             const QueueOptions& queue) {
    if (known) *known = false;
    const std::string stream = StreamKey(board, queue.streams);
    const std::string run = BoardKey(board, "run:" + id);
    Reply fresh = redis.Command({"HSETNX", run, "status", "pending"});
    if (Failed(fresh, error)) return false;
    if (fresh.integer == 0) {
        // Known already: an accepted or waiting run counts once; a refused one may be tried again (a
        // session sent before the one it follows fits once that one is in). A waiting run is queued
        // again when the attempt that made it stopped before queueing it, or its stream entry was
        // trimmed before a verifier read it.
        Reply seen = redis.Command({"HMGET", run, "status", "queued"});
        if (Failed(seen, error)) return false;
        if (seen.elements.size() != 2) {
            error = "unexpected reply";
            return false;
        }
        const std::string& status = seen.elements[0].str;
        if (status == "refused") {
            std::vector<Reply> reset = redis.Pipeline({{"HSET", run, "status", "pending"}, {"PERSIST", run}});
            for (const Reply& r : reset)
                if (Failed(r, error)) return false;
        } else {
            if (known) *known = true;
            if (status != "pending") return true;
            const std::string& entry = seen.elements[1].str;
            if (!entry.empty()) {
                Reply there = redis.Command({"XRANGE", stream, entry, entry});
                if (Failed(there, error)) return false;
                if (!there.elements.empty() || entry == "1") return true;
            }
        }
    }
    const std::vector<std::string> add = {"XADD", stream, "MAXLEN", "~", std::to_string(queue.streamMax), "*", "board", board, "id", id};
    std::vector<std::vector<std::string>> steps = {
        {"HSET", run, "player", player, "name", name, "score", std::to_string(score)},
        {"SET", BoardKey(board, "journal:" + id), Compress(journal)},
    };
    // The stream names the run only once its record and journal are written: on one node the
    // pipeline's order does that; in a cluster the stream's shard is another node, so the entry
    // waits for the answers. With replicas to confirm, the record and the journal are on a replica
    // before the stream names them, and the entry before the run is said to be queued: a failover
    // then never leaves an entry whose run is gone, nor a queued run without its entry.
    const bool separate = redis.IsCluster() || queue.replicasAck > 0;
    if (!separate) steps.push_back(add);
    std::vector<Reply> r = redis.Pipeline(steps);
    for (const Reply& x : r)
        if (Failed(x, error)) return false;
    std::string entry = separate ? std::string() : r[2].str;
    if (separate) {
        if (!Replicated(redis, board, id, queue.replicasAck, 1000)) {
            error = "the replicas did not confirm the run";
            return false;
        }
        Reply added = redis.Command(add);
        if (Failed(added, error)) return false;
        if (queue.replicasAck > 0) {
            Reply wait = redis.CommandFor(stream, {"WAIT", std::to_string(queue.replicasAck), "1000"});
            if (wait.type != Reply::Type::Integer || wait.integer < queue.replicasAck) {
                error = "the replicas did not confirm the stream entry";
                return false;
            }
        }
        entry = added.str;
    }
    return !Failed(redis.Command({"HSET", run, "queued", entry}), error);
}

std::optional<std::string> PendingJournal(Redis& redis, const std::string& board, const std::string& id) {
    Reply r = redis.Command({"GET", BoardKey(board, "journal:" + id)});
    if (r.IsError()) return std::nullopt;
    if (r.IsNil()) return std::string();
    return Decompress(r.str, kMaxInputScriptBytes).value_or(std::string());
}

std::string KeptJournal(Redis& redis, const std::string& board, const std::string& player) {
    Reply r = redis.Command({"HGET", "hf:kept:{" + player + "}:" + board, "journal"});
    if (r.type != Reply::Type::String) return {};
    return Decompress(r.str, kMaxInputScriptBytes).value_or(std::string());
}

bool Replicated(Redis& redis, const std::string& board, const std::string& id, int replicas, int timeoutMs) {
    if (replicas <= 0) return true;
    const std::string run = BoardKey(board, "run:" + id);
    if (redis.Command({"HSET", run, "acked", "1"}).IsError()) return false;
    Reply r = redis.CommandFor(run, {"WAIT", std::to_string(replicas), std::to_string(timeoutMs)});
    return r.type == Reply::Type::Integer && r.integer >= replicas;
}

bool Finish(Redis& redis, const std::string& board, const std::string& id, const std::string& stream, const std::string& streamId,
            int replicasAck) {
    const std::string journalKey = BoardKey(board, "journal:" + id);
    if (replicasAck > 0 && !Replicated(redis, board, id, replicasAck, 500)) return false;
    Reply run = redis.Command({"HMGET", BoardKey(board, "run:" + id), "status", "best", "player", "verified"});
    if (run.IsError() || run.elements.size() != 4) return false;
    if (run.elements[0].str == "accepted" && run.elements[1].str == "1") {
        Reply journal = redis.Command({"GET", journalKey});
        if (journal.IsError()) return false;
        if (journal.type == Reply::Type::String) {
            Reply kept = redis.Command({"EVAL", kKeepScript, "1", "hf:kept:{" + run.elements[2].str + "}:" + board, run.elements[3].str, id,
                                        journal.str});
            if (kept.IsError()) return false;
        }
    }
    if (run.elements[0].str != "pending" && redis.Command({"DEL", journalKey}).IsError()) return false;
    std::vector<Reply> done = redis.Pipeline({{"XACK", stream, kGroup, streamId}, {"XDEL", stream, streamId}});
    for (const Reply& r : done)
        if (r.IsError()) return false;
    return true;
}

std::optional<RunState> ReadRun(Redis& redis, const std::string& board, const std::string& id) {
    Reply r = redis.Command({"HMGET", BoardKey(board, "run:" + id), "status", "reason", "player", "name", "score", "verified", "rank"});
    if (r.IsError() || r.elements.size() != 7) return std::nullopt;
    RunState s;
    s.status = r.elements[0].str;
    s.reason = r.elements[1].str;
    s.player = r.elements[2].str;
    s.name = r.elements[3].str;
    s.claimed = Number(r.elements[4].str);
    s.verified = Number(r.elements[5].str);
    s.rank = Number(r.elements[6].str);
    return s;
}

std::string Commit(Redis& redis, const std::string& board, const std::string& id, const Verdict& v, const std::string& worker) {
    Reply player = redis.Command({"HGET", BoardKey(board, "run:" + id), "player"});
    if (player.IsError()) return "";
    Reply r = redis.Command({"EVAL", kCommitScript, "5", BoardKey(board, "run:" + id), BoardKey(board, "player:" + player.str),
                             BoardKey(board, "board"), BoardKey(board, "journal:" + id), BoardKey(board, "accepted:" + player.str),
                             v.ok ? "1" : "0", v.reason, std::to_string(v.measure), v.startProfile, v.endProfile, v.session,
                             std::to_string(v.frames), worker, kFreshProfile, id, std::to_string(kRefusedTtlSeconds)});
    if (r.IsError()) return "";
    return r.str;
}

namespace {
// The board's rows from rank `from` + 1 to rank `to` + 1 (0-based, both included), with their names.
std::vector<Row> Rows(Redis& redis, const std::string& board, int64_t from, int64_t to) {
    std::vector<Row> rows;
    Reply r = redis.Command({"ZREVRANGE", BoardKey(board, "board"), std::to_string(from), std::to_string(to), "WITHSCORES"});
    if (r.type != Reply::Type::Array) return rows;
    std::vector<std::vector<std::string>> names;
    for (size_t i = 0; i + 1 < r.elements.size(); i += 2) {
        Row row;
        row.rank = from + static_cast<int64_t>(rows.size()) + 1;
        row.player = r.elements[i].str;
        row.score = Number(r.elements[i + 1].str);
        rows.push_back(row);
        names.push_back({"HGET", BoardKey(board, "player:" + row.player), "name"});
    }
    if (names.empty()) return rows;
    std::vector<Reply> got = redis.Pipeline(names);
    for (size_t i = 0; i < rows.size() && i < got.size(); ++i) rows[i].name = got[i].str;
    return rows;
}
}  // namespace

std::vector<Row> Top(Redis& redis, const std::string& board, int n) { return Rows(redis, board, 0, n - 1); }

std::optional<Row> PlayerRow(Redis& redis, const std::string& board, const std::string& player, int around,
                             std::vector<Row>& neighbours) {
    neighbours.clear();
    Reply rank = redis.Command({"ZREVRANK", BoardKey(board, "board"), player});
    if (rank.type != Reply::Type::Integer) return std::nullopt;
    const int64_t from = std::max<int64_t>(0, rank.integer - around);
    neighbours = Rows(redis, board, from, rank.integer + around);
    for (const Row& row : neighbours)
        if (row.player == player) return row;
    return std::nullopt;
}

bool UnderRate(Redis& redis, const std::string& tag, int limit, int64_t minute) {
    const std::string k = "hf:rate:{" + tag + "}:" + std::to_string(minute);
    std::vector<Reply> r = redis.Pipeline({{"INCR", k}, {"EXPIRE", k, "120"}});
    if (r.empty() || r[0].type != Reply::Type::Integer) return true;  // Redis trouble is answered elsewhere
    return r[0].integer <= limit;
}

}  // namespace hf::scores
