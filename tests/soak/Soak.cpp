// The soak: the real game played headless for many frames, as a player would go round it: lobby,
// runs (shots at the monster until the bullets are gone or the stages end, a pause now and then),
// the result window (declining the continue offer, asking for the gold video, replaying, going
// home), the bonus-bullet offer, the armory (upgrades, weapons bought), the shop, the options, the
// leaderboard and the guide, with the leaderboard stand-in failing every other minute. Afterwards resident memory and
// the object count must be flat after warm-up and the log must hold no error line.
//
//   soak [--frames N] [--data-dir DIR] [--log all]
//   (default 100000 frames, a fresh folder under /tmp; --log all prints every distinct log line)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include <iostream>

#include "app/Boot.h"
#include "app/Services.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/SceneDriver.h"
#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/store/SqlitePreferences.h"
#include "engine/ui/UISystem.h"
#include "engine/platform/Services.h"
#include "sdk/LeaderboardStandIn.h"
#include "sdk/StandIns.h"

#if defined(__SANITIZE_ADDRESS__)
#define HF_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HF_SOAK_ASAN 1
#endif
#endif

namespace hf {
namespace {

// AddressSanitizer holds freed memory in quarantine, so resident memory says nothing there; its
// leak check at exit covers what the memory figure would.
#ifdef HF_SOAK_ASAN
constexpr bool kMemoryMeaningful = false;
#else
constexpr bool kMemoryMeaningful = true;
#endif

long RssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A line a healthy run never writes.
bool IsError(const std::string& line) {
    std::string l = line;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"error", "unexpected", "cannot", "could not", "not in the stage table", "corrupt",
                             "unusable", "kept in memory"})
        if (l.find(word) != std::string::npos) return true;
    return false;
}

class Player {
public:
    Player(World& w, HeadlessRunner& r, unsigned seed) : w_(w), r_(r), rng_(seed) {}

    // One decision, then the frames it takes: the window in front decides what a player would do.
    void Act() {
        ++turn_;
        if (Tap("btn_AdClose")) return;  // decline the continue offer
        if (Shown("btn_Replay")) {
            const char* pick[] = {"btn_Replay", "btn_Share", "btn_Home", "btn_Ad"};
            if (Tap(pick[results_++ % 4])) return;
            if (Tap("btn_Replay")) return;
        }
        if (Shown("AdBtn") && Tap(bonus_++ % 3 == 0 ? "AdBtn" : "CloseBtn")) return;  // the bonus-bullet offer
        if (Shown("Btn_Prev") && Shown("Slot_Damage")) {     // the armory
            const char* pick[] = {"Slot_Damage", "Btn_UpgradeBuy", "Btn_UpgradeClose", "Btn_Next", "Btn_Buy",
                                  "Btn_BuyPopupBuy", "Btn_BuyPopupClose", "Slot_Critical", "Btn_UpgradeBuy",
                                  "Btn_Prev", "Btn_Close"};
            for (int tries = 0; tries < 11; ++tries)
                if (Tap(pick[armory_++ % 11])) return;
        }
        if (Shown("Btn_Item") && shop_++ % 2 == 0 && Tap("Btn_Item")) return;  // the shop's gold video
        if (Shown("btn_BGM")) {                                              // the options
            const char* pick[] = {"btn_BGM", "btn_Eff", "Btn_SensitivityUp", "Btn_SensitivityDown", "btn_BGM", "btn_Eff", "Btn_Close"};
            if (Tap(pick[options_++ % 7])) return;
        }
        for (const char* close : {"Btn_Resume", "Btn_Close", "CloseBtn"})
            if (Tap(close)) return;
        if (Shown("Btn_Go")) {  // the lobby
            const char* pick[] = {"Btn_Go", "Btn_Armory", "Btn_Go", "Btn_Shop", "Btn_Go", "Btn_Option",
                                  "Btn_Go", "Btn_Rank", "Btn_Go", "Btn_Guide", "Btn_Go", "Btn_AdView"};
            if (Tap(pick[lobby_++ % 12])) return;
        }
        if (turn_ % 40 == 0 && Tap("btn_Pause")) return;  // a pause now and then, resumed next turn
        Shoot();
    }

private:
    // The button of that name that would take a click now (the one the pointer routing reaches).
    std::optional<Vec2> Find(const std::string& name) { return drive_.Clickable(name); }
    bool Shown(const std::string& name) { return Find(name).has_value(); }
    bool Tap(const std::string& name) {
        std::optional<Vec2> c = Find(name);
        if (!c) return false;
        ++taps_[name];
        drive_.Move(*c);
        drive_.Press(*c);
        drive_.Release(*c);
        Wait(30);
        return true;
    }
    void Shoot() {
        ++taps_["(shot)"];
        std::uniform_real_distribution<float> jitter(-40, 40);
        float x = 960 + jitter(rng_), y = 540 + jitter(rng_);
        drive_.Press(Vec2(x, y));
        for (int i = 0; i < 12; ++i) {
            const float dx = jitter(rng_) / 8;  // drawn in one order on every compiler: x, then y
            drive_.Move(Vec2(x + dx, y + jitter(rng_) / 8));
        }
        drive_.Release(Vec2(x, y));
        Wait(20);
    }
    void Wait(int frames) { drive_.Steps(frames); }

