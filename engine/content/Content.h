#pragma once
// Designer content from the content folder: scenes, prefabs (templates by name), resources (objects
// loaded by name at run time), shared assets (audio clips) and the deployment's settings.
// Every load validates what it reads and throws ContentError naming the file, the JSON path and the
// reason; nothing that a load returns can fail later in the frame loop.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Assets.h"
#include "engine/core/ContentJson.h"
#include "engine/core/World.h"

namespace hf {

// Registers every engine component type with the registry (safe to call more than once).
void RegisterEngineTypes();

// Asset loaders are registered through engine/core/Assets.h (RegisterAssetLoader).

// JSON text is read by ParseContentJson (engine/core/ContentJson.h): comments allowed, limits
// checked while reading, every fault a ContentError naming the file.
// `relPath` (e.g. "audio/Gun4Sound.json") under `contentDir`, parsed as above; a missing file throws
// ContentError(relPath, "", "no such file ...").
Json ReadContentFile(const std::string& contentDir, const std::string& relPath);

class ContentLoader;

// The World's view of the content folder; templates and assets are loaded once and cached.
// Paths in a scene start at its top-level objects; paths in a prefab or resource are relative to its
// root ("." is the root). Each load either succeeds whole or throws ContentError and leaves nothing
// it made in the World.
class ContentLibrary : public System {
public:
    explicit ContentLibrary(World& world) : world_(world) {}

    void SetDirectory(std::string dir) { dir_ = std::move(dir); }
    // The folder set, else the platform's content folder (engine/platform/Paths.h).
    const std::string& Directory();

    // Loads scenes/<name>.json: every object and component is created first and every reference
    // resolved, then Awake and OnEnable run object by object in file order. Returns the top-level
    // objects.
    std::vector<GameObject*> LoadScene(World& world, const std::string& name);
    // The same from JSON text; `file` names it in errors.
    std::vector<GameObject*> LoadSceneText(World& world, const std::string& text, const std::string& file);
    // A template from prefabs/<name>.json.
    GameObject& Prefab(World& world, const std::string& name);
    // A template from resources/<name>.json (the game instantiates it).
    GameObject& Resource(World& world, const std::string& name);
    // A shared asset by type and name, made once by the type's registered loader.
    std::shared_ptr<const void> Asset(std::type_index type, const std::string& name);
    template <class T>
    std::shared_ptr<const T> Asset(const std::string& name) {
        return std::static_pointer_cast<const T>(Asset(typeid(T), name));
    }

    // LoadScene a step at a time, for a caller that lets other work run between the steps while the
    // World runs no frame (the page's start-up): the file read and parsed, every object made and
    // its references resolved, then all of them woken. The same scene and the same errors
    // (ContentError from Next) as LoadScene; one dropped before its last step takes its objects back.
    class SceneSteps {
    public:
        SceneSteps(World& world, std::string name);
        ~SceneSteps();
        SceneSteps(const SceneSteps&) = delete;
        SceneSteps& operator=(const SceneSteps&) = delete;
        // Runs the next step; false once the scene is awake.
        bool Next();
        // The step Next ran last: "read", "build" or "wake".
        const char* StepName() const;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // Builds and checks a scene exactly as LoadSceneText does, then takes it out again at once:
    // no component of it is woken (the content check runs no game code).
    void CheckSceneText(World& world, const std::string& text, const std::string& file);

private:
    friend class ContentLoader;
    GameObject& Template(World& world, const std::string& folder, const std::string& name,
                         std::unordered_map<std::string, Ref<GameObject>>& cache);
    std::vector<GameObject*> BuildScene(World& world, const std::string& text, const std::string& file, bool wake);

    World& world_;
    std::string dir_;
    std::unordered_map<std::string, Ref<GameObject>> prefabs_, resources_;
    std::unordered_map<std::string, std::shared_ptr<const void>> assets_;
    std::vector<std::string> loading_;  // template files being read, outermost first (cycle guard)
};

inline ContentLibrary& Content(World& world) { return world.GetSystem<ContentLibrary>(); }

// A resource the program needs at run time and the component type its root must carry. Loading
// that resource fails without the component, and the content check also fails when the file is
// missing, so a folder that passes the check is one the program can start on. An empty type takes
// the requirement back.
void RequireResource(const std::string& name, const std::string& componentType);

// content/settings.json into the World's settings (text by key); overrides are applied after it.
// The file is a flat object of texts, numbers and true/false; every key must be declared
// (engine/core/Settings.h) and its value must be of the declared kind. A nested value, an unknown
// key or a bad value is an error naming the key, and then no setting of the file is applied. A
// missing file leaves the settings as they are.
void LoadSettings(World& world, const std::string& contentDir);
void LoadSettingsText(World& world, const std::string& text, const std::string& file);
// "key=value" from the command line; false (and nothing set) without a key or an '=', for a key no
// one declared, or for a value not of the key's kind; `error` then says which.
bool ApplySettingOverride(World& world, std::string_view keyEqualsValue, std::string* error = nullptr);

// Name, active, layer, transform, components (with their designer fields) and children of an object,
// as JSON in the content format (for --dump-state and tests).
Json DumpObject(const GameObject& go);

// Loads every settings, prefab, resource and scene file of `contentDir` in a scratch World, writing
// each error to `out` as "file: /json/path: reason", one per line, and going on past it. 0 when clean,
// 2 when any file has an error or the folder is missing. The component types must be registered
// first (the app registers the engine's and the game's types before it calls this).
int CheckContent(const std::string& contentDir, std::ostream& out);

}  // namespace hf
