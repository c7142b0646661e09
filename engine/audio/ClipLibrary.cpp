#include "engine/audio/ClipLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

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

// Rendering a music loop takes a noticeable moment, and every fresh World (each test, each tool run
// over a scene) asks for the same clips again. Rendering is deterministic and clips are immutable,
// so finished clips are shared process-wide, keyed by name and the exact recipe text: an edited
// file renders anew.
class RenderedClips {
public:
    std::shared_ptr<const AudioClip> Find(const std::string& name, const std::string& text) {
        std::lock_guard lock(mutex_);
        auto it = clips_.find(name);
        return it != clips_.end() && it->second.text == text ? it->second.clip : nullptr;
    }
    void Keep(const std::string& name, const std::string& text, std::shared_ptr<const AudioClip> clip) {
        std::lock_guard lock(mutex_);
        clips_[name] = {text, std::move(clip)};
    }
    static RenderedClips& Get() {
        static RenderedClips instance;
        return instance;
    }

private:
    struct Entry {
        std::string text;
        std::shared_ptr<const AudioClip> clip;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> clips_;
};

}  // namespace

std::shared_ptr<const AudioClip> ClipLibrary::Load(const std::string& contentDir, const std::string& name) {
    const std::string file = "audio/" + name + ".json";
    if (!ValidName(name)) throw ContentError(file, "", "\"" + name + "\" is not a clip name (letters, digits, _ - .)");
    const std::filesystem::path path = std::filesystem::path(contentDir) / "audio" / (name + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError(file, "", "no clip named \"" + name + "\" (cannot read " + path.string() + ")");
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    if (auto done = RenderedClips::Get().Find(name, text)) return done;
    std::shared_ptr<const AudioClip> clip = Synth::BuildText(text, name, file);
    RenderedClips::Get().Keep(name, text, clip);
    return clip;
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
