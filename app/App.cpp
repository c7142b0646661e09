#include "app/App.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <cstdio>
#include <random>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/Boot.h"
#include "app/Services.h"
#include "app/scores/Measure.h"
#include "app/scores/ScoresClient.h"
#include "app/scores/ServerLeaderboard.h"
#include "backend/Backends.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/audio/HeadlessSink.h"
#include "engine/content/Content.h"
#include "engine/content/ContentHash.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/StateDump.h"
#include "engine/core/Threads.h"
#include "engine/core/World.h"
#include "backend/desktop/DesktopPaths.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "game/GameTypes.h"

namespace hf {

namespace fs = std::filesystem;

std::optional<int> ParseAppOptions(int argc, const char* const* argv, AppOptions& o) {
    CLI::App cli("holdfire: hold to zoom, drag to aim, release to fire.", "holdfire");
    // Numbers are taken as text and read strictly below: plain decimal digits, in range, so that
    // "-1" is not a huge seed and "010" is not eight frames.
    std::string framesText, seedText, widthText, heightText;
    cli.add_flag("--headless", o.headless, "Run without a window, at a fixed frame time of 1/60 s");
    cli.add_option("--frames", framesText, "Frames to run, then exit (default: a replay's length; headless 600; the window until closed)")
        ->option_text("N");
    cli.add_option("--data-dir", o.dataDir, "Folder of the preference store (default: the player's data folder)")
        ->option_text("DIR");
    cli.add_option("--seed", seedText, "Seed of the random source (default: a fresh one, written to the log)")
        ->option_text("N");
    cli.add_option("--check-content", o.checkContent,
                   "Check every content file of DIR (default: the content folder) and exit: 0 clean, 2 errors")
        ->expected(0, 1)
        ->option_text("[DIR]");
    cli.add_option("--record", o.recordFile, "Write every input event to FILE, for --replay")->option_text("FILE");
    cli.add_option("--replay", o.replayFile, "Play the input of FILE back, with its seed")->option_text("FILE");
    cli.add_option("--write-sounds", o.writeSoundsDir, "Write every sound clip of the content as DIR/<name>.wav and exit")
        ->option_text("DIR");
    cli.add_option("--record-audio", o.recordAudioFile,
                   "Write the sound of the run (the mixer's output, frame by frame) to FILE as a WAV; needs --headless")
        ->option_text("FILE");
    cli.add_flag("--dump-state", o.dumpState, "Print the state as one JSON object when the frames end");
    cli.add_option("--screenshot", o.screenshotFile, "Write the last frame to FILE (PNG; needs the window)")
        ->option_text("FILE");
    cli.add_option("--width", widthText, "Screen width in pixels (default 1920; the window 1280)")->option_text("W");
    cli.add_option("--height", heightText, "Screen height in pixels (default 1080; the window 720)")->option_text("H");
    cli.add_flag("--fullscreen", o.fullscreen, "Open the window full screen (the headless run ignores it)");
    auto* houseAd = cli.add_flag("--house-ad-test", o.houseAdTest, "Open the house-ad test screen (scenes/GuideMain.json) instead of the game");
    cli.add_flag("--practice", o.practice, "Open the practice screen (scenes/Practice.json): aim and fire freely, no stages")
        ->excludes(houseAd);
    cli.add_option("--set", o.settings, "Override settings.json: key=value (several may follow one --set)")
        ->option_text("KEY=VALUE ...");
    cli.add_option("--content", o.contentDir, "Content folder (default: the one of the source tree)")
        ->option_text("DIR");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = cli.exit(e);
        return code == 0 ? exit_code::kOk : exit_code::kFailure;
    }
    auto usage = [](const std::string& message) {
        std::cerr << "holdfire: " << message << "\nRun with --help for more information.\n";
        return exit_code::kFailure;
    };
    o.sizeGiven = cli.count("--width") + cli.count("--height") > 0;
    // A whole number in [lo, hi] written in decimal digits only.
    auto number = [&](const char* option, const std::string& text, uint64_t lo, uint64_t hi, uint64_t& out) {
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        bool plain = text.size() == 1 || text[0] != '0';
        if (digits && plain && ec == std::errc() && p == text.data() + text.size() && out >= lo && out <= hi) return true;
        std::cerr << "holdfire: " << option << " wants a whole number from " << lo << " to " << hi << " in decimal digits, got \""
                  << text << "\"\nRun with --help for more information.\n";
        return false;
    };
    uint64_t n = 0;
    if (cli.count("--frames")) {
        if (!number("--frames", framesText, 0, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), n))
            return exit_code::kFailure;
        o.frames = static_cast<int64_t>(n);
    }
    if (cli.count("--seed")) {
        if (!number("--seed", seedText, 0, std::numeric_limits<uint64_t>::max(), n)) return exit_code::kFailure;
        o.seed = n;
    }
    if (cli.count("--width")) {
        if (!number("--width", widthText, 1, static_cast<uint64_t>(std::numeric_limits<int>::max()), n)) return exit_code::kFailure;
        o.width = static_cast<int>(n);
    }
    if (cli.count("--height")) {
        if (!number("--height", heightText, 1, static_cast<uint64_t>(std::numeric_limits<int>::max()), n))
            return exit_code::kFailure;
        o.height = static_cast<int>(n);
    }
    if (cli.count("--data-dir") && o.dataDir.empty()) return usage("--data-dir wants a folder, got an empty name");
    if (!o.recordFile.empty() && !o.replayFile.empty()) {
        // The same file by another name (a link, "./x") too: the recording would overwrite the replay.
        std::error_code ec, ea, eb;
        const fs::path a = fs::weakly_canonical(o.recordFile, ea), b = fs::weakly_canonical(o.replayFile, eb);
        bool same = fs::equivalent(o.recordFile, o.replayFile, ec) || (!ea && !eb && !a.empty() && a == b);
        if (same) return usage("--record " + o.recordFile + " is the file --replay plays; record to another file");
    }
    if (cli.count("--write-sounds") && o.writeSoundsDir.empty()) return usage("--write-sounds wants a folder, got an empty name");
    if (cli.count("--record-audio") && o.recordAudioFile.empty()) return usage("--record-audio wants a file, got an empty name");
    for (const std::string& s : o.settings) {
        size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0) {
            return usage("--set wants key=value, got \"" + s + "\"");
        }
    }
    return std::nullopt;
}

