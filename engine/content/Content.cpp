// Placeholder until the loaders land: every load reports that content loading is not built yet.
#include "engine/content/Content.h"

#include <cstdlib>
#include <ostream>

namespace hf {

void RegisterEngineTypes() {}

std::string DefaultContentDir() {
    if (const char* d = std::getenv("HF_CONTENT_DIR"); d && *d) return d;
    return std::string(HF_SOURCE_DIR) + "/content";
}

void RegisterAssetLoader(std::type_index, AssetLoader) {}

const std::string& ContentLibrary::Directory() {
    if (dir_.empty()) dir_ = DefaultContentDir();
    return dir_;
}

std::vector<GameObject*> ContentLibrary::LoadScene(World&, const std::string& name) {
    throw ContentError("scenes/" + name + ".json", "", "content loading is not built yet");
}
std::vector<GameObject*> ContentLibrary::LoadSceneText(World&, const std::string&, const std::string& file) {
    throw ContentError(file, "", "content loading is not built yet");
}
GameObject& ContentLibrary::Prefab(World&, const std::string& name) {
    throw ContentError("prefabs/" + name + ".json", "", "content loading is not built yet");
}
GameObject& ContentLibrary::Resource(World&, const std::string& name) {
    throw ContentError("resources/" + name + ".json", "", "content loading is not built yet");
}
std::shared_ptr<const void> ContentLibrary::Asset(std::type_index, const std::string& name) {
    throw ContentError(name, "", "content loading is not built yet");
}

void LoadSettings(World&, const std::string&) {}

int CheckContent(const std::string&, std::ostream& out) {
    out << "content check is not built yet\n";
    return 0;
}

}  // namespace hf
