#include "app/scores/Verify.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <sstream>
#include <ctime>

#include "app/Boot.h"
#include "backend/headless/InputScript.h"
#include "engine/content/Content.h"
#include "engine/content/ContentHash.h"
#include "engine/core/Preferences.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"
#include "game/data/UserData.h"

namespace hf {

namespace {

// The one way this file starts a game: the one boot, headless, on the journal's profile in memory,
// with the settings the verifier insists on.
std::unique_ptr<BootedGame> StartHeadlessGame(const InputScript& journal, const std::string& contentDir) {
    BootOptions o;
    o.contentDir = contentDir;
    o.settings = {"devKeys=false", "leaderboardServer="};
    o.store = [&journal](World&) -> std::unique_ptr<Preferences> {
        auto store = std::make_unique<MemoryPreferences>();
        for (const auto& [key, value] : *journal.profile) {
            if (const int* i = std::get_if<int>(&value)) store->SetInt(key, *i);
            else if (const float* f = std::get_if<float>(&value)) store->SetFloat(key, *f);
            else store->SetString(key, std::get<std::string>(value));
        }
        return store;
    };
    return BootHeadless(journal.seed ? *journal.seed : 1, o, &journal);
}

// CPU time this thread has used, in microseconds.
int64_t ThreadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.size() > 200 ? line.substr(0, 200) : line;
}

}  // namespace

const std::string& ServerContentHash(const std::string& dir) {
    static std::mutex mutex;
    static std::map<std::string, std::string> hashes;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = hashes.find(dir);
    if (it == hashes.end()) it = hashes.emplace(dir, ContentHash(dir)).first;
    return it->second;
}

namespace {

// What every verification of a journal checks before it plays a frame; false with the verdict
// refused.
bool CheckJournal(const std::string& journal, const std::string& contentDir, const SessionLimits& limits, std::optional<InputScript>& script,
                  SessionVerdict& v) {
    auto refuse = [&](std::string reason) {
        v.ok = false;
        v.reason = std::move(reason);
        return false;
    };
    std::string error;
    script = ParseInputScript(journal, "journal", error);
    if (!script) return refuse("replay malformed: " + error);
    if (!script->profile) return refuse("replay malformed: no profile lines (not a session journal)");
    if (!script->content) return refuse("replay malformed: no content line (not a session journal)");
    if (!script->endFrame) return refuse("replay malformed: no end line");
    const std::string& ours = ServerContentHash(contentDir);
    if (ours.empty()) return refuse("the server cannot read its content");
    if (*script->content != ours) return refuse("content of another version (" + *script->content + ", the server has " + ours + ")");
    if (*script->endFrame > limits.maxFrames || script->LastEventFrame() > limits.maxFrames)
        return refuse("a run longer than a game allows (" + std::to_string(*script->endFrame) + " frames, at most " +
                      std::to_string(limits.maxFrames) + ")");
    v.startProfile = FormatProfile(*script->profile);
    v.session = script->session;
    v.frames = *script->endFrame;
    return true;
}

// Plays frames [from, to) of a booted game, keeping the largest run damage in `best`; the CPU
// budget counts from `cpuStart` for the frames played here. False with the verdict refused.
bool PlayFrames(BootedGame& game, int64_t from, int64_t to, int64_t& best, const SessionLimits& limits, int64_t cpuStart, SessionVerdict& v) {
    const bool budgeted = limits.cpuBaseMs > 0 || limits.cpuMicrosPerFrame > 0;
    auto overBudget = [&](int64_t played) {
        return budgeted && ThreadCpuMicros() - cpuStart > limits.cpuBaseMs * 1000 + limits.cpuMicrosPerFrame * played;
    };
    auto refuseOverBudget = [&](int64_t played) {
        v.ok = false;
        v.reason = "over the CPU budget of a verification (" + std::to_string(limits.cpuBaseMs) + " ms and " +
                   std::to_string(limits.cpuMicrosPerFrame) + " us a frame; stopped at frame " + std::to_string(from + played) + ")";
        return false;
    };
    if (overBudget(0)) return refuseOverBudget(0);
    for (int64_t f = from; f < to; ++f) {
        if (!game.runner.Step()) {
            v.ok = false;
            v.reason = "the replay stopped: " + game.runner.error();
            return false;
        }
        best = std::max(best, RunDamage(game.world));
        if (((f - from) & 63) == 63 && overBudget(f - from + 1)) return refuseOverBudget(f - from + 1);
    }
    return true;
}

void ReadEnd(BootedGame& game, int64_t best, SessionVerdict& v) {
    if (auto* prefs = dynamic_cast<const BufferedPreferences*>(&game.world.prefs())) v.endProfile = FormatProfile(prefs->Values());
    v.measure = best;
    v.ok = true;
}

// A journal's text without its end line: what a longer cut of the session starts with.
std::string WithoutEnd(const std::string& journal) {
    std::string out;
    out.reserve(journal.size());
    size_t at = 0;
    while (at < journal.size()) {
        size_t nl = journal.find('\n', at);
        size_t end = nl == std::string::npos ? journal.size() : nl + 1;
        if (journal.compare(at, 4, "end ") != 0) out.append(journal, at, end - at);
        at = end;
    }
    return out;
}

}  // namespace

