#pragma once
// The mixer: which voices play, where they are and how loud, as pure logic on the frame thread, so
// is-playing is right without any sound device. An audio device thread (the SDL backend) pulls the
// mixed samples with Mix(); it never touches components. Headless, nobody calls Mix and the sound is
// simply discarded.
//
// Threads: every operation except Mix and SetOutputRate belongs to the frame thread. Each frame the
// frame thread publishes a snapshot of its voices through MixLink (only when something changed); the
// device thread takes the latest snapshot at the start of a Mix call and renders from its own copy.
// Voices keep their own sample cursors on the device side, so a published position matters only for
// a voice the device has not seen yet or after a seek.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Limiter.h"

namespace hf {

using VoiceId = uint64_t;  // 0 is never a voice

// What the device thread needs of one voice.
struct VoiceState {
    VoiceId id = 0;
    std::shared_ptr<const AudioClip> clip;
    double position = 0;  // seconds into the clip
    float gain = 1;
    bool loop = false;
    bool paused = false;
    uint32_t seek = 0;  // changes when the frame thread moves the position
};

// The one place where the frame thread and the device thread meet: a mutex and one slot that holds
// the latest snapshot. Both sides swap vectors in and out, so nothing is copied or freed under the
// lock, and the clips of a spent snapshot are released on the frame thread.
class MixLink {
public:
    // Frame thread: hands over `snapshot`; gets back an older vector (to clear and reuse).
    void Publish(std::vector<VoiceState>& snapshot);
    // Device thread: swaps the latest snapshot into `out` when there is one newer than its last take.
    bool Take(std::vector<VoiceState>& out);

private:
    std::mutex mutex_;
    std::vector<VoiceState> slot_;
    bool fresh_ = false;
};

class Mixer {
public:
    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // ---- frame thread ----
    // Starts a voice at `startSeconds`; 0 when there is nothing to play (no clip, or an empty one).
    VoiceId Play(std::shared_ptr<const AudioClip> clip, float gain, bool loop, double startSeconds = 0);
    void Stop(VoiceId id);
    void SetPaused(VoiceId id, bool paused);
    void SetGain(VoiceId id, float gain);
    void SetLoop(VoiceId id, bool loop);
    void Seek(VoiceId id, double seconds);
    // A voice is active from Play until Stop or, unless it loops, until its clip has played out;
    // a paused voice stays active.
    bool IsActive(VoiceId id) const;
    bool IsPaused(VoiceId id) const;
    double Position(VoiceId id) const;  // seconds; 0 for a voice that is not active
    size_t VoiceCount() const { return voices_.size(); }
    // Moves every unpaused voice on by `seconds` (a voice started since the last call starts from
    // where it was put), ends the voices whose clip played out, and publishes to the device.
    void Advance(double seconds);

    // ---- device thread (serialised among themselves; safe against the frame thread) ----
    // The device's sample rate; clips of other rates are resampled. Default 44100.
    void SetOutputRate(int hz);
    // Writes `frames` frames of `channels` interleaved samples (overwrites `out`). A mono clip feeds
    // every channel; a stereo clip feeds the first two (or their mean on a mono device). The sum
    // goes through the master limiter (Limiter.h), so it never clips.
    void Mix(float* out, size_t frames, int channels);

private:
    struct Voice {
        VoiceState state;
        bool fresh = true;
    };
    struct DeviceVoice {
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        double cursor = 0;  // frames into the clip
        float gain = 1, current = 0;
        bool loop = false, paused = false, removed = false, finished = false;
        uint32_t seek = 0;
    };
    Voice* Find(VoiceId id);
    const Voice* Find(VoiceId id) const;
    void MergeSnapshot();
    void Render(DeviceVoice& v, float* out, size_t frames, int channels);

    // frame thread
    std::vector<Voice> voices_;  // ordered by id
    VoiceId nextId_ = 1;
    bool dirty_ = false;
    std::vector<VoiceState> outgoing_;

    MixLink link_;

    // device thread
    std::mutex renderMutex_;
    std::vector<DeviceVoice> device_;  // ordered by id
    std::vector<DeviceVoice> merging_;
    std::vector<VoiceState> incoming_;
    int outputRate_ = 44100;
    // No look-ahead: a voice's first sample is the device's next one, as a gunshot's crack wants.
    Limiter limiter_{Limiter::kCeiling, 1};
};

}  // namespace hf
