/*
 * Starts a game in four numbered stages: types and settings, the caller's hook, the preference
 * store, then the scene. BootSteps::Next runs one stage per call and step_ says which comes next;
 * the scene stage repeats until its SceneSteps has no more to do. A ContentError, a bad override
 * or a status returned by a hook ends the sequence and leaves the reason in status_. Boot drives
 * the steps in a loop, and BootHeadless wraps Boot to load an input script and collect the error
 * text.
 */
#include "app/Boot.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "app/Services.h"
#include "backend/headless/InputScript.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "backend/desktop/DesktopPaths.h"
#include "engine/core/Preferences.h"
#include "game/GameTypes.h"

namespace hf {

namespace fs = std::filesystem;

std::string ContentFolder(const std::string& dir) { return dir.empty() ? DesktopPaths().ContentDirectory() : dir; }

namespace {

// The scene's file, or none (an empty world, logged) when there is no scene or no such file.
bool HasScene(const std::string& contentDir, const std::string& scene) {
    if (scene.empty()) return false;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(contentDir) / "scenes" / (scene + ".json"), ec)) return true;
    log::Write("holdfire: no scenes/" + scene + ".json in " + contentDir + "; running an empty world");
    return false;
}

}  // namespace

// The world and the error stream are held by reference, so both must outlive the steps.
BootSteps::BootSteps(World& world, BootOptions options, std::ostream& err)
    : world_(world), o_(std::move(options)), err_(err) {}

bool BootSteps::Next() {
    if (step_ > kLastStep) return false;
    World& world = world_;
    const BootOptions& o = o_;
    std::ostream& err = err_;
    std::optional<int> stop;
    // The increment comes before the stage runs, so a stage that succeeds needs only to break; the
    // scene stage has to step back to be called again.
    switch (step_++) {
        case 0:
            name_ = "settings";
            RegisterEngineTypes();
            RegisterGameTypes();
            contentDir_ = ContentFolder(o.contentDir);
            world.input().SetScreen(o.width, o.height, o.dpi);
            if (o.services) RegisterPlatformServices(world);
            if (o.loadSettings) {
                try {
                    LoadSettings(world, contentDir_);
                } catch (const ContentError& e) {
                    err << e.what() << "\n";
                    stop = boot_status::kContent;
                    break;
                }
            }
            // The overrides come after settings.json so that they win over it. The first bad one
            // ends the loop: with "a=1", "bad", "b=2", a is applied and b is never tried.
            for (const std::string& s : o.settings) {
                std::string error;
                if (!ApplySettingOverride(world, s, &error)) {
                    err << "holdfire: --set " << log::Printable(s) << ": " << log::Printable(error) << "\n";
                    stop = boot_status::kFailure;
                    break;
                }
            }
            break;
        case 1:
            name_ = "open";  // the program opens its backend here, before the scene wakes
            if (o.afterSettings) stop = o.afterSettings(world);
            break;
        case 2:
            name_ = "store";
            if (o.store)
                if (std::unique_ptr<Preferences> store = o.store(world)) world.SetPreferences(std::move(store));
            if (o.afterStore) stop = o.afterStore(world);
            break;
        case 3: {
            // The scene read, built and woken a step each.
            if (!scene_) {
                name_ = "scene";
                if (!HasScene(contentDir_, o.scene)) {
                    step_ = kLastStep + 1;
                    return false;
                }
                Content(world).SetDirectory(contentDir_);
                scene_ = std::make_unique<ContentLibrary::SceneSteps>(world, o.scene);
            }
            bool more = false;
            // A failure leaves `more` false, so it takes the same way out as a finished scene and
            // only the status tells them apart.
            try {
                more = scene_->Next();
            } catch (const ContentError& e) {
                err << e.what() << "\n";
                status_ = boot_status::kContent;
            }
            static const std::map<std::string, const char*> names = {
                {"read", "scene: read"}, {"build", "scene: build"}, {"wake", "scene: wake"}};
            // name_ is a bare pointer, so it is taken from the static table's literals, which stay
            // valid after scene_ is reset below. A step name missing from the table would make
            // at() throw.
            name_ = names.at(scene_->StepName());
            if (more) {
                --step_;
                return true;
            }
            scene_.reset();
            step_ = kLastStep + 1;
            return false;
        }
        default:
            return false;
    }
    // What a step says ends the boot with that status, as Boot has always done.
    if (!stop) return true;
    // The test above asks whether there is a status, not whether it is an error: a hook that
    // returns 0 also ends the boot, with kOk and no scene.
    status_ = *stop;
    step_ = kLastStep + 1;
    return false;
}

int Boot(World& world, const BootOptions& o, std::ostream& err) {
    BootSteps steps(world, o, err);
    while (steps.Next()) {
    }
    return steps.status();
}

std::unique_ptr<BootedGame> BootHeadless(uint64_t seed, const BootOptions& options, const InputScript* script) {
    auto game = std::make_unique<BootedGame>(seed);
    BootOptions o = options;
    // The script is loaded ahead of the caller's own hook. The captures by reference hold because
    // Boot runs the hook before this function returns.
    o.afterSettings = [&](World& w) -> std::optional<int> {
        if (script) game->runner.Load(*script);
        if (options.afterSettings) return options.afterSettings(w);
        return std::nullopt;
    };
    std::ostringstream err;
    game->status = Boot(game->world, o, err);
    game->error = err.str();
    return game;
}

}  // namespace hf