SessionVerdict VerifySession(const std::string& journal, const std::string& contentDir, const SessionLimits& limits) {
    const int64_t cpuStart = ThreadCpuMicros();
    SessionVerdict v;
    std::optional<InputScript> script;
    if (!CheckJournal(journal, contentDir, limits, script, v)) return v;
    std::unique_ptr<BootedGame> game = StartHeadlessGame(*script, contentDir);
    if (!*game) {
        v.ok = false;
        v.reason = "the replay did not start: " + FirstLine(game->error);
        return v;
    }
    int64_t best = 0;
    if (!PlayFrames(*game, 0, *script->endFrame, best, limits, cpuStart, v)) return v;
    ReadEnd(*game, best, v);
    return v;
}

struct SessionReplays::Held {
    std::unique_ptr<BootedGame> game;
    std::string contentDir;
    std::string text;  // the journal verified last, without its end line
    size_t events = 0;
    int64_t end = 0, best = 0;
    std::chrono::steady_clock::time_point used;
};

SessionReplays::SessionReplays(size_t keep, std::chrono::seconds idle) : keep_(keep), idle_(idle) {}
SessionReplays::~SessionReplays() = default;

SessionVerdict SessionReplays::Verify(const std::string& journal, const std::string& contentDir, const SessionLimits& limits) {
    const int64_t cpuStart = ThreadCpuMicros();
    const auto now = std::chrono::steady_clock::now();
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const std::unique_ptr<Held>& h) { return now - h->used > idle_; }), held_.end());
    SessionVerdict v;
    std::optional<InputScript> script;
    if (!CheckJournal(journal, contentDir, limits, script, v)) return v;
    const std::string text = WithoutEnd(journal);
    // A longer cut of a session held here: its lines begin with the last one's, it ends later, and
    // what it adds comes at or after the frame the last one ended at. Only the new frames are
    // played; the game is where a full replay would be at that frame, so the verdict is the same.
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        Held& h = **it;
        if (h.contentDir != contentDir || *script->endFrame <= h.end || text.compare(0, h.text.size(), h.text) != 0 ||
            script->events.size() < h.events)
            continue;
        bool after = true;
        for (size_t i = h.events; i < script->events.size(); ++i) after = after && script->events[i].frame >= h.end;
        if (!after) continue;
        std::unique_ptr<Held> taken = std::move(*it);
        held_.erase(it);
        for (size_t i = taken->events; i < script->events.size(); ++i) taken->game->runner.Schedule(script->events[i]);
        ++continued_;
        if (!PlayFrames(*taken->game, taken->end, *script->endFrame, taken->best, limits, cpuStart, v)) return v;
        ReadEnd(*taken->game, taken->best, v);
        taken->text = text;
        taken->events = script->events.size();
        taken->end = *script->endFrame;
        taken->used = now;
        Keep(std::move(taken));
        return v;
    }
    // Anything else: a full replay, whose game is kept for the session's next cut.
    auto h = std::make_unique<Held>();
    h->game = StartHeadlessGame(*script, contentDir);
    if (!*h->game) {
        v.ok = false;
        v.reason = "the replay did not start: " + FirstLine(h->game->error);
        return v;
    }
    if (!PlayFrames(*h->game, 0, *script->endFrame, h->best, limits, cpuStart, v)) return v;
    ReadEnd(*h->game, h->best, v);
    h->contentDir = contentDir;
    h->text = text;
    h->events = script->events.size();
    h->end = *script->endFrame;
    h->used = now;
    Keep(std::move(h));
    return v;
}

void SessionReplays::Keep(std::unique_ptr<Held> h) {
    held_.insert(held_.begin(), std::move(h));  // the most recently used first
    if (held_.size() > keep_) held_.resize(keep_);
}

}  // namespace hf
