#pragma once
// A sound source on a scene object: a main clip (Play, Pause/UnPause, Stop, loop) and any number of
// one-shots that overlap whatever plays.
//
// - isPlaying() follows the main clip only: one-shots do not count, and a paused source is not
//   playing. It turns false when a non-looping clip has played out. isSounding() counts both.
// - Play() restarts the main clip from 0, except on a paused source, where it resumes where the
//   pause left it (as UnPause does). One-shots carry on across Play.
// - Pause() holds the main clip and the one-shots sounding then; UnPause() resumes them. Stop()
//   ends them all and rewinds.
// - Volume (0..1), mute and loop may be changed while playing; they take effect in the same frame.
// - A disabled source (or one on an inactive object) does not play; disabling a source stops it.
// - playOnAwake plays the clip whenever the source becomes enabled with a clip set.
// Play positions move on unscaled time, so sound carries on under a time scale of 0.
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

class AudioSource : public Component {
public:
    AudioSource() = default;
    // A copy takes the designer fields and starts silent.
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    std::shared_ptr<const AudioClip> clip;
    bool loop = false;
    float volume = 1;
    bool mute = false;
    bool playOnAwake = true;

    void Play();
    void PlayOneShot(const std::shared_ptr<const AudioClip>& shot, float volumeScale = 1);
    void Pause();
    void UnPause();
    void Stop();
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Whether anything of this source is heard now: the main clip or a one-shot, not paused.
    bool isSounding() const { return !paused_ && voiceCount() > 0; }
    // Seconds into the main clip; 0 when it is not playing or paused.
    float time() const;
    // Voices sounding or paused: the main clip and the one-shots.
    size_t voiceCount() const;

    void OnEnable() override;
    void OnDisable() override;

    static void Describe(Fields<AudioSource>& f);
    static void Validate(const AudioSource& s, LoadContext& ctx);

    // The audio system's per-frame step: applies volume, mute and loop to the voices and forgets the
    // ones that ended. False once nothing sounds.
    bool Sync();

private:
    struct Shot {
        VoiceId id;
        float scale;
    };
    Mixer* AttachMixer();
    float Gain() const;

    Mixer* mixer_ = nullptr;  // the World's, from the first play; it outlives every scene object
    VoiceId main_ = 0;
    std::vector<Shot> shots_;
    bool paused_ = false;
    bool tracked_ = false;
};

}  // namespace hf
