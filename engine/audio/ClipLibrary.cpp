#include "engine/audio/ClipLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/audio/Synth.h"

namespace hf {

namespace {
// A clip name is a file name in audio/, never a path that could leave the folder.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}
}  // namespace

std::shared_ptr<const AudioClip> ClipLibrary::Load(const std::string& contentDir, const std::string& name) {
    const std::string file = "audio/" + name + ".json";
    if (!ValidName(name)) throw ContentError(file, "", "\"" + name + "\" is not a clip name (letters, digits, _ - .)");
    const std::filesystem::path path = std::filesystem::path(contentDir) / "audio" / (name + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError(file, "", "no clip named \"" + name + "\" (cannot read " + path.string() + ")");
    std::ostringstream text;
    text << in.rdbuf();
    return Synth::BuildText(text.str(), name, file);
}

std::shared_ptr<const AudioClip> ClipLibrary::Get(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    std::shared_ptr<const AudioClip> clip = Load(dir_, name);
    cache_.emplace(name, clip);
    return clip;
}

std::vector<std::string> ClipLibrary::Names(const std::string& contentDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(contentDir) / "audio", ec))
        if (e.is_regular_file() && e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace hf
