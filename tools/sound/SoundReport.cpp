/*
 * Decodes WAV files into interleaved floats, measures each sound, holds the figures to targets and
 * prints them as a table with a verdict per sound. ReadWav fills the Sound that Measure feeds to
 * libebur128 and then scans sample by sample for offset and steps. Judge needs the whole set at
 * once, because effects are compared with each other and with each music loop. PrintSoundReport
 * finds a sound's verdict by matching its name at the front of each miss, so the two must agree on
 * that wording.
 */
#include "tools/sound/SoundReport.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

namespace hf {

namespace {

// Little-endian: starts at the last byte, so 34 12 gives 0x1234. The caller keeps bytes within 4
// and p within the buffer.
uint32_t Le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// 20 log10 because the input is an amplitude: 0.5 gives about -6.0. Zero has no logarithm and
// takes the -120 default of truePeak.
double Db(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -120.0; }

// libebur128 reports minus infinity for silence or too short a clip; the floor keeps later
// subtractions and printing finite.
double Loudness(double lufs) { return std::isfinite(lufs) ? std::max(lufs, -70.0) : -70.0; }

// For display only: targets are compared unrounded, so a peak of -0.96 misses a limit of -1 yet
// prints as -1.0.
std::string Fixed(double v, int digits) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << v;
    return s.str();
}

const char* KindName(SoundKind k) { return k == SoundKind::Music ? "music" : k == SoundKind::Effect ? "effect" : "mix"; }

}  // namespace

bool ReadWav(const std::string& path, Sound& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot read";
        return false;
    }
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    size_t at = 12;
    // Walks the chunks, each an 8-byte header and a body. Unknown ones are skipped, and fmt has to
    // precede data because decoding uses its fields.
    while (at + 8 <= b.size()) {
        const size_t size = Le(&b[at + 4], 4);
        const size_t body = at + 8;
        // Subtracting cannot wrap, since the loop condition keeps body within the file. The reads
        // below rely on this bound.
        if (size > b.size() - body) {
            error = path + ": a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<int>(Le(&b[body], 2));
            channels = static_cast<int>(Le(&b[body + 2], 2));
            rate = Le(&b[body + 4], 4);
            bits = static_cast<int>(Le(&b[body + 14], 2));
            // The extensible header holds the actual format code in the first two bytes of its
            // sub-format field, at offset 24.
            if (format == 0xFFFE && size >= 26) format = static_cast<int>(Le(&b[body + 24], 2));  // extensible
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == 3 && bits == 32;
            // Also stops a data chunk that comes before fmt, as format is then still 0. Past here
            // width and channels are nonzero, so the divisions below are defined.
            if (!(pcm || flt) || channels < 1 || channels > 8 || rate < 8000 || rate > 384000) {
                error = path + ": not a PCM or float WAV this report reads (format " + std::to_string(format) + ", " +
                        std::to_string(bits) + " bits, " + std::to_string(channels) + " channels)";
                return false;
            }
            const int width = bits / 8;
            const size_t count = size / static_cast<size_t>(width);
            out.rate = static_cast<int>(rate);
            out.channels = channels;
            // Drops an incomplete last frame: 10 bytes of 16-bit stereo are 5 samples, of which 4
            // are kept.
            out.samples.resize(count - count % static_cast<size_t>(channels));
            for (size_t i = 0; i < out.samples.size(); ++i) {
                const unsigned char* p = &b[body + i * static_cast<size_t>(width)];
                float x = 0;
                if (flt) {
                    const uint32_t u = Le(p, 4);
                    std::memcpy(&x, &u, 4);
                } else if (bits == 8) {
                    // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 255
                    // about 0.992.
                    x = (static_cast<float>(p[0]) - 128.f) / 128.f;
                } else {
                    // Moves the sample to the top of the word so its sign bit lands in bit 31 and
                    // one divisor serves 16, 24 and 32 bits: 16-bit 0x4000 becomes 0.5.
                    const uint32_t u = Le(p, width) << (32 - bits);
                    x = static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
                }
                out.samples[i] = x;
            }
            // A name set by the caller is kept. Otherwise "a/shot.wav" gives "shot"; without a
            // slash, npos + 1 wraps to 0 and the whole path is used.
            if (out.name.empty()) {
                std::string n = path.substr(path.find_last_of('/') + 1);
                out.name = n.size() > 4 && n.compare(n.size() - 4, 4, ".wav") == 0 ? n.substr(0, n.size() - 4) : n;
            }
            return true;
        }
        // Chunks are padded to an even length: a 5-byte body moves on by 14 bytes, header
        // included.
        at = body + size + (size & 1);
    }
    error = path + ": no data chunk";
    return false;
}

