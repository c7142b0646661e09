#include "server/Verifier.h"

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

// False when Redis failed (the entry stays pending and comes back).
bool Process(Redis& redis, const VerifierOptions& o, SessionReplays& replays, const Entry& e) {
    if (e.board.empty() || e.id.empty()) {  // trimmed or deleted under us: nothing to verify
        std::vector<Reply> r = redis.Pipeline({{"XACK", e.stream, kGroup, e.streamId}, {"XDEL", e.stream, e.streamId}});
        return !r.empty() && !r[0].IsError();
    }
    std::optional<RunState> run = ReadRun(redis, e.board, e.id);
    if (!run) return false;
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
        if (Commit(redis, e.board, e.id, v, o.name).empty()) return false;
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
    SessionReplays replays;
    auto retryAt = std::chrono::steady_clock::time_point{};
    while (!stopped()) {
        std::vector<Entry> entries;
        auto now = std::chrono::steady_clock::now();
        if (!retry.empty() && now >= retryAt) entries.swap(retry);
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
