#include "app/scores/Verify.h"

#include <algorithm>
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

SessionVerdict VerifySession(const std::string& journal, const std::string& contentDir, const SessionLimits& limits) {
    const int64_t cpuStart = ThreadCpuMicros();
    SessionVerdict v;
    auto refuse = [&](std::string reason) {
        v.ok = false;
        v.reason = std::move(reason);
        return v;
    };
    std::string error;
    std::optional<InputScript> script = ParseInputScript(journal, "journal", error);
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

    std::unique_ptr<BootedGame> game = StartHeadlessGame(*script, contentDir);
    if (!*game) return refuse("the replay did not start: " + FirstLine(game->error));
    const bool budgeted = limits.cpuBaseMs > 0 || limits.cpuMicrosPerFrame > 0;
    auto overBudget = [&](int64_t played) {
        return budgeted && ThreadCpuMicros() - cpuStart > limits.cpuBaseMs * 1000 + limits.cpuMicrosPerFrame * played;
    };
    auto refuseOverBudget = [&](int64_t played) {
        return refuse("over the CPU budget of a verification (" + std::to_string(limits.cpuBaseMs) + " ms and " +
                      std::to_string(limits.cpuMicrosPerFrame) + " us a frame; stopped at frame " + std::to_string(played) + ")");
    };
    if (overBudget(0)) return refuseOverBudget(0);
    int64_t best = 0;
    for (int64_t f = 0; f < *script->endFrame; ++f) {
        if (!game->runner.Step()) return refuse("the replay stopped: " + game->runner.error());
        best = std::max(best, RunDamage(game->world));
        if ((f & 63) == 63 && overBudget(f + 1)) return refuseOverBudget(f + 1);
    }
    if (auto* prefs = dynamic_cast<const BufferedPreferences*>(&game->world.prefs())) v.endProfile = FormatProfile(prefs->Values());
    v.measure = best;
    v.ok = true;
    return v;
}

}  // namespace hf
