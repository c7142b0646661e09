/*
 * Holds interleaved samples under a ceiling, in place, one frame at a time. Process turns each
 * frame's peak into a wanted gain, takes the lowest of the last `lookahead_` frames, lets it rise
 * only by the release step, averages the result and applies it to the frame leaving the delay
 * line. This state carries over between calls, and Reset rebuilds it when the channel count or
 * rate differs.
 */
#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace hf {

Limiter::Limiter(float ceiling, int lookahead, float releaseSeconds)
    : ceiling_(std::clamp(ceiling, 1e-3f, 1.f)), lookahead_(std::max(1, lookahead)), releaseSeconds_(std::max(1e-3f, releaseSeconds)) {}

void Limiter::Reset(int channels, int rate) {
    channels_ = channels;
    rate_ = rate;
    releaseStep_ = 1.f / (releaseSeconds_ * static_cast<float>(rate));
    const auto n = static_cast<size_t>(lookahead_);
    delay_.assign(n * static_cast<size_t>(channels), 0.f);
    average_.assign(n, 1.f);
    // The average starts full of ones, so the sum must start at their count for the first gain to
    // be 1.
    sum_ = static_cast<double>(n);
    minimum_.clear();
    frame_ = 0;
    held_ = 1;
    lastGain_ = 1;
}

void Limiter::Process(float* samples, size_t frames, int channels, int rate) {
    if (!samples || channels <= 0 || rate <= 0) return;
    if (channels != channels_ || rate != rate_) Reset(channels, rate);
    const auto n = static_cast<size_t>(lookahead_);
    const auto ch = static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f, ++frame_) {
        float* x = samples + f * ch;
        float peak = 0;
        for (size_t c = 0; c < ch; ++c) {
            // A sample that is not a number goes out as silence rather than poisoning the gain.
            if (!std::isfinite(x[c])) x[c] = 0;
            peak = std::max(peak, std::fabs(x[c]));
        }
        const float wanted = peak > ceiling_ ? ceiling_ / peak : 1.f;
        while (!minimum_.empty() && minimum_.back().second >= wanted) minimum_.pop_back();
        minimum_.emplace_back(frame_, wanted);
        while (minimum_.front().first + n <= frame_) minimum_.pop_front();
        const float low = minimum_.front().second;
        held_ = low < held_ ? low : std::min(low, held_ + releaseStep_);
        const size_t slot = frame_ % n;
        sum_ += static_cast<double>(held_) - average_[slot];
        average_[slot] = held_;
        const float gain = std::min(1.f, static_cast<float>(sum_ / static_cast<double>(n)));
        // In through the delay line, out `lookahead - 1` frames later.
        float* in = delay_.data() + slot * ch;
        for (size_t c = 0; c < ch; ++c) in[c] = x[c];
        // This slot holds the oldest frame. With a lookahead of 1 both slots are 0, so the frame
        // just stored comes straight back without delay.
        const float* out = delay_.data() + ((frame_ + 1) % n) * ch;
        for (size_t c = 0; c < ch; ++c) x[c] = std::clamp(out[c] * gain, -ceiling_, ceiling_);
        lastGain_ = gain;
    }
}

}  // namespace hf
