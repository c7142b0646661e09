#include "app/App.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "app/Services.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "engine/platform/Paths.h"
#include "engine/platform/desktop/DesktopPaths.h"
#include "engine/store/SqlitePreferences.h"
#include "game/GameTypes.h"
#if HF_HAVE_SDL
#include "backend/sdl/SdlWindow.h"
#endif

namespace hf {

namespace fs = std::filesystem;

std::optional<int> ParseAppOptions(int argc, const char* const* argv, AppOptions& o) {
    CLI::App cli("holdfire: hold to zoom, drag to aim, release to fire.", "holdfire");
    cli.add_flag("--headless", o.headless, "Run without a window, at a fixed frame time of 1/60 s");
    cli.add_option("--frames", o.frames, "Frames to run, then exit (default: a replay's length; headless 600; the window until closed)")
        ->option_text("N");
    cli.add_option("--data-dir", o.dataDir, "Folder of the preference store (default: the player's data folder)")
        ->option_text("DIR");
    cli.add_option("--seed", o.seed, "Seed of the random source (default: a fresh one, written to the log)")
        ->option_text("N");
    cli.add_option("--check-content", o.checkContent,
                   "Check every content file of DIR (default: the content folder) and exit: 0 clean, 2 errors")
        ->expected(0, 1)
        ->option_text("[DIR]");
    cli.add_option("--record", o.recordFile, "Write every input event to FILE, for --replay")->option_text("FILE");
    cli.add_option("--replay", o.replayFile, "Play the input of FILE back, with its seed")->option_text("FILE");
    cli.add_flag("--dump-state", o.dumpState, "Print the state as one JSON object when the frames end");
    cli.add_option("--screenshot", o.screenshotFile, "Write the last frame to FILE (PNG; needs the window)")
        ->option_text("FILE");
    cli.add_option("--width", o.width, "Screen width in pixels (default 1920; the window 1280)")->option_text("W");
    cli.add_option("--height", o.height, "Screen height in pixels (default 1080; the window 720)")->option_text("H");
    cli.add_flag("--fullscreen", o.fullscreen, "Open the window full screen (the headless run ignores it)");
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
    if (o.frames && *o.frames < 0) return usage("--frames must be 0 or more");
    if (o.width <= 0 || o.height <= 0) return usage("--width and --height must be above 0");
    for (const std::string& s : o.settings) {
        size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0) {
            return usage("--set wants key=value, got \"" + s + "\"");
        }
    }
    return std::nullopt;
}

