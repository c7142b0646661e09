#include "engine/audio/ClipLibrary.h"

#include "engine/core/FileRead.h"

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
#include "engine/core/Log.h"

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
    // Publishes the clip of `text` at once, as measured, with its samples late (see Render), unless
    // one is there or on its way: null then, or when the recipe has errors (left for the load that
    // needs the clip).
    std::shared_ptr<AudioClip> Publish(const std::string& name, const std::string& text, const std::string& file) {
        std::promise<std::shared_ptr<const AudioClip>> promise;
        {
            std::lock_guard lock(mutex_);
            auto it = clips_.find(name);
            if (it != clips_.end() && it->second.text == text) return nullptr;
            clips_[name] = {text, promise.get_future().share()};
        }
        try {
            std::shared_ptr<AudioClip> clip = Synth::MeasureText(text, name, file);
            promise.set_value(clip);
            return clip;
        } catch (...) {
            promise.set_exception(std::current_exception());
            std::lock_guard lock(mutex_);
            auto it = clips_.find(name);
            if (it != clips_.end() && it->second.text == text) clips_.erase(it);
            return nullptr;
        }
    }
    // Renders the samples of a published clip into it. One that fails or is stopped stays silent.
    static void Render(AudioClip& clip, const std::string& text, const std::string& file, const std::atomic<bool>* stop) {
        try {
            Hand(clip, *Synth::BuildText(text, clip.name, file, stop), file);
        } catch (const Synth::Stopped&) {
        } catch (const std::exception& e) {
            Failed(e);
        }
    }
    static void Hand(AudioClip& clip, const AudioClip& made, const std::string& file) {
        if (!clip.late->Set(made.samples))
            log::Write(file + ": the clip came out at another length than measured; it stays silent");
    }
    static void Failed(const std::exception& e) { log::Write(std::string(e.what()) + "; the clip stays silent"); }
    // Never destroyed: a warm-up thread may still be at work while the process ends.
    static RenderedClips& Instance() {
        static RenderedClips* instance = new RenderedClips;
        return *instance;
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

namespace {

// The recipe text of a clip; throws ContentError naming the file.
std::string ReadRecipe(const std::string& contentDir, const std::string& name, const std::string& file) {
    if (!IsPlainContentName(name)) throw ContentError(file, "", "\"" + name + "\" is not a clip name (" + kPlainNameRule + ")");
    const std::filesystem::path path = std::filesystem::path(contentDir) / "audio" / (name + ".json");
    std::string text;
    FileRead r = ReadWholeFile(path.string(), kContentFileCap, text);
    if (r.status == FileRead::Status::Missing)
        throw ContentError(file, "", "no clip named \"" + name + "\" (cannot read " + path.string() + ")");
    if (!r) throw ContentError(file, "", r.reason);
    return text;
}

}  // namespace

std::shared_ptr<const AudioClip> ClipLibrary::Load(const std::string& contentDir, const std::string& name) {
    const std::string file = "audio/" + name + ".json";
    const std::string text = ReadRecipe(contentDir, name, file);
    return RenderedClips::Instance().Get(name, text, [&] { return Synth::BuildText(text, name, file); }).get();
}

std::optional<ClipLibrary::PendingClip> ClipLibrary::Publish(const std::string& contentDir, const std::string& name) {
    const std::string file = "audio/" + name + ".json";
    try {
        std::string text = ReadRecipe(contentDir, name, file);
        if (auto clip = RenderedClips::Instance().Publish(name, text, file)) return PendingClip{clip, std::move(text), file};
    } catch (const std::exception&) {
        // The load that needs the clip reports it, with its place in the content.
    }
    return std::nullopt;
}

void ClipLibrary::ShortestFirst(std::vector<PendingClip>& jobs) {
    // Short sounds first: they are ready in moments, the music follows.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const PendingClip& a, const PendingClip& b) { return a.clip->frames() < b.clip->frames(); });
}

std::vector<ClipLibrary::PendingClip> ClipLibrary::PublishAll(const std::string& contentDir) {
    std::vector<PendingClip> jobs;
    for (const std::string& name : Names(contentDir))
        if (std::optional<PendingClip> job = Publish(contentDir, name)) jobs.push_back(std::move(*job));
    ShortestFirst(jobs);
    return jobs;
}

void ClipLibrary::Render(const std::vector<PendingClip>& jobs, unsigned workers, const std::atomic<bool>* stop) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; !(stop && stop->load()) && (i = next++) < jobs.size();)
            RenderedClips::Render(*jobs[i].clip, jobs[i].text, jobs[i].file, stop);
    };
    std::vector<std::thread> pool;
    for (unsigned w = 1; w < std::max(1u, workers); ++w) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
}

ClipLibrary::Stepper::Stepper(std::vector<PendingClip> clips) : clips_(std::move(clips)) {}
ClipLibrary::Stepper::~Stepper() = default;

bool ClipLibrary::Stepper::Step() {
    if (next_ >= clips_.size()) return false;
    const PendingClip& job = clips_[next_];
    try {
        if (!rendering_) rendering_ = std::make_unique<Synth::Rendering>(job.text, job.clip->name, job.file);
        if (rendering_->Step()) return true;
        RenderedClips::Hand(*job.clip, *rendering_->Take(), job.file);
    } catch (const std::exception& e) {
        RenderedClips::Failed(e);
    }
    rendering_.reset();
    return ++next_ < clips_.size();
}

void ClipLibrary::RenderAll(const std::string& contentDir, unsigned workers, const std::atomic<bool>* stop) {
    Render(PublishAll(contentDir), workers, stop);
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
