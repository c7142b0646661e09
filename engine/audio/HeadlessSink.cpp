/*
 * Mixes as many frames as the elapsed time calls for, tracking the peak and optionally keeping the
 * samples.
 */
#include "engine/audio/HeadlessSink.h"

#include <algorithm>
#include <cmath>

namespace hf {

void HeadlessSink::Pull(Mixer& mixer, double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;  // no time passed (or none that can be counted)
    // The fraction of a frame carries over: at rate 1000, two calls of 0.0625 s give 62, then 63
    // frames.
    owed_ += seconds * rate_;
    const size_t frames = static_cast<size_t>(owed_);
    owed_ -= static_cast<double>(frames);
    if (frames == 0) return;
    scratch_.resize(frames * static_cast<size_t>(channels_));
    mixer.SetOutputRate(rate_);
    mixer.Mix(scratch_.data(), frames, channels_);
    for (float s : scratch_) peak_ = std::max(peak_, std::fabs(s));
    if (keep_) kept_.insert(kept_.end(), scratch_.begin(), scratch_.end());
    frames_ += static_cast<long long>(frames);
}

}  // namespace hf
