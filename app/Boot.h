#pragma once
// The one start-up of a game: the engine's and the game's types (with their settings), the World,
// the platform services, settings.json and its overrides, the preference store, the scene. The
// program, the crash test's child, the soak, the balance tool, the benchmarks and the scene fixtures
// all start through it, each choosing only what differs (store, stand-ins, scene, a step of its own
// between the settings and the store, as the program opens its window there).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/headless/HeadlessRunner.h"
#include "engine/content/Content.h"
#include "engine/core/World.h"

namespace hf {

class Preferences;

struct BootOptions {
    int width = 1920, height = 1080;
    float dpi = 0;              // 0: the setting "dpi" (what a display that does not say is taken to be)
    std::string contentDir;     // empty: the platform's content folder
    bool loadSettings = true;   // settings.json; off, the declared defaults
    std::vector<std::string> settings;  // "key=value" over settings.json, as the program's --set
    bool services = true;       // the desktop's paths and every stand-in service
    // The preference store; null, or one that gives null, keeps the values in memory for the run.
    std::function<std::unique_ptr<Preferences>(World&)> store;
    // Each runs in its place and may stop the boot with an exit status: after the settings (the
    // program opens its backend here, before the scene wakes), and after the store.
    std::function<std::optional<int>(World&)> afterSettings, afterStore;
    std::string scene = "Main";  // empty: no scene; a scene that is not there: an empty world, logged
};

// Exit statuses of a boot, as the program's.
namespace boot_status {
inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;  // a bad override, or what a step said
inline constexpr int kContent = 2;  // content the game cannot use (the message names file and path)
}  // namespace boot_status

// Boots a fresh `world` (made with its seed); the status, with the reason written to `err` when it
// is not kOk. The types are registered first, so a caller may have used none yet.
int Boot(World& world, const BootOptions& options, std::ostream& err);

// The same boot a step at a time (the types and settings, the afterSettings step, the store and
// afterStore, then the scene read, built and woken), for a caller that lets other work run between the steps (the page hands
// the browser a frame between them). Boot runs them all in one go.
class BootSteps {
public:
    BootSteps(World& world, BootOptions options, std::ostream& err);
    // Runs the next step; false once the boot is over (done, or stopped: see status).
    bool Next();
    int status() const { return status_; }
    // The name of the step Next ran last.
    const char* StepName() const { return name_; }

private:
    static constexpr int kLastStep = 3;
    World& world_;
    BootOptions o_;
    std::ostream& err_;
    std::string contentDir_;
    int step_ = 0;
    std::unique_ptr<ContentLibrary::SceneSteps> scene_;
    int status_ = boot_status::kOk;
    const char* name_ = "";
};

// A game booted headless, stepped at the fixed frame time: what tools and the score server replay
// sessions on. `script`, when given, is scheduled before the scene wakes (its frame-0 resize is
// in place then). `status` is kOk when it booted, else `error` says why.
struct BootedGame {
    World world;
    HeadlessRunner runner{world};
    int status = boot_status::kOk;
    std::string error;
    explicit BootedGame(uint64_t seed) : world(seed) {}
    explicit operator bool() const { return status == boot_status::kOk; }
};
struct InputScript;
std::unique_ptr<BootedGame> BootHeadless(uint64_t seed, const BootOptions& options, const InputScript* script = nullptr);

// The content folder a boot reads: `dir`, else the platform's.
std::string ContentFolder(const std::string& dir);

}  // namespace hf