namespace {

void RegisterAppDumpers(uint64_t seed) {
    RegisterStateDumper("app", [seed](World& w, nlohmann::json& j) {
        j["frame"] = w.time().frameCount;
        j["time"] = w.time().time;
        j["unscaledTime"] = w.time().unscaledTime;
        j["timeScale"] = w.time().timeScale;
        j["seed"] = seed;
        j["objects"] = w.ObjectCount();
        j["screen"] = {w.input().ScreenWidth(), w.input().ScreenHeight(), w.input().Dpi()};
        j["log"] = log::Recent(20);
    });
}

uint64_t FreshSeed() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// Runs the frames and what surrounds them; exit status.
int Play(const AppOptions& o, std::ostream& out, std::ostream& err) {
    std::string contentDir = o.contentDir.empty() ? DesktopPaths().ContentDirectory() : o.contentDir;
    std::error_code ec;
    if (!o.contentDir.empty() && !fs::is_directory(contentDir, ec)) {
        err << contentDir << ": content folder not found\n";
        return exit_code::kContent;
    }

    // Music loops take a while to synthesise: every clip renders on worker threads while the window
    // opens and the scene loads; the scene waits only for a clip that is still being made. Joined when
    // the run ends (the clips are plain data; no World is touched).
    std::jthread warmUp([contentDir] { ClipLibrary::RenderAll(contentDir, std::max(1u, std::thread::hardware_concurrency())); });

    std::optional<InputScript> replay;
    if (!o.replayFile.empty()) {
        std::string error;
        replay = ReadInputScript(o.replayFile, error);
        if (!replay) {
            err << "holdfire: " << error << "\n";
            return exit_code::kFailure;
        }
    }
    uint64_t seed = replay && replay->seed ? *replay->seed : o.seed ? *o.seed : replay ? 1 : FreshSeed();
    if (replay && replay->seed && o.seed && *o.seed != seed)
        log::Write("replay: the file's seed " + std::to_string(seed) + " wins over --seed");
    log::Write("holdfire: seed " + std::to_string(seed));
    RegisterAppDumpers(seed);

    World world(seed);
    world.input().SetScreen(o.width, o.height, 0);
    RegisterDesktopServices(world);

    try {
        LoadSettings(world, contentDir);
    } catch (const ContentError& e) {
        err << e.what() << "\n";
        return exit_code::kContent;
    }
    for (const std::string& s : o.settings) {
        std::string error;
        if (!ApplySettingOverride(world, s, &error)) {
            err << "holdfire: --set " << s << ": " << error << "\n";
            return exit_code::kFailure;
        }
    }

#if HF_HAVE_SDL
    // The window comes before the scene, so the scene wakes with the window's screen size.
    std::unique_ptr<SdlWindow> window;
    if (!o.headless) {
        WindowOptions wo;
        if (o.sizeGiven) {
            wo.width = o.width;
            wo.height = o.height;
        } else if (replay) {
            // A replay opens the window at the recorded screen size, so the frames look the same.
            for (const ScriptedEvent& s : replay->events)
                if (s.frame == 0 && s.event.type == InputEvent::Type::Resize && s.event.width > 0 && s.event.height > 0) {
                    wo.width = s.event.width;
                    wo.height = s.event.height;
                }
        }
        wo.fullscreen = o.fullscreen;
        if (std::string msaa = world.Setting("msaa"); !msaa.empty() && msaa != "auto") wo.samples = std::atoi(msaa.c_str());
        if (std::string shadows = world.Setting("shadows"); shadows == "true" || shadows == "false") wo.shadows = shadows == "true";
        std::string error;
        window = SdlWindow::Open(wo, error);
        if (!window) {
            err << "holdfire: " << error << "; run with --headless to play without a window\n";
            return exit_code::kFailure;
        }
        window->Attach(world);
        UseWindowServices(world, /*liveLatency=*/!replay && o.recordFile.empty());
    }
#endif

    std::string dataDir = o.dataDir.empty() ? Platform(world).Get<Paths>().DataDirectory() : o.dataDir;
    if (dataDir.empty()) {
        log::Write("holdfire: no data directory is known (no home directory); use --data-dir. "
                   "Preferences are kept in memory for this run");
    } else {
        world.SetPreferences(SqlitePreferences::Open(dataDir));
        UseDataDirectory(world, dataDir);
    }

    HeadlessRunner runner(world);
    if (replay) runner.Load(*replay);  // a resize at frame 0 is in place before the scene wakes

    InputRecorder recorder;
    if (!o.recordFile.empty()) {
        std::string error;
        if (!recorder.Open(o.recordFile, seed, world, error)) {
            err << "holdfire: " << error << "\n";
            return exit_code::kFailure;
        }
        recorder.Attach(world);
    }

    fs::path scene = fs::path(contentDir) / "scenes" / "Main.json";
    if (fs::is_regular_file(scene, ec)) {
        try {
            Content(world).SetDirectory(contentDir);
            Content(world).LoadScene(world, "Main");
        } catch (const ContentError& e) {
            world.SetInputObserver(nullptr);
            err << e.what() << "\n";
            return exit_code::kContent;
        }
    } else {
        log::Write("holdfire: no scenes/Main.json in " + contentDir + "; running an empty world");
    }

    int status = exit_code::kOk;
    int64_t frames = o.frames ? *o.frames
                     : replay  ? (replay->endFrame ? *replay->endFrame : replay->LastEventFrame())
                               : AppOptions::kDefaultFrames;
#if HF_HAVE_SDL
    if (window) {
        WindowRun run;
        if (o.frames || replay) run.frames = frames;  // else until the window is closed
        run.playerInput = !replay;
        run.pace = !o.frames;
        run.screenshot = o.screenshotFile;
        std::string error;
        if (!window->Run(run, [&runner] { return runner.Step(); }, error)) {
            err << "holdfire: " << error << "\n";
            status = exit_code::kFailure;
        }
        window.reset();  // the sound device stops before the world goes
    } else {
        runner.Run(frames);
    }
#else
    runner.Run(frames);
#endif
    if (!runner.error().empty()) {
        err << "holdfire: " << runner.error() << "\n";
        status = exit_code::kFailure;
    }

    world.SetInputObserver(nullptr);
    if (recorder.IsOpen() && !recorder.Finish(world.time().frameCount)) {
        err << "holdfire: " << o.recordFile << ": the recording could not be completed\n";
        status = exit_code::kFailure;
    }
    if (o.dumpState) out << DumpState(world).dump(2) << "\n" << std::flush;
    if (!world.prefs().Save()) {
        err << "holdfire: the preferences could not be saved (see the log above)\n";
        status = exit_code::kFailure;
    }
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
#if HF_HAVE_SDL
        if (!o.screenshotFile.empty() && o.headless) {
            err << "holdfire: --screenshot needs the window backend (leave out --headless); nothing was run\n";
            return exit_code::kFailure;
        }
#else
        if (!o.screenshotFile.empty()) {
            err << "holdfire: --screenshot needs the window backend, which is not built yet; nothing was run\n";
            return exit_code::kFailure;
        }
        if (!o.headless) err << "holdfire: the window backend is not built yet; running headless\n";
#endif
        return Play(o, out, err);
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
    return RunApp(options, std::cout, std::cerr);
}

}  // namespace hf
