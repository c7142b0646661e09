#pragma once
// Designer content from the content folder: scenes, prefabs (templates by name), resources (objects
// loaded by name at run time), shared assets (audio clips) and the deployment's settings.
// Every load validates what it reads and throws ContentError naming the file, the JSON path and the
// reason; nothing that a load returns can fail later in the frame loop.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/World.h"

namespace hf {

// Registers every engine component type with the registry (safe to call more than once).
void RegisterEngineTypes();

// $HF_CONTENT_DIR when set, else the content folder of the source tree.
std::string DefaultContentDir();

// Makes a shared asset of one type from its name, reading what it needs under the content folder.
using AssetLoader = std::function<std::shared_ptr<const void>(const std::string& contentDir, const std::string& name)>;
void RegisterAssetLoader(std::type_index type, AssetLoader loader);

// The World's view of the content folder; templates and assets are loaded once and cached.
class ContentLibrary : public System {
public:
    void SetDirectory(std::string dir) { dir_ = std::move(dir); }
    const std::string& Directory();

    // Loads scenes/<name>.json: every object and component is created first, then Awake and OnEnable
    // run object by object in file order. Returns the top-level objects.
    std::vector<GameObject*> LoadScene(World& world, const std::string& name);
    // The same from JSON text; `file` names it in errors.
    std::vector<GameObject*> LoadSceneText(World& world, const std::string& text, const std::string& file);
    // A template from prefabs/<name>.json.
    GameObject& Prefab(World& world, const std::string& name);
    // A template from resources/<name>.json (the game instantiates it).
    GameObject& Resource(World& world, const std::string& name);
    std::shared_ptr<const void> Asset(std::type_index type, const std::string& name);

private:
    std::string dir_;
    std::unordered_map<std::string, Ref<GameObject>> prefabs_, resources_;
    std::unordered_map<std::string, std::shared_ptr<const void>> assets_;
};

inline ContentLibrary& Content(World& world) { return world.GetSystem<ContentLibrary>(); }

// content/settings.json into the World's settings (text by key); overrides are applied after it.
void LoadSettings(World& world, const std::string& contentDir);

// Loads every settings, prefab, resource and scene file of `contentDir` in a scratch World, writing
// each error to `out`. 0 when clean, 2 when any file has an error.
int CheckContent(const std::string& contentDir, std::ostream& out);

}  // namespace hf