    World& w_;
    HeadlessRunner& r_;
    SceneDriver drive_{w_, r_};
    std::mt19937 rng_;
    long turn_ = 0, results_ = 0, bonus_ = 0, armory_ = 0, shop_ = 0, options_ = 0, lobby_ = 0;

public:
    std::map<std::string, long> taps_;  // what the player did, for the report
};

int Run(int argc, char** argv) {
    int64_t frames = 100000;
    std::string dataDir;
    bool showLog = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--frames") frames = std::atoll(argv[i + 1]);
        else if (a == "--data-dir") dataDir = argv[i + 1];
        else if (a == "--log") showLog = std::string(argv[i + 1]) == "all";
    }
    bool fresh = dataDir.empty();
    if (fresh) dataDir = (std::filesystem::temp_directory_path() / ("holdfire-soak-" + std::to_string(::getpid()))).string();

    log::SetEcho(false);
    LogCapture log;
    World world(2026);
    HeadlessRunner runner(world);
    BootOptions boot;
    boot.dpi = 160;
    boot.store = [&](World& w) {
        std::unique_ptr<Preferences> store = SqlitePreferences::Open(dataDir);
        // As the program does: the scores and the share picture there.
        UseDataDirectory(w, dataDir, store->Mode() == StoreMode::Saves);
        return store;
    };
    if (Boot(world, boot, std::cerr) != boot_status::kOk) throw std::runtime_error("the game did not boot");
    auto* board = dynamic_cast<LeaderboardStandIn*>(&Platform(world).Get<Leaderboard>());
    if (!board) throw std::runtime_error("no leaderboard stand-in");
    Player player(world, runner, 7);

    const int64_t warmUp = std::min<int64_t>(frames / 10, 10000);
    long rssWarm = 0, rssPeak = 0;
    size_t objectsWarmMax = 0, objectsLateMax = 0;
    std::printf("soak: %lld frames, warm-up %lld\n", static_cast<long long>(frames), static_cast<long long>(warmUp));
    std::printf("  frame  rss_kb  objects\n");
    int64_t nextSample = 0;
    while (world.time().frameCount < frames) {
        int64_t f = world.time().frameCount;
        // The leaderboard stand-in fails its answers every other minute of play, and answers
        // within 1 to 60 frames.
        LeaderboardStandIn::Simulation sim;
        sim.latency.frames = 1 + static_cast<int>(f % 60);
        sim.reportSucceeds = sim.signInSucceeds = (f / 3600) % 2 == 0;
        board->SetSimulation(sim);
        player.Act();
        f = world.time().frameCount;
        size_t objects = world.ObjectCount();
        if (f >= warmUp && rssWarm == 0) rssWarm = RssKb();
        if (f >= warmUp && f < warmUp + (frames - warmUp) / 2) objectsWarmMax = std::max(objectsWarmMax, objects);
        if (f >= warmUp + (frames - warmUp) / 2) objectsLateMax = std::max(objectsLateMax, objects);
        if (f >= warmUp) rssPeak = std::max(rssPeak, RssKb());
        if (f >= nextSample) {
            std::printf("%7lld %7ld %8zu\n", static_cast<long long>(f), RssKb(), objects);
            nextSample += frames / 10;
        }
    }
    long rssEnd = RssKb();
    for (int i = 0; i < 120 && board->Pending() > 0; ++i) runner.Step();
    world.prefs().Save();

    std::printf("played:");
    for (auto& [what, n] : player.taps_) std::printf(" %s %ld,", what.c_str(), n);
    std::printf("\n");
    if (showLog) {
        std::map<std::string, int> all;
        for (const std::string& line : log.Lines()) ++all[line];
        for (auto& [line, n] : all) std::printf("  log %dx %s\n", n, line.c_str());
    }
    std::map<std::string, int> errors;
    for (const std::string& line : log.Lines())
        if (IsError(line)) ++errors[line];
    std::printf("rss after warm-up %ld kB, at the end %ld kB, peak %ld kB\n", rssWarm, rssEnd, rssPeak);
    std::printf("objects: most in the first half after warm-up %zu, in the second half %zu\n", objectsWarmMax,
                objectsLateMax);
    std::printf("log: %zu lines, %zu distinct error lines\n", log.Lines().size(), errors.size());
    for (auto& [line, n] : errors) std::printf("  %dx %s\n", n, line.c_str());
    if (fresh) std::filesystem::remove_all(dataDir);

    bool ok = true;
    // Flat: the allocator may settle a little, a leak of a few bytes a frame would not.
    if (kMemoryMeaningful && rssEnd > rssWarm + std::max(2048L, rssWarm / 20)) {
        std::printf("soak: FAILED: resident memory grew from %ld to %ld kB\n", rssWarm, rssEnd);
        ok = false;
    }
    if (objectsLateMax > objectsWarmMax + 5) {
        std::printf("soak: FAILED: objects grew from %zu to %zu\n", objectsWarmMax, objectsLateMax);
        ok = false;
    }
    if (!errors.empty()) {
        std::printf("soak: FAILED: error lines in the log\n");
        ok = false;
    }
    std::printf(ok ? "soak: passed\n" : "");
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace hf

int main(int argc, char** argv) {
    try {
        return hf::Run(argc, argv);
    } catch (const std::exception& e) {
        std::printf("soak: FAILED: %s\n", e.what());
        return 1;
    }
}
