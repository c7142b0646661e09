#include "engine/audio/ClipLibrary.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "engine/audio/Synth.h"
#include "engine/core/Assets.h"
#include "engine/core/ContentJson.h"

namespace hf {

namespace {

// Rendering a music loop takes a noticeable moment, and every fresh World (each test, each tool run
// over a scene) asks for the same clips again. Rendering is deterministic and clips are immutable,
// so finished clips are shared process-wide, keyed by name and the exact recipe text: an edited
// file renders anew. A clip being rendered is shared too: whoever asks for it meanwhile waits for
// that one rendering (the start-up warm-up renders on worker threads while the scene loads).
class RenderedClips {
public:
    using Result = std::shared_future<std::shared_ptr<const AudioClip>>;

    // The rendering of `text`, started by this call (`render` runs here) or by an earlier one.
    Result Get(const std::string& name, const std::string& text,
               const std::function<std::shared_ptr<const AudioClip>()>& render) {
        std::promise<std::shared_ptr<const AudioClip>> promise;
        Result result = promise.get_future().share();
        {
            std::lock_guard lock(mutex_);
            auto it = clips_.find(name);
            if (it != clips_.end() && it->second.text == text) return it->second.result;
            clips_[name] = {text, result};
        }
        try {
            promise.set_value(render());
        } catch (...) {
            // A recipe that fails is not kept: the next request reads and reports it again.
            promise.set_exception(std::current_exception());
            std::lock_guard lock(mutex_);
            auto it = clips_.find(name);
            if (it != clips_.end() && it->second.text == text) clips_.erase(it);
        }
        return result;
    }
    static RenderedClips& Instance() {
        static RenderedClips instance;
        return instance;
    }

private:
    struct Entry {
        std::string text;
        Result result;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> clips_;
};

}  // namespace

std::shared_ptr<const AudioClip> ClipLibrary::Load(const std::string& contentDir, const std::string& name) {
    const std::string file = "audio/" + name + ".json";
    if (!IsPlainContentName(name)) throw ContentError(file, "", "\"" + name + "\" is not a clip name (" + kPlainNameRule + ")");
    const std::filesystem::path path = std::filesystem::path(contentDir) / "audio" / (name + ".json");
    std::error_code ec;
    if (uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > JsonLimits::kMaxBytes)
        throw ContentError(file, "", std::to_string(size) + " bytes, more than the " +
                                         std::to_string(JsonLimits::kMaxBytes) + " a content file may have");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError(file, "", "no clip named \"" + name + "\" (cannot read " + path.string() + ")");
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    return RenderedClips::Instance().Get(name, text, [&] { return Synth::BuildText(text, name, file); }).get();
}

void ClipLibrary::RenderAll(const std::string& contentDir, unsigned workers) {
    const std::vector<std::string> names = Names(contentDir);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < names.size();) {
            try {
                Load(contentDir, names[i]);
            } catch (const std::exception&) {
                // The load that needs the clip reports it, with its place in the content.
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < std::max(1u, workers); ++w) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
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
