#include "server/Verifier.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "app/scores/Verify.h"
#include "server/Scores.h"

namespace hf::scores {

namespace {

struct Entry {
    std::string stream, streamId, board, id;
};

// The entries of an XREADGROUP / XAUTOCLAIM list of [id, [field, value, ...]].
void ReadEntries(const Reply& list, const std::string& stream, std::vector<Entry>& out) {
    for (const Reply& e : list.elements) {
        if (e.elements.size() != 2) continue;
        Entry entry;
        entry.stream = stream;
        entry.streamId = e.elements[0].str;
        const Reply& fields = e.elements[1];
        for (size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
            if (fields.elements[i].str == "board") entry.board = fields.elements[i + 1].str;
            if (fields.elements[i].str == "id") entry.id = fields.elements[i + 1].str;
        }
        out.push_back(entry);
    }
}

// A verifier keeps the game of the sessions it verified last (SessionReplays); the player's next
// cut is routed to it: whoever reads the entry hands it to that verifier's pending list (XCLAIM),
// which it reads a few times a second. Only to a verifier that is alive (its heartbeat key): an
// entry handed to one that stops is taken over after the group's idle time, like any other.
constexpr int kHoldSeconds = 300;
std::string HolderKey(const std::string& board, const std::string& player) { return BoardKey(board, "holder:" + player); }
std::string HeartbeatKey(const std::string& name) { return "hf:verifier:{" + name + "}"; }

bool HandOver(Redis& redis, const VerifierOptions& o, const Entry& e, const std::string& player) {
    if (player.empty()) return false;
    Reply holder = redis.Command({"GET", HolderKey(e.board, player)});
    if (holder.type != Reply::Type::String || holder.str == o.name) return false;
    if (redis.Command({"EXISTS", HeartbeatKey(holder.str)}).integer != 1) return false;
    Reply claimed = redis.Command({"XCLAIM", e.stream, kGroup, holder.str, "0", e.streamId});
    return claimed.type == Reply::Type::Array && !claimed.elements.empty();
}

// False when Redis failed (the entry stays pending and comes back).
bool Process(Redis& redis, const VerifierOptions& o, SessionReplays& replays, const Entry& e) {
    if (e.board.empty() || e.id.empty()) {  // trimmed or deleted under us: nothing to verify
        std::vector<Reply> r = redis.Pipeline({{"XACK", e.stream, kGroup, e.streamId}, {"XDEL", e.stream, e.streamId}});
        return !r.empty() && !r[0].IsError();
    }
    std::optional<RunState> run = ReadRun(redis, e.board, e.id);
    if (!run) return false;
    if (run->status == "pending" && HandOver(redis, o, e, run->player)) return true;
    if (run->status == "pending") {
        std::optional<std::string> journal = PendingJournal(redis, e.board, e.id);
        if (!journal) return false;
        Verdict v;
        if (journal->empty()) {
            // Lost with a shard's unreplicated writes: no verdict (the run was never seen whole);
            // the entry goes, and the client's next send of the run queues it again.
            std::cerr << "holdfire-scores verifier " << o.name << ": run " << e.id << " has no journal; left for its client to send again\n";
            std::vector<Reply> r = redis.Pipeline({{"XACK", e.stream, kGroup, e.streamId}, {"XDEL", e.stream, e.streamId}});
            return !r.empty() && !r[0].IsError();
        }
        SessionVerdict s;
        try {
            s = replays.Verify(*journal, o.contentDir, o.limits);
        } catch (const std::exception& ex) {
            s.ok = false;
            s.reason = std::string("the replay failed: ") + ex.what();
        }
        v.ok = s.ok;
        v.reason = s.reason;
        v.measure = s.measure;
        v.startProfile = s.startProfile;
        v.endProfile = s.endProfile;
        v.session = s.session;
        v.frames = s.frames;
        // This verifier holds the session's game now: the session's next cut is for it.
        if (s.ok) redis.Command({"SET", HolderKey(e.board, run->player), o.name, "EX", std::to_string(kHoldSeconds)});
        if (Commit(redis, e.board, e.id, v, *journal, o.name).empty()) return false;
    }
    // Decided (now or before a restart): each run is verified once, and what follows its verdict is
    // finished here.
    return Finish(redis, e.board, e.id, e.stream, e.streamId, o.replicasAck);
}

}  // namespace

int RunVerifier(const VerifierOptions& o, const std::atomic<bool>& stopSignal) {
    // A verifier of a front end that is gone has no one to stop it.
    auto stopped = [&] { return stopSignal || (o.parent > 0 && getppid() != o.parent); };
    Redis redis(o.redis);
    std::string error;
    const std::vector<std::string> streams = StreamKeys(o.streams);
    for (const std::string& stream : streams)
        while (!stopped() && !EnsureGroup(redis, stream, error)) {
            std::cerr << "holdfire-scores verifier " << o.name << ": " << error << "; trying again\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    std::vector<bool> backlog(streams.size(), true);  // first the runs this consumer had taken and not finished
    auto lastClaim = std::chrono::steady_clock::time_point{};
    size_t turn = 0;
    // Entries whose verdict or what follows it could not be written (a shard failing over, its
    // replicas not answering): tried again after a pause, before new ones.
    std::vector<Entry> retry;
    // The sessions verified lately, kept so that the next cut of one plays only its new frames.
    SessionReplays replays(static_cast<size_t>(o.keepSessions));
    auto retryAt = std::chrono::steady_clock::time_point{};
    auto beatAt = std::chrono::steady_clock::time_point{}, ownAt = beatAt;
    while (!stopped()) {
        std::vector<Entry> entries;
        auto now = std::chrono::steady_clock::now();
        if (now >= beatAt) {
            redis.Command({"SET", HeartbeatKey(o.name), "1", "PX", "5000"});
            beatAt = now + std::chrono::seconds(1);
        }
        if (!retry.empty() && now >= retryAt) entries.swap(retry);
        // Entries handed to this verifier (its pending list), but not those waiting to be retried.
        if (now >= ownAt) {
            ownAt = now + std::chrono::milliseconds(100);
            for (const std::string& stream : streams) {
                Reply own = redis.Command({"XREADGROUP", "GROUP", kGroup, o.name, "COUNT", "8", "STREAMS", stream, "0"});
                std::vector<Entry> mine;
                for (const Reply& st : own.elements)
                    if (st.elements.size() == 2) ReadEntries(st.elements[1], stream, mine);
                for (Entry& m : mine) {
                    auto same = [&](const Entry& x) { return x.streamId == m.streamId && x.stream == m.stream; };
                    if (std::none_of(retry.begin(), retry.end(), same) && std::none_of(entries.begin(), entries.end(), same)) entries.push_back(m);
                }
            }
        }
        if (now - lastClaim > std::chrono::milliseconds(o.claimIdleMs / 3 + 1)) {
            lastClaim = now;
            for (const std::string& stream : streams) {
                Reply claimed = redis.Command({"XAUTOCLAIM", stream, kGroup, o.name, std::to_string(o.claimIdleMs), "0-0", "COUNT", "16"});
                if (claimed.elements.size() >= 2) ReadEntries(claimed.elements[1], stream, entries);
            }
        }
        // One stream: wait on it. Several: a quick look at each, then a short wait on one in turn.
        for (size_t k = 0; k <= streams.size() && entries.empty() && !stopped(); ++k) {
            const bool wait = streams.size() == 1 || k == streams.size();
            const size_t i = (turn + k) % streams.size();
            std::vector<std::string> read = {"XREADGROUP", "GROUP", kGroup, o.name, "COUNT", "8"};
            if (wait) read.insert(read.end(), {"BLOCK", streams.size() == 1 ? "500" : "100"});
            read.insert(read.end(), {"STREAMS", streams[i], backlog[i] ? "0" : ">"});
            Reply r = redis.Command(read);
            if (r.IsError()) {
                if (r.str.rfind("NOGROUP", 0) == 0) EnsureGroup(redis, streams[i], error);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                break;
            }
            for (const Reply& stream : r.elements)
                if (stream.elements.size() == 2) ReadEntries(stream.elements[1], streams[i], entries);
            if (backlog[i] && entries.empty()) backlog[i] = false;
            if (streams.size() == 1) break;
        }
        ++turn;
        for (const Entry& e : entries) {
            if (stopped()) break;
            if (!Process(redis, o, replays, e)) {
                retry.push_back(e);
                retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            }
        }
    }
    return 0;
}

}  // namespace hf::scores
