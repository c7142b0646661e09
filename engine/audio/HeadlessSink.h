#pragma once
// The sound output of a run without a device: pulls mixed samples at the pace of the frames, as a
// device would, and discards them (or keeps them, for --record-audio). Keeps the loudest sample
// heard, so a headless run can tell that something sounded.
#include <vector>

#include "engine/audio/Mixer.h"

namespace hf {

class HeadlessSink {
public:
    explicit HeadlessSink(int rate = 44100, int channels = 2) : rate_(rate), channels_(channels) {}
    // Pulls `seconds` worth of frames (the remainder carries to the next call).
    void Pull(Mixer& mixer, double seconds);
    float peak() const { return peak_; }
    void ResetPeak() { peak_ = 0; }
    long long framesPulled() const { return frames_; }
    // Keeps every sample pulled from now on (interleaved), instead of discarding them.
    void Keep(bool on) { keep_ = on; }
    const std::vector<float>& kept() const { return kept_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

private:
    int rate_, channels_;
    double owed_ = 0;
    float peak_ = 0;
    long long frames_ = 0;
    std::vector<float> scratch_;
    bool keep_ = false;
    std::vector<float> kept_;
};

}  // namespace hf
