#pragma once
// The master bus's peak limiter: the gun, the hit and the music sounding together must not clip.
// It looks a little ahead (the output is late by `lookahead - 1` frames), so the gain is already down
// when a peak arrives: the gain wanted for each frame is the lowest over the frames still to come,
// smoothed by a moving average of the same length, which reaches that low exactly in time; it
// then recovers with the release time. Below the ceiling it passes the samples through unchanged
// (apart from the delay). All channels share one gain, so the stereo image holds.
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace hf {

class Limiter {
public:
    // `ceiling`: the largest |sample| let out, linear (below full scale, so that the peaks between
    // samples stay under it too); `lookahead` in frames (>= 1); `releaseSeconds` to recover.
    explicit Limiter(float ceiling = kCeiling, int lookahead = 64, float releaseSeconds = 0.15f);
    // -2.5 dBFS: a sample peak there leaves room for the peaks between samples (which the instant
    // gain steps of a limiter without look-ahead make worse) to stay under -1 dBTP.
    static constexpr float kCeiling = 0.75f;

    // Processes `frames` frames of `channels` interleaved samples in place. A change of the rate or
    // of the channel count starts afresh.
    void Process(float* samples, size_t frames, int channels, int rate);
    // The gain applied to the last frame that went out (1 when nothing was limited).
    float gain() const { return lastGain_; }
    int latency() const { return lookahead_ - 1; }  // frames

private:
    void Reset(int channels, int rate);

    float ceiling_;
    int lookahead_;
    float releaseSeconds_;
    int channels_ = 0, rate_ = 0;
    float releaseStep_ = 0;
    // The delay line of samples, and the wanted gains of the frames in it.
    std::vector<float> delay_;
    // Running minimum of the wanted gain over the window: (frame number, gain), increasing gains.
    std::deque<std::pair<size_t, float>> minimum_;
    size_t frame_ = 0;
    float held_ = 1;  // after the release
    // Moving average of the held gain over the window.
    std::vector<float> average_;
    double sum_ = 0;
    float lastGain_ = 1;
};

}  // namespace hf
