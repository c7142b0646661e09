#pragma once
// Clips made by hand for the audio tests: a level you can read straight off the mixer's output.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "tests/TestFiles.h"

namespace hf::test {

// `seconds` of a constant `value` (every channel).
inline std::shared_ptr<const AudioClip> ConstantClip(float seconds, float value = 0.5f, int rate = 44100,
                                                     int channels = 1, std::string name = "constant") {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = rate;
    c->channels = channels;
    c->samples.assign(static_cast<size_t>(seconds * static_cast<float>(rate) + 0.5f) * static_cast<size_t>(channels), value);
    return c;
}

// A mono clip of `frames` frames rising from 0 to just under `top`, so a sample tells where playback
// is (a top over the master limiter's ceiling is held down there).
inline std::shared_ptr<const AudioClip> RampClip(size_t frames, int rate = 44100, float top = 1) {
    auto c = std::make_shared<AudioClip>();
    c->name = "ramp";
    c->sampleRate = rate;
    c->samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) c->samples[i] = top * static_cast<float>(i) / static_cast<float>(frames);
    return c;
}

}  // namespace hf::test
