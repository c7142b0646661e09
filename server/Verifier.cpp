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
    std::string streamId, board, id;
};

// The entries of an XREADGROUP / XAUTOCLAIM list of [id, [field, value, ...]].
void ReadEntries(const Reply& list, std::vector<Entry>& out) {
    for (const Reply& e : list.elements) {
        if (e.elements.size() != 2) continue;
        Entry entry;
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
bool Process(Redis& redis, const VerifierOptions& o, const Entry& e) {
    if (e.board.empty() || e.id.empty()) {  // trimmed or deleted under us: nothing to verify
        std::vector<Reply> r = redis.Pipeline({{"XACK", kStream, kGroup, e.streamId}, {"XDEL", kStream, e.streamId}});
        return !r.empty() && !r[0].IsError();
    }
    std::optional<RunState> run = ReadRun(redis, e.board, e.id);
    if (!run) return false;
    if (run->status == "pending") {
        std::optional<std::string> journal = PendingJournal(redis, e.board, e.id);
        if (!journal) return false;
        Verdict v;
        if (journal->empty()) {
            v.reason = "the journal is missing";
        } else {
            SessionVerdict s;
            try {
                s = VerifySession(*journal, o.contentDir, o.limits);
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
        }
        if (Commit(redis, e.board, e.id, v, *journal, o.name).empty()) return false;
    }
    // Decided (now or before a restart): each run is verified once, and what follows its verdict is
    // finished here.
    return Finish(redis, e.board, e.id, e.streamId);
}

}  // namespace

int RunVerifier(const VerifierOptions& o, const std::atomic<bool>& stopSignal) {
    // A verifier of a front end that is gone has no one to stop it.
    auto stopped = [&] { return stopSignal || (o.parent > 0 && getppid() != o.parent); };
    Redis redis(o.redis);
    std::string error;
    while (!stopped() && !EnsureGroup(redis, error)) {
        std::cerr << "holdfire-scores verifier " << o.name << ": " << error << "; trying again\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    bool backlog = true;  // first the runs this consumer had taken and not finished
    auto lastClaim = std::chrono::steady_clock::time_point{};
    while (!stopped()) {
        std::vector<Entry> entries;
        auto now = std::chrono::steady_clock::now();
        if (now - lastClaim > std::chrono::milliseconds(o.claimIdleMs / 3 + 1)) {
            lastClaim = now;
            Reply claimed = redis.Command({"XAUTOCLAIM", kStream, kGroup, o.name, std::to_string(o.claimIdleMs), "0-0", "COUNT", "16"});
            if (claimed.elements.size() >= 2) ReadEntries(claimed.elements[1], entries);
        }
        if (entries.empty()) {
            Reply r = redis.Command({"XREADGROUP", "GROUP", kGroup, o.name, "COUNT", "8", "BLOCK", "500", "STREAMS", kStream,
                                     backlog ? "0" : ">"});
            if (r.IsError()) {
                if (r.str.rfind("NOGROUP", 0) == 0) EnsureGroup(redis, error);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            for (const Reply& stream : r.elements)
                if (stream.elements.size() == 2) ReadEntries(stream.elements[1], entries);
            if (backlog && entries.empty()) backlog = false;
        }
        for (const Entry& e : entries) {
            if (stopped()) break;
            if (!Process(redis, o, e)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return 0;
}

}  // namespace hf::scores