SoundFigures Measure(const Sound& s, SoundKind kind) {
    SoundFigures fig;
    fig.name = s.name;
    fig.kind = kind;
    const size_t n = s.frames();
    const auto ch = static_cast<size_t>(std::max(1, s.channels));
    if (n == 0) return fig;

    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
        ebur128_init(static_cast<unsigned>(ch), static_cast<unsigned long>(s.rate), EBUR128_MODE_I | EBUR128_MODE_M | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* p) { ebur128_destroy(&p); });
    if (!st) return fig;
    // Counts the one channel twice, about 3 LU louder. Set before any frames go in, so that every
    // block is weighted alike.
    if (ch == 1) ebur128_set_channel(st.get(), 0, EBUR128_DUAL_MONO);
    // In steps of 10 ms, reading the momentary loudness after each, then 400 ms of silence so that
    // the window passes over the end of a short clip too.
    const size_t step = static_cast<size_t>(std::max(1, s.rate / 100));
    double momentary = -HUGE_VAL;
    // Positions count frames, hence the factor ch. Both calls raise the same momentary maximum,
    // and the last step may be shorter.
    auto feed = [&](const float* data, size_t frames) {
        for (size_t at = 0; at < frames; at += step) {
            const size_t k = std::min(step, frames - at);
            ebur128_add_frames_float(st.get(), data + at * ch, k);
            double m = -HUGE_VAL;
            if (ebur128_loudness_momentary(st.get(), &m) == EBUR128_SUCCESS) momentary = std::max(momentary, m);
        }
    };
    feed(s.samples.data(), n);
    double integrated = -HUGE_VAL;
    ebur128_loudness_global(st.get(), &integrated);  // the clip alone, before the silence after it
    // Sized in samples: at 44100 Hz, 17640 frames times the channels.
    std::vector<float> silence(static_cast<size_t>(s.rate) * 4 / 10 * ch, 0.f);
    feed(silence.data(), silence.size() / ch);
    fig.integrated = Loudness(integrated);
    fig.momentaryMax = Loudness(momentary);
    double peak = 0;
    for (size_t c = 0; c < ch; ++c) {
        double p = 0;
        // Read after the silence, so the oversampling filter has also run past the clip's last
        // samples.
        if (ebur128_true_peak(st.get(), static_cast<unsigned>(c), &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    fig.truePeak = Db(peak);

    for (size_t c = 0; c < ch; ++c) {
        double sum = 0, largest = 0;
        for (size_t f = 0; f < n; ++f) {
            const float x = s.samples[f * ch + c];
            sum += x;
            // The first frame has no predecessor; its jump from the last frame is the seam step,
            // measured apart below.
            if (f > 0) largest = std::max(largest, static_cast<double>(std::fabs(x - s.samples[(f - 1) * ch + c])));
        }
        // The sign is dropped per channel, so opposite offsets cannot cancel: means of 0.001 and
        // -0.003 give 0.3.
        fig.dcPercent = std::max(fig.dcPercent, 100.0 * std::fabs(sum / static_cast<double>(n)));
        fig.largestStep = std::max(fig.largestStep, largest);
        fig.seamStep = std::max(fig.seamStep, static_cast<double>(std::fabs(s.samples[c] - s.samples[(n - 1) * ch + c])));
    }
    return fig;
}

SoundReport Judge(std::vector<SoundFigures> sounds, const SoundTargets& t) {
    SoundReport r;
    r.sounds = std::move(sounds);
    auto miss = [&](const SoundFigures& f, const std::string& what) { r.misses.push_back(f.name + ": " + what); };
    // These point into r.sounds, which must not grow or be reordered while they are in use.
    std::vector<const SoundFigures*> music, effects;
    for (const SoundFigures& f : r.sounds) {
        if (f.kind == SoundKind::Music) music.push_back(&f);
        if (f.kind == SoundKind::Effect) effects.push_back(&f);
    }
    for (const SoundFigures& f : r.sounds) {
        if (f.truePeak > t.truePeakMax) miss(f, "true peak " + Fixed(f.truePeak, 1) + " dBTP, above " + Fixed(t.truePeakMax, 1));
        if (f.dcPercent > t.dcMaxPercent) miss(f, "DC offset " + Fixed(f.dcPercent, 3) + "% of full scale, above " + Fixed(t.dcMaxPercent, 1) + "%");
        if (f.kind == SoundKind::Music) {
            if (std::fabs(f.integrated - t.musicLufs) > t.musicTolerance)
                miss(f, "integrated " + Fixed(f.integrated, 1) + " LUFS, not within " + Fixed(t.musicTolerance, 0) + " LU of " +
                            Fixed(t.musicLufs, 0));
            // The limit is relative: a wrap counts as a click only when it jumps further than any
            // step within the loop, so 0.05 against 0.03 misses.
            if (f.seamStep > f.largestStep)
                miss(f, "a click at the loop's seam: a step of " + Fixed(f.seamStep, 4) + " against at most " + Fixed(f.largestStep, 4) +
                            " inside the loop");
        }
    }
    if (!effects.empty()) {
        auto [lo, hi] = std::minmax_element(effects.begin(), effects.end(),
                                            [](const SoundFigures* a, const SoundFigures* b) { return a->momentaryMax < b->momentaryMax; });
        // The miss goes to the loudest effect alone: -12 and -16 differ by 4, over the default 3.
        // A single effect gives 0.
        if ((*hi)->momentaryMax - (*lo)->momentaryMax > t.effectSpread)
            r.misses.push_back((*hi)->name + ": " + Fixed((*hi)->momentaryMax - (*lo)->momentaryMax, 1) + " LU louder than " +
                               (*lo)->name + " (at most " + Fixed(t.effectSpread, 0) + " between effects)");
        for (const SoundFigures* e : effects)
            for (const SoundFigures* m : music) {
                // Momentary for the effect, as a short one may have no integrated loudness.
                // Against a loop at -18, -14 is 4 above and passes, -11 is 7 above and misses.
                const double above = e->momentaryMax - m->integrated;
                if (above < t.aboveMusicMin || above > t.aboveMusicMax)
                    miss(*e, Fixed(above, 1) + " LU above " + m->name + " (wanted " + Fixed(t.aboveMusicMin, 0) + " to " +
                                 Fixed(t.aboveMusicMax, 0) + ")");
            }
    }
    return r;
}

void PrintSoundReport(const SoundReport& r, std::ostream& out) {
    out << std::left << std::setw(22) << "sound" << std::setw(8) << "kind" << std::right << std::setw(11) << "integrated" << std::setw(11)
        << "momentary" << std::setw(10) << "true-peak" << std::setw(9) << "DC" << std::setw(18) << "seam / largest" << "  verdict\n";
    out << std::left << std::setw(22) << "" << std::setw(8) << "" << std::right << std::setw(11) << "LUFS" << std::setw(11) << "max LUFS"
        << std::setw(10) << "dBTP" << std::setw(9) << "% FS" << std::setw(18) << "step" << "\n";
    for (const SoundFigures& f : r.sounds) {
        bool ok = true;
        // The colon is part of the match, so "shot" does not pick up a miss of "shot2". Sounds
        // that share a name share a verdict.
        for (const std::string& m : r.misses)
            if (m.compare(0, f.name.size() + 1, f.name + ":") == 0) ok = false;
        const std::string seam = f.kind == SoundKind::Music ? Fixed(f.seamStep, 4) + " / " + Fixed(f.largestStep, 4) : std::string("-");
        out << std::left << std::setw(22) << f.name << std::setw(8) << KindName(f.kind) << std::right << std::setw(11)
            << (f.integrated <= -70 ? std::string("-") : Fixed(f.integrated, 1)) << std::setw(11) << Fixed(f.momentaryMax, 1) << std::setw(10)
            << Fixed(f.truePeak, 1) << std::setw(9) << Fixed(f.dcPercent, 3) << std::setw(18) << seam << "  " << (ok ? "ok" : "MISSED") << "\n";
    }
    // Starts inverted, so with no effects hi stays below lo and the span line is left out.
    double lo = 1e9, hi = -1e9;
    for (const SoundFigures& f : r.sounds)
        if (f.kind == SoundKind::Effect) {
            lo = std::min(lo, f.momentaryMax);
            hi = std::max(hi, f.momentaryMax);
        }
    if (hi >= lo) out << "\neffects' momentary maxima span " << Fixed(hi - lo, 1) << " LU (" << Fixed(lo, 1) << " to " << Fixed(hi, 1) << " LUFS)\n";
    if (r.misses.empty()) out << "sound targets: all met\n";
    for (const std::string& m : r.misses) out << "missed: " << m << "\n";
}

}  // namespace hf
