#pragma once
// A sound held in memory: interleaved PCM, float or (the clips rendered at start) 16-bit.
// Clips are immutable once built and shared between sources, the mixer and the audio device thread
// through std::shared_ptr<const AudioClip>.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hf {

// 16-bit samples as a WAV file holds them: x in -1..1 is round(x * 32767).
constexpr float kPcm16Full = 32767.f;
int16_t ToPcm16(float x);
inline float FromPcm16(int16_t v) { return static_cast<float>(v) * (1.f / kPcm16Full); }

// Read-only interleaved samples in either form; empty (false) while late samples have not arrived.
struct SampleView {
    const float* f = nullptr;
    const int16_t* pcm16 = nullptr;

    explicit operator bool() const { return f || pcm16; }
    float operator[](size_t i) const { return f ? f[i] : FromPcm16(pcm16[i]); }
};

// The samples of a clip that is handed out before it is made (a music loop rendered at start-up):
// its length is known from the recipe, its samples arrive once from the thread that makes them.
// Until then the clip plays as silence, and everything that counts time (is-playing, positions)
// runs as for any clip, so a run does not depend on when they arrive. The start-up warm-up makes
// every clip this way, the long music loops among them, so they are kept as 16-bit: half the
// memory of float, and below what the 16-bit device or file they go to can tell apart.
class LateSamples {
public:
    LateSamples(size_t frames, int channels) : frames_(frames), channels_(channels) {}
    LateSamples(const LateSamples&) = delete;
    LateSamples& operator=(const LateSamples&) = delete;

    size_t frames() const { return frames_; }
    // The samples, or none while they are not there yet; once there they never change.
    SampleView Data() const {
        return ready_.load(std::memory_order_acquire) ? SampleView{nullptr, samples_.data()} : SampleView{};
    }
    // Hands over the samples (once, from one thread), stored as 16-bit; false, and nothing kept, when
    // their count is not frames x channels.
    bool Set(const std::vector<float>& samples);

private:
    size_t frames_;
    int channels_;
    std::vector<int16_t> samples_;
    std::atomic<bool> ready_{false};
};

struct AudioClip {
    std::string name;
    std::vector<float> samples;  // interleaved, `channels` values per frame, nominally in -1..1
    int sampleRate = 44100;
    int channels = 1;
    std::shared_ptr<LateSamples> late;  // set: the samples come later, there (and `samples` is empty)

    size_t frames() const {
        if (late) return late->frames();
        return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0;
    }
    // The interleaved samples to play; empty while late ones have not arrived.
    SampleView Data() const { return late ? late->Data() : SampleView{samples.data(), nullptr}; }
    // Seconds.
    float length() const { return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate) : 0.f; }
    double lengthExact() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};

// Figures of a clip, for checks of content and of the synth.
struct ClipStats {
    float peak = 0;            // largest |sample|
    float peakDb = -999;       // the same in dB relative to full scale
    float rms = 0;
    float dc = 0;              // largest per-channel mean
    int clipped = 0;           // samples with |x| >= 1
    float seam = 0;            // |last frame - first frame|, largest over channels (for loops)
    float meanStep = 0;        // mean |x[n] - x[n-1]|: what a seamless loop's seam is compared with
    float length = 0;          // seconds
};
ClipStats Analyze(const AudioClip& clip);

// 16-bit PCM WAV; false (with a log line) when the file cannot be written.
bool WriteWav(const AudioClip& clip, const std::string& path);

}  // namespace hf
