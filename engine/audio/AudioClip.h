#pragma once
// A sound held in memory: interleaved float PCM. Clips are immutable once built and shared between
// sources, the mixer and the audio device thread through std::shared_ptr<const AudioClip>.
#include <cstddef>
#include <string>
#include <vector>

namespace hf {

struct AudioClip {
    std::string name;
    std::vector<float> samples;  // interleaved, `channels` values per frame, nominally in -1..1
    int sampleRate = 44100;
    int channels = 1;

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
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