namespace {

void RegisterAppDumpers() {
    RegisterStateDumper("app", [](World& w, nlohmann::json& j) {
        j["frame"] = w.time().frameCount;
        j["time"] = w.time().time;
        j["unscaledTime"] = w.time().unscaledTime;
        j["timeScale"] = w.time().timeScale;
        j["seed"] = w.seed();
        j["objects"] = w.ObjectCount();
        j["screen"] = {w.input().ScreenWidth(), w.input().ScreenHeight(), w.input().Dpi()};
        j["log"] = log::Recent(20);
        // The rows the leaderboard's screen shows (the stand-in's or the score server's), while it is open.
        Leaderboard::ScreenView board;
        if (Platform(w).Has<Leaderboard>()) {
            board = Platform(w).Get<Leaderboard>().ShownScreen();
            if (std::string name = Platform(w).Get<Leaderboard>().DisplayName(); !name.empty()) j["displayName"] = name;
        }
        if (board.open) {
            auto row = [](const Leaderboard::Entry& e) {
                return nlohmann::json{{"rank", e.rank}, {"player", e.player}, {"score", e.score}, {"verified", e.verified}};
            };
            nlohmann::json rows = nlohmann::json::array(), mine = nlohmann::json::array();
            for (const Leaderboard::BoardView& b : board.boards) {
                for (const Leaderboard::Entry& e : b.top) rows.push_back(row(e));
                if (b.hasPlayer) mine.push_back(row(b.player));
            }
            j["leaderboard"] = {{"top", rows}, {"mine", mine}, {"revision", board.revision}};
        }
    });
}

uint64_t FreshSeed() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// Everything one run holds, declared in the order it is made; the backend lets go of the world
// before the world goes.
struct Run {
    const AppOptions& o;
    std::ostream& out;
    std::ostream& err;
    Backend& backend;
    std::string contentDir;
    std::optional<InputScript> replay;
    uint64_t seed = 0;
    std::optional<World> world;
    std::optional<HeadlessRunner> steps;
    InputRecorder recorder;
    // The session journal for the score server (setting leaderboardServer).
    bool journaling = false;
    std::string session;
    std::unique_ptr<ScoresClient> scores;
    int64_t measure = 0;
    bool runEnded = false;
    bool cutDue = false;  // a run ended; its cut goes once the store holds nothing unsaved
    std::optional<HeadlessSink> audioTap;  // --record-audio

