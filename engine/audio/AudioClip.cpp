/*
 * Converts float samples to 16-bit, measures clips and writes them out as WAV. Analyze and
 * WriteWav both read through the clip's SampleView, so float and 16-bit clips take the same path.
 * A late clip whose samples have not arrived yields only its length from Analyze, and a WAV with
 * no sample data.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "engine/core/Log.h"

namespace hf {

int16_t ToPcm16(float x) {
    // Clamping first keeps the result within -32767..32767: 0.5 gives 16383.5, which lround takes
    // away from zero to 16384, and 2.0 gives 32767.
    return static_cast<int16_t>(std::lround(std::clamp(x, -1.f, 1.f) * kPcm16Full));
}

bool LateSamples::Set(const std::vector<float>& samples) {
    if (ready_.load(std::memory_order_relaxed) || channels_ <= 0 ||
        samples.size() != frames_ * static_cast<size_t>(channels_))
        return false;
    samples_.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) samples_[i] = ToPcm16(samples[i]);
    // This release store pairs with the acquire load in Data(): a thread that sees the flag set
    // also sees the finished samples. Raised any earlier, it would expose a buffer still being
    // resized or filled.
    ready_.store(true, std::memory_order_release);
    return true;
}

ClipStats Analyze(const AudioClip& clip) {
    ClipStats s;
    s.length = clip.length();
    const size_t n = clip.frames();
    const int ch = clip.channels;
    const SampleView data = clip.Data();
    if (n == 0 || ch <= 0 || !data) return s;
    double sumSq = 0, steps = 0;
    std::vector<double> sums(static_cast<size_t>(ch), 0.0);
    for (size_t f = 0; f < n; ++f)
        for (int c = 0; c < ch; ++c) {
            float x = data[f * static_cast<size_t>(ch) + static_cast<size_t>(c)];
            float a = std::fabs(x);
            s.peak = std::max(s.peak, a);
            if (a >= 1.f) ++s.clipped;
            sumSq += static_cast<double>(x) * x;
            sums[static_cast<size_t>(c)] += x;
            // The first frame has no predecessor, so n frames give n - 1 steps per channel, the
            // divisor used for meanStep.
            if (f > 0) steps += std::fabs(x - data[(f - 1) * static_cast<size_t>(ch) + static_cast<size_t>(c)]);
        }
    // A peak of 1 gives 0 dB and 0.5 about -6 dB; silence is kept apart because log10(0) is minus
    // infinity.
    s.peakDb = s.peak > 0 ? 20.f * std::log10(s.peak) : -999.f;
    s.rms = static_cast<float>(std::sqrt(sumSq / static_cast<double>(n * static_cast<size_t>(ch))));
    // Means are taken per channel so that opposite offsets cannot cancel: 0.1 on one channel and
    // -0.1 on the other give 0.1, not 0.
    for (double v : sums) s.dc = std::max(s.dc, static_cast<float>(std::fabs(v / static_cast<double>(n))));
    for (int c = 0; c < ch; ++c)
        s.seam = std::max(s.seam, std::fabs(data[(n - 1) * static_cast<size_t>(ch) + static_cast<size_t>(c)] -
                                            data[static_cast<size_t>(c)]));
    if (n > 1) s.meanStep = static_cast<float>(steps / static_cast<double>((n - 1) * static_cast<size_t>(ch)));
    return s;
}

namespace {
void Put16(std::ofstream& f, uint16_t v) {
    char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}
// Low byte first whatever the machine's own byte order, as WAV requires: 0x01020304 goes out as 04
// 03 02 01.
void Put32(std::ofstream& f, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        char b = static_cast<char>((v >> (8 * i)) & 0xff);
        f.write(&b, 1);
    }
}
}  // namespace

bool WriteWav(const AudioClip& clip, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    if (!f) {
        log::Write("audio: cannot write " + path);
        return false;
    }
    const SampleView data = clip.Data();
    const size_t count = data ? clip.frames() * static_cast<size_t>(std::max(clip.channels, 0)) : 0;
    const uint32_t dataBytes = static_cast<uint32_t>(count * 2);
    const uint16_t ch = static_cast<uint16_t>(clip.channels);
    const uint32_t rate = static_cast<uint32_t>(clip.sampleRate);
    f.write("RIFF", 4);
    Put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, ch);
    Put32(f, rate);
    Put32(f, rate * ch * 2);
    Put16(f, static_cast<uint16_t>(ch * 2));
    Put16(f, 16);
    f.write("data", 4);
    Put32(f, dataBytes);
    for (size_t i = 0; i < count; ++i)
        Put16(f, static_cast<uint16_t>(data.pcm16 ? data.pcm16[i] : ToPcm16(data.f[i])));
    return static_cast<bool>(f);
}

}  // namespace hf
