#pragma once
// The World's audio: owns the mixer and, at frame step 7, brings the sources' volume, mute and loop to
// their voices and moves the play positions on by the frame's unscaled time.
// A backend reaches the mixer with world.GetSystem<AudioSystem>().mixer().
#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/core/World.h"

namespace hf {

class AudioSource;

class AudioSystem : public System {
public:
    Mixer& mixer() { return mixer_; }
    void Advance(World& world) override;
    // Sources with voices, so their settings reach the mixer each frame (AudioSource calls this).
    void Track(AudioSource& source);

private:
    Mixer mixer_;
    std::vector<Ref<AudioSource>> sources_;
};

}  // namespace hf
