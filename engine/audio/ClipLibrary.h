#pragma once
// Clips by name from the content folder: audio/<name>.json is a synth recipe (see Synth.h), rendered
// once and shared. Errors are ContentError naming "audio/<name>.json", the JSON path and the reason.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace hf {

class ClipLibrary {
public:
    // Renders audio/<name>.json under `contentDir`. A recipe whose text was rendered before in this
    // process gives that same (immutable) clip. (Each World's content library keeps its own
    // name -> clip table on top, so a scene reads the file once.)
    static std::shared_ptr<const AudioClip> Load(const std::string& contentDir, const std::string& name);
    // Renders every recipe of audio/ on `workers` threads (this one among them) and returns when all
    // are done; errors are left for the load that needs the clip. Safe to run while the frame thread
    // loads a scene: a clip being rendered is waited for, not rendered twice.
    static void RenderAll(const std::string& contentDir, unsigned workers);
    // The names of every recipe in audio/, sorted.
    static std::vector<std::string> Names(const std::string& contentDir);
};

}  // namespace hf