    ~Run() {
        std::string ignored;
        if (world) world->SetInputObserver(nullptr);
        backend.Shutdown(ignored);
    }
};

// A status to stop with, or nothing to go on.
using Stop = std::optional<int>;

Stop FindContent(Run& r) {
    r.contentDir = ContentFolder(r.o.contentDir);
    std::error_code ec;
    if (!r.o.contentDir.empty() && !fs::is_directory(r.contentDir, ec)) {
        r.err << r.contentDir << ": content folder not found\n";
        return exit_code::kContent;
    }
    return std::nullopt;
}

Stop ReadReplay(Run& r) {
    if (r.o.replayFile.empty()) return std::nullopt;
    std::string error;
    r.replay = ReadInputScript(r.o.replayFile, error);
    if (!r.replay) {
        r.err << "holdfire: " << error << "\n";
        return exit_code::kFailure;
    }
    return std::nullopt;
}

// The replay's seed wins over --seed; a replay without one runs with 1, a fresh run with a new one.
void ChooseSeed(Run& r) {
    const std::optional<InputScript>& replay = r.replay;
    r.seed = replay && replay->seed ? *replay->seed : r.o.seed ? *r.o.seed : replay ? 1 : FreshSeed();
    if (replay && replay->seed && r.o.seed && *r.o.seed != r.seed)
        log::Write("replay: the file's seed " + std::to_string(r.seed) + " wins over --seed");
    log::Write("holdfire: seed " + std::to_string(r.seed));
    RegisterAppDumpers();
}

// Frames to run: --frames, else the replay's length, else until the player closes the window
// (a backend without a player runs the default count).
std::optional<int64_t> FramesToRun(const Run& r) {
    if (r.o.frames) return r.o.frames;
    if (r.replay) return r.replay->endFrame ? *r.replay->endFrame : r.replay->LastEventFrame();
    if (r.backend.Interactive()) return std::nullopt;
    return AppOptions::kDefaultFrames;
}

// Opens the backend before the scene loads, so the scene wakes with the screen's size.
Stop OpenBackend(Run& r) {
    BackendOptions bo;
    if (r.o.sizeGiven) {
        bo.width = r.o.width;
        bo.height = r.o.height;
    } else if (r.replay) {
        // A replay opens the window at the recorded screen size, so the frames look the same.
        for (const ScriptedEvent& s : r.replay->events)
            if (s.frame == 0 && s.event.type == InputEvent::Type::Resize && s.event.width > 0 && s.event.height > 0) {
                bo.width = s.event.width;
                bo.height = s.event.height;
            }
    }
    bo.fullscreen = r.o.fullscreen;
    ReadBackendSettings(*r.world, bo);
    bo.frames = FramesToRun(r);
    bo.playerInput = !r.replay;
    bo.pace = !r.o.frames;
    bo.screenshot = r.o.screenshotFile;
    std::string error;
    if (!r.backend.Open(bo, error)) {
        const std::string hint = r.backend.OpenFailureHint();
        r.err << "holdfire: " << error << (hint.empty() ? "" : "; " + hint) << "\n";
        return exit_code::kFailure;
    }
    r.steps.emplace(*r.world);
    r.backend.Attach(*r.world, *r.steps);
    // A session for the score server is recorded from the start, so its stand-ins count in frames too.
    // A replay played with a server set is such a session too (it records the input it plays), unless
    // it carries its profile: that one plays in memory and is nobody's session.
    r.journaling = r.o.recordFile.empty() && !r.world->Setting("leaderboardServer").empty() && !(r.replay && r.replay->profile);
    if (r.backend.Interactive())
        UseWindowServices(*r.world, /*liveLatency=*/!r.replay && r.o.recordFile.empty() && !r.journaling);
    if (r.replay) r.steps->Load(*r.replay);  // a resize at frame 0 is in place before the scene wakes
    return std::nullopt;
}

// The player's store, or for a replay that carries its profile, that profile in memory.
std::unique_ptr<Preferences> OpenStore(Run& r, World& world) {
    if (r.replay && r.replay->profile) {
        // The run plays on the profile it recorded, in memory: the player's own store is not touched.
        auto store = std::make_unique<MemoryPreferences>();
        for (const auto& [key, value] : *r.replay->profile) {
            if (const int* i = std::get_if<int>(&value)) store->SetInt(key, *i);
            else if (const float* f = std::get_if<float>(&value)) store->SetFloat(key, *f);
            else store->SetString(key, std::get<std::string>(value));
        }
        log::Write("replay: playing on the recorded profile (" + std::to_string(r.replay->profile->size()) +
                   " keys) in memory");
        if (r.replay->content && *r.replay->content != ContentHash(r.contentDir))
            log::Write("replay: recorded on other content (" + *r.replay->content + ")");
        return store;
    }
    return OpenPlayerStore(r.o, world);
}

// The profile a recording starts from, as store lines.
std::string ProfileText(World& world) {
    if (auto* buffered = dynamic_cast<const BufferedPreferences*>(&world.prefs())) return FormatProfile(buffered->Values());
    return "";
}

// The journal goes next to the preferences; the client sends its cuts to the server. Only a game
// that saves its store has sessions: what it plays is what the next session starts from.
void StartJournal(Run& r) {
    std::string dataDir = r.o.dataDir.empty() ? Platform(*r.world).Get<Paths>().DataDirectory() : r.o.dataDir;
    if (r.world->prefs().Mode() != StoreMode::Saves) {
        log::Write("leaderboard: the store is not being saved; this session is not sent to the score server");
        r.journaling = false;
        return;
    }
    std::string error;
    // The session's seed is bound to the player and the session, as the server checks.
    PlayerKey key = LoadPlayerKey(dataDir);
    r.session = scores_wire::FreshSessionId();
    const uint64_t fileSeed = r.seed;
    r.seed = scores_wire::BoardSeed(key.id, r.session);
    r.world->Reseed(r.seed);
    if (r.replay)
        log::Write("replay: a session for the score server: seed " + std::to_string(r.seed) +
                   ", derived from the player and the session, takes the place of the file's " + std::to_string(fileSeed));
    log::Write("holdfire: seed " + std::to_string(r.seed) + " (this player's, for session " + r.session + ")");
    InputRecorder::Header header{ProfileText(*r.world), ContentHash(r.contentDir), r.session};
    if (dataDir.empty() || !r.recorder.Open((fs::path(dataDir) / "journal.txt").string(), r.seed, *r.world, error, header, Links::Refuse)) {
        log::Write("leaderboard: no session journal can be kept (" + (dataDir.empty() ? std::string("no data folder") : error) +
                   "); the stand-in leaderboard is used");
        r.journaling = false;
        return;
    }
    std::string board = r.world->Setting("leaderboardId");
    if (board.empty()) board = "total_damage";
    r.scores = OpenScoresClient(*r.world, r.world->Setting("leaderboardServer"), board, dataDir, r.world->Setting("leaderboardName"),
                                std::move(key));
    // The kept journal goes in the store's own saves, which wait for the frame's end.
    if (!r.scores->Attach(r.world->prefs())) {
        log::Write("leaderboard: this store cannot keep the session's journal with it; the stand-in leaderboard is used");
        r.scores.reset();
        r.journaling = false;
        return;
    }
    r.recorder.Attach(*r.world);
    Platform(*r.world).Register<Leaderboard>(std::make_unique<ServerLeaderboard>(*r.world, *r.scores, board));
    log::Write("leaderboard: score server " + r.world->Setting("leaderboardServer") + ", player " + r.scores->PlayerId());
}

// After each frame of a journaled session: the measure as the server will read it, and the store's
// save that the game asked for in the frame, made now with the journal so far beside it in the same
// commit: the kept journal ends exactly where the store ends, whenever the game is killed. A run that
// ended is cut at the first such save (one is made for it when the game asked for none), so what the
// server verifies the cut to end with is what the store holds, and the next session follows it.
void AfterFrame(Run& r) {
    if (!r.journaling || !r.scores) return;
    World& w = *r.world;
    r.measure = std::max(r.measure, RunDamage(w));
    const bool ended = RunEnded(w);
    if (ended && !r.runEnded) r.cutDue = true;
    r.runEnded = ended;
    auto* store = dynamic_cast<BufferedPreferences*>(&w.prefs());
    if (!store || !(store->SaveAsked() || r.cutDue)) return;
    const std::string journal = r.recorder.Snapshot(w.time().frameCount);
    r.scores->Keep(r.session, journal, r.measure);
    if (!store->SaveHeld()) return;  // neither is written; both are tried again at the next save
    if (r.cutDue) {
        r.cutDue = false;
        r.scores->Submit(r.session, journal, r.measure);
    }
}

Stop StartRecording(Run& r) {
    if (r.journaling) StartJournal(r);
    if (r.o.recordFile.empty()) return std::nullopt;
    std::string error;
    InputRecorder::Header header{ProfileText(*r.world), ContentHash(r.contentDir), scores_wire::FreshSessionId()};
    if (!r.recorder.Open(r.o.recordFile, r.seed, *r.world, error, header)) {
        r.err << "holdfire: " << error << "\n";
        return exit_code::kFailure;
    }
    r.recorder.Attach(*r.world);
    return std::nullopt;
}

// The world, its services, settings and overrides, the backend (opened before the scene loads, so
// the scene wakes with the screen's size), the store, the recording, the scene: the boot's options.
BootOptions BootWorld(Run& r) {
    r.world.emplace(r.seed);
    BootOptions b;
    b.width = r.o.width;
    b.height = r.o.height;
    b.contentDir = r.contentDir;
    b.settings = r.o.settings;
    b.afterSettings = [&r](World&) { return OpenBackend(r); };
    b.store = [&r](World& w) { return OpenStore(r, w); };
    b.afterStore = [&r](World& w) -> Stop {
        // A second game on a data folder plays read-only in the window (the lobby says so);
        // headless there is no one to tell, so it stops.
        if (w.prefs().Mode() == StoreMode::InUse && !r.backend.Interactive()) {
            r.err << "holdfire: stopped: a run without a window does not play on a profile it cannot save\n";
            return exit_code::kFailure;
        }
        return StartRecording(r);
    };
    b.scene = r.o.houseAdTest ? "GuideMain" : r.o.practice ? "Practice" : "Main";
    return b;
}

// After the frames: the backend lets go (the sound device stops before the world goes), then the
// recording, the dump and the store.
int Finish(Run& r) {
    int status = exit_code::kOk;
    std::string error;
    if (!r.backend.Shutdown(error)) {
        r.err << "holdfire: " << error << "\n";
        status = exit_code::kFailure;
    }
    if (r.steps && !r.steps->error().empty()) {
        r.err << "holdfire: " << r.steps->error() << "\n";
        status = exit_code::kFailure;
    }
    World& world = *r.world;
    world.SetInputObserver(nullptr);
    if (r.journaling && r.scores) {
        // The last save, with the whole journal beside it; then the whole session goes now, or waits
        // in the data folder for the next start. A save that fails keeps the journal of the last one.
        const std::string journal = r.recorder.Snapshot(world.time().frameCount);
        r.scores->Keep(r.session, journal, r.measure);
        auto* store = dynamic_cast<BufferedPreferences*>(&world.prefs());
        const bool saved = store && store->SaveHeld();
        r.scores->Detach();
        if (saved) {
            r.scores->Submit(r.session, journal, r.measure);
            r.scores->Forget(r.session);
        }
        // A run ended by a signal ends now: what it queued is sent at the next start.
        if (Backend::Signalled() || !r.scores->Flush(3000))
            log::Write("leaderboard: the session waits in the data folder to be sent at the next start");
    }
    if (r.recorder.IsOpen() && !r.recorder.Finish(world.time().frameCount)) {
        r.err << "holdfire: " << r.o.recordFile << ": the recording could not be completed\n";
        status = exit_code::kFailure;
    }
    if (r.audioTap) {
        AudioClip mix;
        mix.name = "mix";
        mix.sampleRate = r.audioTap->rate();
        mix.channels = r.audioTap->channels();
        mix.samples = r.audioTap->kept();
        if (!WriteWav(mix, r.o.recordAudioFile)) {
            r.err << "holdfire: " << r.o.recordAudioFile << ": the sound could not be written\n";
            status = exit_code::kFailure;
        }
    }
    if (r.o.dumpState) r.out << DumpState(world).dump(2) << "\n" << std::flush;
    if (!world.prefs().Save()) {
        r.err << "holdfire: the preferences could not be saved (see the log above)\n";
        status = exit_code::kFailure;
    }
    return status;
}

}  // namespace

