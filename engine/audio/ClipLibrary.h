#pragma once
// Clips by name from the content folder: audio/<name>.json is a synth recipe (see Synth.h), rendered
// once and shared. Errors are ContentError naming "audio/<name>.json", the JSON path and the reason.
#include <memory>
#include <optional>
#include <atomic>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Synth.h"

namespace hf {

class ClipLibrary {
public:
    // Renders audio/<name>.json under `contentDir`. A recipe whose text was rendered before in this
    // process gives that same (immutable) clip. (Each World's content library keeps its own
    // name -> clip table on top, so a scene reads the file once.)
    static std::shared_ptr<const AudioClip> Load(const std::string& contentDir, const std::string& name);
    // Renders every recipe of audio/ on `workers` threads (this one among them) and returns when all
    // are done or `stop` is set (a rendering in progress then ends at its next note); errors
    // are left for the load that needs the clip. Safe to run while the frame thread loads a scene:
    // each clip is published as soon as its recipe is read, with its samples late (AudioClip::late),
    // so a load meanwhile gets it at once and it sounds from when its samples arrive.
    static void RenderAll(const std::string& contentDir, unsigned workers, const std::atomic<bool>* stop = nullptr);
    // The two halves of RenderAll. PublishAll hands out every clip of audio/ that is not there yet
    // (reading a recipe is quick) and returns them, shortest first; Render makes their samples.
    struct PendingClip {
        std::shared_ptr<AudioClip> clip;
        std::string text, file;
    };
    static std::vector<PendingClip> PublishAll(const std::string& contentDir);
    // PublishAll a clip at a time: audio/<name>.json handed out, or nothing when it is there already
    // or its recipe has errors (left for the load that needs it); then the order PublishAll gives.
    static std::optional<PendingClip> Publish(const std::string& contentDir, const std::string& name);
    static void ShortestFirst(std::vector<PendingClip>& clips);
    static void Render(const std::vector<PendingClip>& clips, unsigned workers, const std::atomic<bool>* stop = nullptr);
    // The same for a build without threads (the page): the pending clips made in order, a piece at a
    // time (Synth::Rendering), so the frame thread can do other work between the pieces.
    class Stepper {
    public:
        explicit Stepper(std::vector<PendingClip> clips);
        ~Stepper();
        // Makes the next piece; false once every clip is made (one that fails stays silent, logged).
        bool Step();

    private:
        std::vector<PendingClip> clips_;
        size_t next_ = 0;
        std::unique_ptr<Synth::Rendering> rendering_;
    };
    // The names of every recipe in audio/, sorted.
    static std::vector<std::string> Names(const std::string& contentDir);
};

}  // namespace hf
