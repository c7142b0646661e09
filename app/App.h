#pragma once
// The holdfire program: command line, start-up, the frame loop and shutdown. main() only calls
// RunApp, so tests and tools can run the same path.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hf {

struct AppOptions {
    bool headless = false;
    std::optional<int64_t> frames;          // default: the replay's length, else kDefaultFrames
    std::string dataDir;                    // empty: the player's data directory
    std::optional<uint64_t> seed;           // default: a fresh one (written to the log)
    std::optional<std::string> checkContent;  // set (maybe empty) when --check-content was given
    std::string recordFile, replayFile, screenshotFile;
    std::string writeSoundsDir;             // set: write every clip as a WAV there and exit
    std::string recordAudioFile;            // set: the mixer's output of the (headless) run as a WAV
    bool dumpState = false;
    int width = 1920, height = 1080;
    bool sizeGiven = false;                 // --width or --height was given (the window's default is 1280x720)
    bool fullscreen = false;
    bool houseAdTest = false;               // the house-ad test screen instead of the game
    bool practice = false;                  // the practice screen instead of the game
    std::vector<std::string> settings;      // "key=value"
    std::string contentDir;                 // empty: the platform's content folder (engine/platform/Paths.h)
    bool exitWhenFinished = false;          // end the process once a window's run is finished (the program's own run)

    static constexpr int64_t kDefaultFrames = 600;  // ten seconds at the headless frame time
};

// Exit status of the program.
namespace exit_code {
inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;  // bad command line, unreadable file, failed save
inline constexpr int kContent = 2;  // content that the game cannot use
}  // namespace exit_code

// Parses argv into `options`. Returns an exit status to stop with (help, or a usage error already
// printed), or nothing to go on.
std::optional<int> ParseAppOptions(int argc, const char* const* argv, AppOptions& options);

// Runs the program with parsed options; `out` gets the content check report and the state dump,
// `err` the messages for the person at the terminal.
int RunApp(const AppOptions& options, std::ostream& out, std::ostream& err);

int RunApp(int argc, const char* const* argv);

class Backend;
class Preferences;
class World;

// A run started as RunApp starts it, whose frames are called one at a time: RunApp calls them in a
// loop, a browser from its frame callback.
class AppRun {
public:
    // Everything up to the first frame (content, seed, world, backend, store, scene); null with the
    // exit status in `status` when the program stops before it (the message is on `err`).
    static std::unique_ptr<AppRun> Start(const AppOptions& options, std::unique_ptr<Backend> backend,
                                         std::ostream& out, std::ostream& err, int& status);
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    // One frame; false when the run is over.
    bool Frame();
    // After the last frame: lets go of the backend, writes the recording, the dump and the store;
    // the exit status.
    int Finish();
    // After Finish, when the run had a window: ends the process with `status` without tearing down
    // what is left (see App.cpp). Returns, doing nothing, after a run without a window.
    void ExitIfWindowed(int status);
    World& world();

private:
    friend class AppStart;
    struct State;
    struct WarmUp;
    explicit AppRun(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// AppRun::Start a step at a time (the content, its clips handed out one by one, the World, then the boot's steps:
// settings, the backend, the store, the scene read, built and woken), for a caller that lets other work run between them: the page
// hands the browser a frame between two steps, so it draws and takes input meanwhile. Start runs
// the same steps in one go.
class AppStart {
public:
    AppStart(const AppOptions& options, std::unique_ptr<Backend> backend, std::ostream& out, std::ostream& err);
    ~AppStart();
    AppStart(const AppStart&) = delete;
    AppStart& operator=(const AppStart&) = delete;
    // Runs the next step; false once the start is over.
    bool Next();
    // The name of the step Next ran last ("content", "clip NAME" for each clip, "world", then
    // BootSteps' names).
    const char* StepName() const { return name_.c_str(); }
    // Once Next is false: the run, or null with the exit status (the message is on `err`).
    std::unique_ptr<AppRun> Take(int& status);

private:
    std::unique_ptr<AppRun::State> state_;
    int step_ = 0;
    bool done_ = false;
    int status_ = exit_code::kFailure;
    std::string name_;
};

// The player's preference store on this platform, or null to keep values in memory for the run
// (with a log line saying why). Each build links one: the desktop's is SQLite in the data
// directory (app/PlayerStore.cpp), the browser's its local storage (app/web/).
std::unique_ptr<Preferences> OpenPlayerStore(const AppOptions& options, World& world);

}  // namespace hf