// Music loops take a while to synthesise: every clip is handed out at once and rendered on a worker
// thread while the window opens and the scene loads; a clip still being made sounds from when its
// samples arrive. When the run ends, rendering that no one will hear is stopped (at its next note)
// rather than waited for; the clips are plain data, no World is touched. One worker: the sounds are
// ready in a moment and the music soon after, without two loops in memory at once. A build without
// threads (the page) makes them the same way on the frame thread, a piece (a note) at a time for a
// few milliseconds after each frame, so no frame waits for a whole music loop.
constexpr double kWarmUpSlice = 0.004;  // seconds of clip making after a frame, without threads

struct AppRun::WarmUp {
    std::atomic<bool> stop{false};
    std::thread thread;
    std::optional<ClipLibrary::Stepper> stepper;
    // Starts on the clips handed out (ClipLibrary::Publish), shortest first.
    explicit WarmUp(std::vector<ClipLibrary::PendingClip> clips) {
        ClipLibrary::ShortestFirst(clips);
        if (kHaveThreads)
            thread = std::thread([this, clips = std::move(clips)] { ClipLibrary::Render(clips, 1, &stop); });
        else
            stepper.emplace(std::move(clips));
    }
    // Between frames without threads: pieces until `seconds` have gone.
    void Step(double seconds) {
        if (!stepper) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (stepper->Step())
            if (std::chrono::steady_clock::now() >= end) return;
        stepper.reset();
    }
    ~WarmUp() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

struct AppRun::State {
    AppOptions options;
    std::unique_ptr<Backend> backend;
    Run run;
    std::optional<WarmUp> warmUp;
    std::vector<std::string> clipNames;  // the clips still to hand out, the next last
    std::vector<ClipLibrary::PendingClip> clips;  // those handed out, for the warm-up
    std::optional<BootSteps> boot;
    State(const AppOptions& o, std::ostream& out, std::ostream& err, std::unique_ptr<Backend> b)
        : options(o), backend(std::move(b)), run{options, out, err, *backend} {}
};

AppRun::AppRun(std::unique_ptr<State> state) : state_(std::move(state)) {}
AppRun::~AppRun() = default;

AppStart::AppStart(const AppOptions& o, std::unique_ptr<Backend> backend, std::ostream& out, std::ostream& err)
    : state_(std::make_unique<AppRun::State>(o, out, err, std::move(backend))) {}
AppStart::~AppStart() = default;

bool AppStart::Next() {
    if (!state_ || done_) return false;
    AppRun::State& state = *state_;
    Run& r = state.run;
    const AppOptions& o = state.options;
    auto stop = [&](Stop s) {
        status_ = *s;
        done_ = true;
        return false;
    };
    if (step_ == 0) {
        ++step_;
        name_ = "content";
        if (Stop s = FindContent(r)) return stop(s);
        if (!o.recordAudioFile.empty()) {
            // A recording hears every clip from its first frame, so the clips are made before the run
            // starts rather than beside it: the same run then records the same samples.
            ClipLibrary::RenderAll(r.contentDir, std::max(1u, std::thread::hardware_concurrency()));
            r.audioTap.emplace();
            r.audioTap->Keep(true);
        } else {
            state.clipNames = ClipLibrary::Names(r.contentDir);
            std::reverse(state.clipNames.begin(), state.clipNames.end());
        }
        return true;
    }
    // The clips handed out a step each (reading a recipe is quick, but not all of them at once),
    // then made meanwhile: the scene's loads then find every clip there.
    if (!state.clipNames.empty()) {
        name_ = "clip " + state.clipNames.back();
        if (std::optional<ClipLibrary::PendingClip> clip = ClipLibrary::Publish(r.contentDir, state.clipNames.back()))
            state.clips.push_back(std::move(*clip));
        state.clipNames.pop_back();
        if (state.clipNames.empty()) state.warmUp.emplace(std::move(state.clips));
        return true;
    }
    if (!state.boot) {
        name_ = "world";  // the replay, the seed and the World
        if (Stop s = ReadReplay(r)) return stop(s);
        ChooseSeed(r);
        BootOptions boot = BootWorld(r);
        state.boot.emplace(*r.world, std::move(boot), r.err);
        return true;
    }
    const bool more = state.boot->Next();
    name_ = state.boot->StepName();
    if (more) return true;
    if (state.boot->status() != boot_status::kOk) return stop(state.boot->status());
    status_ = exit_code::kOk;
    done_ = true;
    return false;
}

std::unique_ptr<AppRun> AppStart::Take(int& status) {
    status = status_;
    if (!done_ || status_ != exit_code::kOk || !state_) return nullptr;
    state_->boot.reset();
    return std::unique_ptr<AppRun>(new AppRun(std::move(state_)));
}

std::unique_ptr<AppRun> AppRun::Start(const AppOptions& o, std::unique_ptr<Backend> backend, std::ostream& out,
                                      std::ostream& err, int& status) {
    AppStart start(o, std::move(backend), out, err);
    while (start.Next()) {
    }
    return start.Take(status);
}

bool AppRun::Frame() {
    const bool more = state_->backend->Frame();
    if (state_->warmUp) state_->warmUp->Step(kWarmUpSlice);
    // The sound of the frame just stepped, pulled as a device pulls it.
    Run& r = state_->run;
    if (r.audioTap && r.world) r.audioTap->Pull(r.world->GetSystem<AudioSystem>().mixer(), r.world->time().unscaledDeltaTime);
    AfterFrame(r);
    return more;
}
int AppRun::Finish() { return hf::Finish(state_->run); }

// When a window's run is finished the store is saved, the recording and the dump are written and the
// window is closed. What teardown is left (the world's objects, the sound device's close, which lets
// two buffers drain, the rest of a music loop no one will hear, the driver's memory) is nothing the
// player sees or keeps, and it is most of the time between the last frame and the end of the process:
// the process ends without it. The score client's worker is let finish first, as it may be writing
// its queue. A run without a window tears everything down, so the leak checks of the test builds
// still see the whole game let go of its memory.
void AppRun::ExitIfWindowed(int status) {
    if (!state_->backend->Draws()) return;
    state_->run.scores.reset();
    state_->run.out.flush();
    state_->run.err.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
World& AppRun::world() { return *state_->run.world; }

namespace {

// --write-sounds: every recipe of audio/ rendered and written as DIR/<name>.wav, as the game makes
// them at start.
int WriteSounds(const AppOptions& o, std::ostream& out, std::ostream& err) {
    const std::string dir = o.contentDir.empty() ? DesktopPaths().ContentDirectory() : o.contentDir;
    std::error_code ec;
    fs::create_directories(o.writeSoundsDir, ec);
    if (ec) {
        err << "holdfire: " << o.writeSoundsDir << ": " << ec.message() << "\n";
        return exit_code::kFailure;
    }
    const std::vector<std::string> names = ClipLibrary::Names(dir);
    if (names.empty()) {
        err << "holdfire: no sound recipes in " << dir << "/audio\n";
        return exit_code::kContent;
    }
    for (const std::string& name : names) {
        std::shared_ptr<const AudioClip> clip = ClipLibrary::Load(dir, name);  // ContentError: exit 2
        const std::string path = (fs::path(o.writeSoundsDir) / (name + ".wav")).string();
        if (!WriteWav(*clip, path)) {
            err << "holdfire: " << path << ": cannot write\n";
            return exit_code::kFailure;
        }
        out << path << "\n";
    }
    return exit_code::kOk;
}

// Runs the frames and what surrounds them; exit status.
int Play(const AppOptions& o, std::unique_ptr<Backend> backend, std::ostream& out, std::ostream& err) {
    int status = exit_code::kOk;
    std::unique_ptr<AppRun> run = AppRun::Start(o, std::move(backend), out, err, status);
    if (!run) return status;
    while (run->Frame()) {
    }
    status = run->Finish();
    if (o.exitWhenFinished) run->ExitIfWindowed(status);
    return status;
}

}  // namespace

int RunApp(const AppOptions& o, std::ostream& out, std::ostream& err) {
    try {
        RegisterEngineTypes();
        RegisterGameTypes();
        if (o.checkContent) {
            std::string dir = !o.checkContent->empty() ? *o.checkContent
                              : !o.contentDir.empty()  ? o.contentDir
                                                       : DesktopPaths().ContentDirectory();
            return CheckContent(dir, out);
        }
        if (!o.writeSoundsDir.empty()) return WriteSounds(o, out, err);
        if (!o.recordAudioFile.empty() && !o.headless) {
            err << "holdfire: --record-audio needs --headless (a window's sound goes to its device); nothing was run\n";
            return exit_code::kFailure;
        }
        std::string notice;
        std::unique_ptr<Backend> backend = MakeBackend(o.headless ? kHeadlessBackend : kWindowBackend, notice);
        if (!o.screenshotFile.empty() && !backend->Draws()) {
            err << "holdfire: --screenshot needs the window backend"
                << (o.headless ? " (leave out --headless)" : ", which is not built yet") << "; nothing was run\n";
            return exit_code::kFailure;
        }
        if (!notice.empty()) err << "holdfire: " << notice << "\n";
        return Play(o, std::move(backend), out, err);
    } catch (const ContentError& e) {
        err << e.what() << "\n";
        return exit_code::kContent;
    } catch (const std::exception& e) {
        err << "holdfire: stopped by an unexpected error: " << e.what() << "\n";
        return exit_code::kFailure;
    }
}

int RunApp(int argc, const char* const* argv) {
    AppOptions options;
    if (std::optional<int> stop = ParseAppOptions(argc, argv, options)) return *stop;
    options.exitWhenFinished = true;
    return RunApp(options, std::cout, std::cerr);
}

}  // namespace hf
