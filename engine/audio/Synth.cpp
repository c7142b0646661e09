/*
 * Turns a JSON recipe into audio samples. The recipe is read and range-checked value by value,
 * each layer or sequencer note is rendered as a mono buffer and added into one interleaved buffer,
 * and echo, DC removal, gain and peak scaling follow. The rendering is a chain of coroutines:
 * BuildClip drives RenderSequence and RenderLayer and passes their yields on, so Build and
 * BuildText can run it straight through while Rendering::Step runs one piece. MeasureText runs the
 * same coroutine with rendering off, which checks the recipe and yields a clip of known length
 * without samples.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <exception>
#include <sstream>
#include <atomic>
#include <utility>

#include "engine/core/ContentJson.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Json.h"

namespace hf {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxLength = 30.0;  // seconds; keeps a mistyped recipe from eating memory

// ---- reading the recipe, with the JSON path of every value for errors ----

struct Reader {
    std::string file;

    [[noreturn]] void Fail(const std::string& path, const std::string& reason) const {
        throw ContentError(file, path, reason);
    }

    // A dump longer than 40 bytes is cut to 37 plus three dots, so a whole object in the wrong
    // place does not flood the message.
    static std::string Show(const Json& j) {
        std::string s = j.dump();
        if (s.size() > 40) s = s.substr(0, 37) + "...";
        return s;
    }
    // Streaming drops trailing zeros: 0.5 prints as 0.5, where std::to_string would give 0.500000.
    static std::string Num(double v) {
        std::ostringstream o;
        o << v;
        return o.str();
    }

    // Doubles as the check that the value is an object at all, so callers run it before they look
    // up keys in it.
    void Keys(const Json& obj, const std::string& path, std::initializer_list<const char*> allowed) const {
        if (!obj.is_object()) Fail(path, "expected an object, got " + Show(obj));
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* a : allowed) known = known || it.key() == a;
            if (known) continue;
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            Fail(path + "/" + it.key(), "unknown key \"" + it.key() + "\" (known: " + list + ")");
        }
    }

    // The default is returned without a range check, so a caller can pass one outside lo..hi to
    // mean "not given", such as the -1 of a layer's length.
    double Number(const Json& obj, const char* key, const std::string& path, double def, double lo, double hi) const {
        if (!obj.contains(key)) return def;
        return NumberValue(obj[key], path + "/" + key, lo, hi);
    }
    double NumberValue(const Json& v, const std::string& path, double lo, double hi) const {
        if (!v.is_number()) Fail(path, "expected a number, got " + Show(v));
        double d = v.get<double>();
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // refused as well.
        if (!(d >= lo && d <= hi)) Fail(path, "must be between " + Num(lo) + " and " + Num(hi) + ", got " + Num(d));
        return d;
    }
    double Required(const Json& obj, const char* key, const std::string& path, double lo, double hi) const {
        if (!obj.contains(key)) Fail(path, std::string("missing \"") + key + "\"");
        return Number(obj, key, path, 0, lo, hi);
    }
    int Integer(const Json& obj, const char* key, const std::string& path, int def, int lo, int hi) const {
        if (!obj.contains(key)) return def;
        const Json& v = obj[key];
        if (!v.is_number_integer()) Fail(path + "/" + key, "expected a whole number, got " + Show(v));
        // Compared as a 64-bit value before the narrowing cast, so a number too large for int is
        // reported instead of wrapping into the range.
        long long d = v.get<long long>();
        if (d < lo || d > hi)
            Fail(path + "/" + key, "must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", got " +
                                       std::to_string(d));
        return static_cast<int>(d);
    }
    bool Bool(const Json& obj, const char* key, const std::string& path, bool def) const {
        if (!obj.contains(key)) return def;
        const Json& v = obj[key];
        if (!v.is_boolean()) Fail(path + "/" + key, "expected true or false, got " + Show(v));
        return v.get<bool>();
    }
    // The key must be present: callers test for it first, with their own message when it is
    // missing. The reference returned points into `obj`.
    const Json& Array(const Json& obj, const char* key, const std::string& path, size_t maxSize) const {
        const Json& v = obj[key];
        if (!v.is_array()) Fail(path + "/" + key, "expected an array, got " + Show(v));
        if (v.empty()) Fail(path + "/" + key, "must not be empty");
        if (v.size() > maxSize) Fail(path + "/" + key, "has " + std::to_string(v.size()) + " entries, at most " +
                                                           std::to_string(maxSize) + " allowed");
        return v;
    }
};

// ---- the pieces of a layer ----

enum class Osc { Sine, Square, Saw, Triangle, Noise };

// A value that moves from `from` to `to` and then stays there. With `set` false the owner falls
// back: a layer takes the note's pitch, or leaves the filter out. Equal ends mean a constant.
struct Sweep {
    bool set = false;
    double from = 0, to = 0;
    double time = -1;  // < 0: over the gate
    bool exp = true;

    // The exp curve moves by equal ratios, so both ends must be above zero; the readers' lower
    // limit of 1 ensures that. For 150 to 44 over 0.09 s, at 0.045 s u is 0.5 and the result is
    // about 81, where the linear curve would give 97.
    double At(double t, double gate) const {
        if (from == to) return from;
        double span = time > 0 ? time : gate;
        double u = span > 0 ? std::clamp(t / span, 0.0, 1.0) : 1.0;
        return exp ? from * std::pow(to / from, u) : from + (to - from) * u;
    }
};

// Level over time: a linear attack to 1, a hold, a squared decay to `sustain`, and a squared
// release once the gate ends. All but `sustain` are seconds.
struct Env {
    double attack = 0.001, hold = 0, decay = 0, sustain = 1, release = 0.004;

    double Held(double t) const {
        // With an attack of 0 this test fails at t = 0, so the division cannot be by zero; the
        // decay branch below is guarded the same way.
        if (t < attack) return t / attack;
        t -= attack;
        if (t < hold) return 1;
        t -= hold;
        if (t < decay) {
            double u = 1 - t / decay;
            return sustain + (1 - sustain) * u * u;
        }
        return sustain;
    }
    double At(double t, double gate) const {
        if (t < gate) return Held(t);
        double r = t - gate;
        if (r >= release) return 0;
        double u = 1 - r / release;
        // The release starts from the level reached when the gate ended, not from 1, so a short
        // note does not jump. With an attack of 0.1 and a gate of 0.05 that level is 0.5, and
        // halfway through the release it is 0.5 * 0.25 = 0.125.
        return Held(gate) * u * u;
    }
};

struct Layer {
    Osc osc = Osc::Sine;
    double start = 0;
    double length = -1;  // gate; < 0: the default of where it is used
    Sweep freq;
    // Both shape only the pitch that a sequencer note passes in, `detune` in cents; a layer with
    // its own `freq` sounds at that frequency instead.
    double ratio = 1, detune = 0;
    Env env;
    // Seconds for the level to fall to 1/e (about 37 %), multiplied onto the envelope; 0 turns it
    // off.
    double expDecay = 0;
    Sweep lowpass, highpass;
    // Number of one-pole filter stages in a row. It must not exceed 4, the size of the state
    // arrays in LayerVoice.
    int order = 1;
    double gain = 1, pan = 0, drive = 0, duty = 0.5;
    // A depth of 0 turns the effect off. `vibDepth` is in semitones, `amDepth` is the share of the
    // level taken away at the lowest point.
    double amRate = 0, amDepth = 0, vibRate = 0, vibDepth = 0;
};

Sweep ReadSweep(const Reader& r, const Json& j, const std::string& path, double lo, double hi) {
    Sweep s;
    s.set = true;
    // A plain number becomes a sweep with equal ends, which LayerVoice recognises and serves with
    // a filter coefficient computed once.
    if (j.is_number()) {
        s.from = s.to = r.NumberValue(j, path, lo, hi);
        return s;
    }
    r.Keys(j, path, {"from", "to", "time", "curve"});
    s.from = r.Required(j, "from", path, lo, hi);
    s.to = r.Required(j, "to", path, lo, hi);
    // Without "time" the -1 stays, and the sweep stretches over the gate of the note it is used
    // in.
    s.time = r.Number(j, "time", path, -1, 0.0001, kMaxLength);
    if (j.contains("curve")) {
        const Json& c = j["curve"];
        if (c == "exp") s.exp = true;
        else if (c == "linear") s.exp = false;
        else r.Fail(path + "/curve", "expected \"exp\" or \"linear\", got " + Reader::Show(c));
    }
    return s;
}

Layer ReadLayer(const Reader& r, const Json& j, const std::string& path, int sampleRate) {
    r.Keys(j, path, {"osc", "start", "length", "freq", "ratio", "detune", "env", "expDecay", "filter", "gain", "pan",
                     "drive", "duty", "am", "vibrato"});
    Layer l;
    if (!j.contains("osc")) r.Fail(path, "missing \"osc\"");
    const Json& o = j["osc"];
    if (o == "sine") l.osc = Osc::Sine;
    else if (o == "square") l.osc = Osc::Square;
    else if (o == "saw") l.osc = Osc::Saw;
    else if (o == "triangle") l.osc = Osc::Triangle;
    else if (o == "noise") l.osc = Osc::Noise;
    else r.Fail(path + "/osc", "expected sine, square, saw, triangle or noise, got " + Reader::Show(o));
    // Half the sample rate is the highest frequency the samples can carry, so it bounds the
    // oscillator and filter settings.
    const double nyquist = sampleRate / 2.0;
    l.start = r.Number(j, "start", path, 0, 0, kMaxLength);
    l.length = r.Number(j, "length", path, -1, 0.0005, kMaxLength);
    if (j.contains("freq")) l.freq = ReadSweep(r, j["freq"], path + "/freq", 1, nyquist);
    l.ratio = r.Number(j, "ratio", path, 1, 0.01, 64);
    l.detune = r.Number(j, "detune", path, 0, -2400, 2400);
    if (j.contains("env")) {
        const Json& e = j["env"];
        const std::string p = path + "/env";
        r.Keys(e, p, {"attack", "hold", "decay", "sustain", "release"});
        l.env.attack = r.Number(e, "attack", p, 0.001, 0, 10);
        l.env.hold = r.Number(e, "hold", p, 0, 0, 10);
        l.env.decay = r.Number(e, "decay", p, 0, 0, 10);
        l.env.sustain = r.Number(e, "sustain", p, 1, 0, 1);
        // A cut to silence clicks; the shortest release still rounds it off.
        l.env.release = std::max(0.001, r.Number(e, "release", p, 0.004, 0, 10));
    }
    l.expDecay = r.Number(j, "expDecay", path, 0, 0.0005, 30);
    if (j.contains("filter")) {
        const Json& f = j["filter"];
        const std::string p = path + "/filter";
        r.Keys(f, p, {"lowpass", "highpass", "order"});
        if (f.contains("lowpass")) l.lowpass = ReadSweep(r, f["lowpass"], p + "/lowpass", 1, nyquist);
        if (f.contains("highpass")) l.highpass = ReadSweep(r, f["highpass"], p + "/highpass", 1, nyquist);
        l.order = r.Integer(f, "order", p, 1, 1, 4);
    }
    l.gain = r.Number(j, "gain", path, 1, 0, 8);
    l.pan = r.Number(j, "pan", path, 0, -1, 1);
    l.drive = r.Number(j, "drive", path, 0, 0, 20);
    l.duty = r.Number(j, "duty", path, 0.5, 0.05, 0.95);
    // Only the rate is required. {"rate": 5} alone gives the default depth of 0.5, so the level
    // swings between 1 and 0.5 five times a second.
    if (j.contains("am")) {
        const std::string p = path + "/am";
        r.Keys(j["am"], p, {"rate", "depth"});
        l.amRate = r.Required(j["am"], "rate", p, 0.01, 1000);
        l.amDepth = r.Number(j["am"], "depth", p, 0.5, 0, 1);
    }
    if (j.contains("vibrato")) {
        const std::string p = path + "/vibrato";
        r.Keys(j["vibrato"], p, {"rate", "depth"});
        l.vibRate = r.Required(j["vibrato"], "rate", p, 0.01, 200);
        l.vibDepth = r.Number(j["vibrato"], "depth", p, 0.2, 0, 12);
    }
    return l;
}

// ---- rendering ----

struct Noise {
    uint64_t s;
    explicit Noise(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        // Shifts and xors of zero give zero, so a zero state would repeat the same output for
        // good.
        if (s == 0) s = 1;
    }
    double Next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        uint64_t v = s * 0x2545F4914F6CDD1Dull;
        // The top 53 bits, as many as a double holds exactly, are scaled by 2 / 2^53 and shifted,
        // which gives values from -1 up to but not including 1.
        return static_cast<double>(v >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

// Softens the jump of square and saw waves so high notes do not alias into hiss.
double PolyBlep(double t, double dt) {
    // `t` is the phase in 0..1 and `dt` the phase step per sample. The result is nonzero only
    // within one step of the wrap: it is -1 at t = 0 and nears +1 just before t = 1, which pulls
    // both sides of an upward jump towards its middle.
    if (dt <= 0) return 0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double Coefficient(double hz, int sampleRate) {
    // Turns a cutoff into the step of a one-pole filter, the share of the remaining distance
    // covered per sample. 1000 Hz at 44100 gives about 0.133. The cap at 0.45 of the rate holds
    // back sweeps and settings close to the Nyquist limit.
    hz = std::min(hz, 0.45 * sampleRate);
    return 1 - std::exp(-kTwoPi * hz / sampleRate);
}

// One layer, mono, from its start: `gate` seconds held plus the envelope's release. Made a stretch
// of samples at a time (Run), so a long note can be made in pieces; the samples are the same however
// it is cut.
class LayerVoice {
public:
    // The sample count rounds up so the release is covered to its end: a gate of 0.32 s and a
    // release of 0.004 s at 44100 come to 14288.4, so 14289 samples.
    LayerVoice(const Layer& l, double noteHz, double gate, double amplitude, uint64_t seed, int sampleRate)
        : l_(l), noteHz_(noteHz), gate_(gate), amplitude_(amplitude), sampleRate_(sampleRate), noise_(seed),
          n_(static_cast<size_t>(std::ceil((gate + l.env.release) * sampleRate))),
          driveNorm_(l.drive > 0 ? std::tanh(l.drive) : 1),
          fixedLow_(l.lowpass.set && l.lowpass.from == l.lowpass.to),
          fixedHigh_(l.highpass.set && l.highpass.from == l.highpass.to),
          lowA_(fixedLow_ ? Coefficient(l.lowpass.from, sampleRate) : 0),
          highA_(fixedHigh_ ? Coefficient(l.highpass.from, sampleRate) : 0) {}

    size_t size() const { return n_; }
    // Samples [from, to) of the layer into `out` (of size()); stretches in order, from 0.
    void Run(std::vector<float>& out, size_t from, size_t to) {
        const Layer& l = l_;
        const double gate = gate_;
        const int sampleRate = sampleRate_;
        for (size_t i = from; i < to; ++i) {
            // Time is derived from the sample index, not summed up, so it does not drift or depend
            // on where a stretch began. Phase, filter and noise state do carry over in members,
            // which is why stretches must run in order.
            const double t = static_cast<double>(i) / sampleRate;
            double hz = l.freq.set ? l.freq.At(t, gate) : noteHz_;
            // The depth counts semitones, twelve to a doubling: a depth of 0.2 swings the pitch by
            // a factor of at most about 1.012 either way.
            if (l.vibDepth > 0) hz *= std::exp2(l.vibDepth * std::sin(kTwoPi * l.vibRate * t) / 12.0);
            const double inc = hz / sampleRate;
            double x = 0;
            switch (l.osc) {
                case Osc::Sine: x = std::sin(kTwoPi * phase_); break;
                case Osc::Square: {
                    x = phase_ < l.duty ? 1.0 : -1.0;
                    x += PolyBlep(phase_, inc);
                    // The wave also falls at `duty`. Shifting the phase moves that edge to 0, so
                    // the same correction applies with its sign turned: with a duty of 0.25, a
                    // phase of 0.24 becomes 0.99 and 0.26 becomes 0.01.
                    double shifted = phase_ - l.duty;
                    if (shifted < 0) shifted += 1;
                    x -= PolyBlep(shifted, inc);
                    break;
                }
                // The saw drops from 1 to -1 at the wrap, so the correction for an upward jump is
                // subtracted.
                case Osc::Saw: x = 2 * phase_ - 1 - PolyBlep(phase_, inc); break;
                // Runs from -1 at phase 0 to 1 at phase 0.5 and back. It has corners but no jumps,
                // so no correction is applied.
                case Osc::Triangle: x = 1 - 4 * std::fabs(phase_ - 0.5); break;
                case Osc::Noise: x = noise_.Next(); break;
            }
            phase_ += inc;
            // Keeps the phase in 0..1, which the waveforms above and PolyBlep assume.
            phase_ -= std::floor(phase_);
            if (l.lowpass.set) {
                const double a = fixedLow_ ? lowA_ : Coefficient(l.lowpass.At(t, gate), sampleRate);
                // Each stage filters the output of the one before, so a higher order gives a
                // steeper slope. The chained assignment updates the state and hands it on as `x`.
                for (int k = 0; k < l.order; ++k) x = lp_[k] += a * (x - lp_[k]);
            }
            if (l.highpass.set) {
                const double a = fixedHigh_ ? highA_ : Coefficient(l.highpass.At(t, gate), sampleRate);
                for (int k = 0; k < l.order; ++k) {
                    // Follows the slow part of the signal and takes it away, which leaves the high
                    // part for the next stage.
                    hp_[k] += a * (x - hp_[k]);
                    x -= hp_[k];
                }
            }
            // Dividing by tanh(drive) keeps an input of 1 at 1, so more drive bends the wave
            // without lowering its peaks.
            if (l.drive > 0) x = std::tanh(l.drive * x) / driveNorm_;
            double level = l.env.At(t, gate);
            if (l.expDecay > 0) level *= std::exp(-t / l.expDecay);
            // Starts at full level, since the cosine is 1 at t = 0, and is lowest half a cycle
            // later, at 1 - amDepth.
            if (l.amDepth > 0) level *= 1 - l.amDepth * (0.5 - 0.5 * std::cos(kTwoPi * l.amRate * t));
            out[i] = static_cast<float>(x * level * amplitude_);
        }
    }

private:
    // Held by reference: the layer must outlive the voice, including the times when the coroutine
    // running it is suspended.
    const Layer& l_;
    double noteHz_, gate_, amplitude_;
    int sampleRate_;
    Noise noise_;
    size_t n_;
    double driveNorm_;
    // These must stay declared before the two coefficients, whose initialisers read them; members
    // are initialised in declaration order.
    bool fixedLow_, fixedHigh_;
    double lowA_, highA_;
    double phase_ = 0;
    double lp_[4] = {0, 0, 0, 0}, hp_[4] = {0, 0, 0, 0};
};

struct Buffer {
    std::vector<float> data;
    int channels = 1;
    // Counts frames, not samples: `data` holds frames * channels interleaved values, or nothing
    // when the recipe is only being checked.
    size_t frames = 0;
    bool loop = false;

    // Adds a mono render at `startFrame`, panned; past the end it wraps (loop) or is dropped.
    void Add(const std::vector<float>& mono, size_t startFrame, double pan) {
        double gl = 1, gr = 1;
        if (channels == 2) {
            // Pan -1..1 maps to an angle of 0 to 90 degrees. The factor of root 2 makes the centre
            // exactly 1 on both sides; hard left gives about 1.41 and 0.
            const double a = (pan + 1) * kTwoPi / 8;  // equal power
            gl = std::cos(a) * std::sqrt(2.0);
            gr = std::sin(a) * std::sqrt(2.0);
        }
        for (size_t i = 0; i < mono.size(); ++i) {
            size_t f = startFrame + i;
            if (f >= frames) {
                if (!loop) break;
                // In a loop the tail of a late note sounds over the start of the next round: with
                // 1000 frames and a start at 990, sample 15 lands on frame 5.
                f %= frames;
            }
            if (channels == 1) data[f] += mono[i];
            else {
                data[2 * f] += static_cast<float>(mono[i] * gl);
                data[2 * f + 1] += static_cast<float>(mono[i] * gr);
            }
        }
    }
};

// ---- the sequencer ----

struct NoteEvent {
    // Counted from the start of the sequence, not of the bar.
    int startStep = 0;
    int lengthSteps = 1;
    std::vector<double> hz;  // empty for a hit
    double velocity = 1;
};

// ReadSequence makes sure each bar has exactly as many tokens as the sequence has steps;
// TrackEvents indexes them relying on that. `transpose` is in semitones.
struct Track {
    std::vector<Layer> instrument;
    std::vector<std::vector<std::string>> bars;
    double gain = 1, pan = 0, transpose = 0;
    std::string path;
};

// An unknown name gives an empty list, which ReadInstrument reports as an error. The layers here
// are noise or carry their own frequency, so a plain hit can play them, and their own lengths
// override the note's.
std::vector<Layer> Preset(const std::string& name) {
    std::vector<Layer> v;
    auto noise = [](double len, double decay, double hpHz, double lpHz, int order, double gain) {
        Layer l;
        l.osc = Osc::Noise;
        l.length = len;
        l.expDecay = decay;
        l.env.attack = 0.0005;
        // Equal ends make a fixed cutoff; a cutoff of 0 passed to this helper leaves the filter
        // out.
        if (hpHz > 0) l.highpass = Sweep{true, hpHz, hpHz};
        if (lpHz > 0) l.lowpass = Sweep{true, lpHz, lpHz};
        l.order = order;
        l.gain = gain;
        return l;
    };
    if (name == "kick") {
        Layer body;
        body.osc = Osc::Sine;
        body.length = 0.32;
        body.freq = Sweep{true, 150, 44, 0.09, true};
        body.expDecay = 0.16;
        body.env.attack = 0.0008;
        body.drive = 1.2;
        v.push_back(body);
        v.push_back(noise(0.012, 0.004, 1200, 6000, 1, 0.25));
    } else if (name == "snare") {
        v.push_back(noise(0.22, 0.065, 1100, 8000, 1, 0.75));
        Layer tone;
        tone.osc = Osc::Triangle;
        tone.length = 0.1;
        tone.freq = Sweep{true, 230, 175, 0.05, true};
        tone.expDecay = 0.045;
        tone.gain = 0.55;
        v.push_back(tone);
    } else if (name == "hat") {
        v.push_back(noise(0.07, 0.018, 7000, 0, 2, 0.55));
    } else if (name == "openhat") {
        v.push_back(noise(0.32, 0.1, 6500, 0, 2, 0.4));
    }
    return v;
}

std::vector<Layer> ReadInstrument(const Reader& r, const Json& j, const std::string& path, int sampleRate) {
    if (j.is_string()) {
        std::vector<Layer> v = Preset(j.get<std::string>());
        if (v.empty()) r.Fail(path, "unknown instrument " + Reader::Show(j) + " (kick, snare, hat, openhat, or layers)");
        return v;
    }
    // A single layer may stand without an array, and its error path then has no index.
    std::vector<Layer> v;
    if (j.is_object()) v.push_back(ReadLayer(r, j, path, sampleRate));
    else if (j.is_array() && !j.empty() && j.size() <= 16)
        for (size_t i = 0; i < j.size(); ++i) v.push_back(ReadLayer(r, j[i], path + "/" + std::to_string(i), sampleRate));
    else r.Fail(path, "expected a preset name, a layer or 1..16 layers, got " + Reader::Show(j));
    return v;
}

// Splits a bar at white space. A lone "|" is dropped and serves only to make the text readable: "x
// . | - ." gives four steps.
std::vector<std::string> Tokens(const std::string& bar) {
    std::vector<std::string> out;
    std::istringstream in(bar);
    std::string t;
    while (in >> t)
        if (t != "|") out.push_back(t);
    return out;
}

// "C4", "F#3", "Bb2" -> Hz; false when the text is not a note.
bool NoteHz(const std::string& s, double& hz) {
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.size() < 2 || s.size() > 3) return false;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    if (letter < 'A' || letter > 'G') return false;
    int semi = kSemitone[letter - 'A'];
    size_t i = 1;
    // A "b" counts as a flat only if a third character follows, the octave. The shift does not
    // change the octave digit, so Cb4 is the note just below C4.
    if (s[i] == '#') semi += 1, ++i;
    else if (s[i] == 'b' && s.size() == 3) semi -= 1, ++i;
    // The position is tested first, so "C#" fails here without a read past its end. It also
    // refuses text such as "C44", where the digit is not the last character.
    if (i != s.size() - 1 || s[i] < '0' || s[i] > '8') return false;
    // Octaves start at C, and C4 is MIDI note 60. A4 gives 12 * 5 + 9 = 69 and so exactly 440 Hz.
    int midi = 12 * (s[i] - '0' + 1) + semi;
    hz = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

std::vector<NoteEvent> TrackEvents(const Reader& r, const Track& t, int totalBars, int steps) {
    std::vector<NoteEvent> events;
    // The note that a following "-" lengthens, or null after a rest. It points into `events`, so
    // it has to be set again after every push_back, which may move the elements.
    NoteEvent* open = nullptr;
    const int barCount = static_cast<int>(t.bars.size());
    for (int b = 0; b < totalBars; ++b) {
        // A track shorter than the sequence repeats its bars. `open` is not reset between bars, so
        // a "-" at the start of a bar holds a note over the bar line.
        const std::vector<std::string>& bar = t.bars[static_cast<size_t>(b % barCount)];
        const std::string barPath = t.path + "/bars/" + std::to_string(b % barCount);
        for (int s = 0; s < steps; ++s) {
            const std::string& tok = bar[static_cast<size_t>(s)];
            const int step = b * steps + s;
            if (tok == ".") {
                open = nullptr;
            } else if (tok == "-") {
                // "x - - ." gives one event of three steps. A "-" with nothing before it to hold
                // counts as a rest.
                if (open) ++open->lengthSteps;
            } else if (tok == "x" || tok == "X") {
                events.push_back({step, 1, {}, tok == "X" ? 1.0 : 0.6});
                open = &events.back();
            } else {
                NoteEvent e{step, 1, {}, 1.0};
                size_t from = 0;
                // The test is <= so that a trailing "+" leaves an empty last name, which NoteHz
                // refuses, instead of passing unnoticed.
                while (from <= tok.size()) {
                    size_t plus = tok.find('+', from);
                    std::string one = tok.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
                    double hz = 0;
                    if (!NoteHz(one, hz))
                        r.Fail(barPath, "step " + std::to_string(s + 1) + ": \"" + tok +
                                            "\" is not a note (C4, F#3, Bb2, A3+C4), x, X, - or .");
                    e.hz.push_back(hz * std::exp2(t.transpose / 12.0));
                    if (plus == std::string::npos) break;
                    from = plus + 1;
                }
                events.push_back(std::move(e));
                open = &events.back();
            }
        }
    }
    return events;
}

struct Sequence {
    double stepSeconds = 0.125;
    int steps = 16;
    int totalBars = 1;
    std::vector<Track> tracks;
    double Length() const { return stepSeconds * steps * totalBars; }
};

Sequence ReadSequence(const Reader& r, const Json& j, int sampleRate) {
    const std::string path = "/sequence";
    r.Keys(j, path, {"tempo", "stepsPerBeat", "steps", "tracks"});
    Sequence seq;
    const double tempo = r.Required(j, "tempo", path, 20, 400);
    const int perBeat = r.Integer(j, "stepsPerBeat", path, 4, 1, 8);
    seq.steps = r.Integer(j, "steps", path, 16, 1, 64);
    // A tempo of 120 with 4 steps per beat gives 60 / 120 / 4 = 0.125 s per step, so 16 steps last
    // 2 s.
    seq.stepSeconds = 60.0 / tempo / perBeat;
    if (!j.contains("tracks")) r.Fail(path, "missing \"tracks\"");
    const Json& tracks = r.Array(j, "tracks", path, 16);
    seq.totalBars = 1;
    for (size_t i = 0; i < tracks.size(); ++i) {
        Track t;
        t.path = path + "/tracks/" + std::to_string(i);
        const Json& tj = tracks[i];
        r.Keys(tj, t.path, {"instrument", "bars", "gain", "pan", "transpose"});
        if (!tj.contains("instrument")) r.Fail(t.path, "missing \"instrument\"");
        t.instrument = ReadInstrument(r, tj["instrument"], t.path + "/instrument", sampleRate);
        if (!tj.contains("bars")) r.Fail(t.path, "missing \"bars\"");
        const Json& bars = r.Array(tj, "bars", t.path, 64);
        for (size_t b = 0; b < bars.size(); ++b) {
            const std::string bp = t.path + "/bars/" + std::to_string(b);
            if (!bars[b].is_string()) r.Fail(bp, "expected a text of steps, got " + Reader::Show(bars[b]));
            std::vector<std::string> tok = Tokens(bars[b].get<std::string>());
            if (static_cast<int>(tok.size()) != seq.steps)
                r.Fail(bp, "has " + std::to_string(tok.size()) + " steps, expected " + std::to_string(seq.steps));
            t.bars.push_back(std::move(tok));
        }
        t.gain = r.Number(tj, "gain", t.path, 1, 0, 8);
        t.pan = r.Number(tj, "pan", t.path, 0, -1, 1);
        t.transpose = r.Number(tj, "transpose", t.path, 0, -48, 48);
        seq.totalBars = std::max(seq.totalBars, static_cast<int>(t.bars.size()));
        seq.tracks.push_back(std::move(t));
    }
    // Can only run once every track is read, as the longest one sets the total. With 4 bars in
    // all, tracks of 1, 2 or 4 bars fit and a track of 3 would be cut off in mid-pattern.
    for (const Track& t : seq.tracks)
        if (seq.totalBars % static_cast<int>(t.bars.size()) != 0)
            r.Fail(t.path + "/bars", "has " + std::to_string(t.bars.size()) + " bars, which does not divide the " +
                                         std::to_string(seq.totalBars) + " bars of the longest track");
    if (seq.Length() > kMaxLength) r.Fail(path, "the sequence lasts " + Reader::Num(seq.Length()) + " s, at most 30 allowed");
    return seq;
}

// How far a build goes: the whole clip, or only reading and checking the recipe (its length and
// every error but samples that are not numbers); `stop` ends a build that is no longer wanted.
struct Pass {
    bool render = true;
    const std::atomic<bool>* stop = nullptr;
    void CheckStop() const {
        // Thrown inside the coroutines and passed on by Steps::Next to whoever runs them. Relaxed
        // order is enough because no other data is read on the strength of the flag.
        if (stop && stop->load(std::memory_order_relaxed)) throw Synth::Stopped();
    }
};

// A rendering cut into pieces (a layer, a note, the echo, the finish): each co_yield ends one, so a
// thread with other work between them (the page's only one) can make a clip a piece at a time.
// The pieces run in the same order either way, so the samples are the same to the bit.
class Steps {
public:
    struct promise_type {
        std::exception_ptr error;
        Steps get_return_object() { return Steps(Handle::from_promise(*this)); }
        // Nothing runs until the first Next, so even errors in the recipe's top-level keys come
        // out there and not where the coroutine is created.
        coro::suspend_always initial_suspend() noexcept { return {}; }
        // Stopping at the end keeps the frame alive, so that Next can still ask whether it is done
        // and read the stored error. The destructor frees it.
        coro::suspend_always final_suspend() noexcept { return {}; }
        coro::suspend_always yield_value(int) noexcept { return {}; }
        void return_void() {}
        // Kept for Next to rethrow. The coroutine then counts as done, so a further Next returns
        // false.
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    // Leaves the source with an empty handle, so the frame is destroyed once.
    Steps(Steps&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Steps& operator=(Steps&&) = delete;
    Steps(const Steps&) = delete;
    ~Steps() {
        // Destroying a suspended frame also destroys its locals, including a nested Steps, so a
        // rendering may be dropped halfway.
        if (h_) h_.destroy();
    }
    // Runs the next piece; false once there is none left. What the rendering throws comes out here.
    bool Next() {
        if (!h_ || h_.done()) return false;
        h_.resume();
        if (std::exception_ptr e = std::exchange(h_.promise().error, nullptr)) std::rethrow_exception(e);
        // The call that runs the last piece already returns false, so a loop on Next does not get
        // an extra turn for it.
        return !h_.done();
    }
    void RunAll() {
        while (Next()) {
        }
    }

private:
    explicit Steps(Handle h) : h_(h) {}
    Handle h_;
};

// The rendering's coroutines. They are members, not free functions: the test build's compiler cannot
// place its function-type check (the sanitizer's) on a free coroutine.
struct Builder {
    // `pass` is taken by value because Rendering hands in a temporary that is gone when the first
    // piece runs. A coroutine copies value parameters into its frame, but its reference parameters
    // must refer to something that outlives it.
    Steps BuildClip(const Json& recipe, const std::string& name, const std::string& file, Pass pass,
                    std::shared_ptr<AudioClip>& out);
    Steps RenderSequence(const Reader& r, const Sequence& seq, Buffer& buf, uint64_t seed, int sampleRate, const Pass& pass);
    Steps RenderLayer(const Layer& l, double noteHz, double gate, double amplitude, uint64_t seed, int sampleRate,
                      std::vector<float>& out);
};

// A layer's samples into `out`, a stretch of kPieceSamples per piece.
constexpr size_t kPieceSamples = 8192;
Steps Builder::RenderLayer(const Layer& l, double noteHz, double gate, double amplitude, uint64_t seed, int sampleRate,
                  std::vector<float>& out) {
    LayerVoice voice(l, noteHz, gate, amplitude, seed, sampleRate);
    out.assign(voice.size(), 0.f);
    for (size_t from = 0; from < out.size(); from += kPieceSamples) {
        voice.Run(out, from, std::min(out.size(), from + kPieceSamples));
        // The last stretch does not yield, since finishing ends the piece. 20000 samples run as
        // 8192, 8192 and 3616, and Next returns true, true, false.
        if (from + kPieceSamples < out.size()) co_yield 0;
    }
}

Steps Builder::RenderSequence(const Reader& r, const Sequence& seq, Buffer& buf, uint64_t seed, int sampleRate,
                              const Pass& pass) {
    for (size_t ti = 0; ti < seq.tracks.size(); ++ti) {
        const Track& t = seq.tracks[ti];
        // Done in the checking pass too, because this is where a misspelt note is found.
        std::vector<NoteEvent> events = TrackEvents(r, t, seq.totalBars, seq.steps);
        for (size_t ei = 0; ei < events.size(); ++ei) {
            const NoteEvent& e = events[ei];
            pass.CheckStop();
            const double at = e.startStep * seq.stepSeconds;
            const double noteGate = e.lengthSteps * seq.stepSeconds;
            const std::vector<double> pitches = e.hz.empty() ? std::vector<double>{0.0} : e.hz;
            for (size_t li = 0; li < t.instrument.size(); ++li) {
                const Layer& l = t.instrument[li];
                if (e.hz.empty() && !l.freq.set && l.osc != Osc::Noise)
                    r.Fail(t.path + "/instrument", "a hit (x) needs each pitched layer to have its own \"freq\"");
                if (!pass.render) continue;
                // A layer's own length wins over the length of the note, so a drum sounds the same
                // however long its step is held.
                const double gate = l.length > 0 ? l.length : noteGate;
                for (size_t pi = 0; pi < pitches.size(); ++pi) {
                    // Cents divide an octave into 1200: a ratio of 2 with a detune of 0 plays an
                    // octave up, and a detune of 100 a semitone up.
                    const double hz = pitches[pi] * l.ratio * std::exp2(l.detune / 1200.0);
                    // Track, event, layer and pitch all enter the seed, so repeated noise hits
                    // differ from each other, while the same recipe gives the same samples each
                    // time.
                    const uint64_t s = seed ^ (ti * 0x51ED27ull + ei * 0x9E3779B1ull + li * 0x85EBCA77ull + pi * 131ull);
                    std::vector<float> mono;
                    // Resumes the layer's coroutine and passes each of its yields on to the
                    // caller. `mono` is declared outside the loop because the coroutine writes
                    // into it by reference.
                    for (Steps piece = RenderLayer(l, hz, gate, e.velocity * t.gain * l.gain, s, sampleRate, mono);
                         piece.Next();)
                        co_yield 0;
                    const double start = at + l.start;
                    buf.Add(mono, static_cast<size_t>(std::llround(start * sampleRate)),
                            std::clamp(t.pan + l.pan, -1.0, 1.0));
                }
            }
            if (pass.render) co_yield 0;
        }
    }
}

void Echo(const Reader& r, const Json& j, Buffer& buf, int sampleRate, const Pass& pass) {
    const std::string path = "/echo";
    r.Keys(j, path, {"time", "feedback", "mix", "lowpass"});
    const double time = r.Required(j, "time", path, 0.001, 5);
    const double feedback = r.Number(j, "feedback", path, 0.3, 0, 0.95);
    const double mix = r.Number(j, "mix", path, 0.3, 0, 1);
    const double lowHz = r.Number(j, "lowpass", path, 0, 0, sampleRate / 2.0);
    // Comes after the reads, so the checking pass still reports errors in the echo's settings.
    if (!pass.render) return;
    // At least one frame, as the delay is used as a modulus below.
    const size_t d = std::max<size_t>(1, static_cast<size_t>(std::llround(time * sampleRate)));
    const size_t n = buf.frames;
    const int ch = buf.channels;
    // A loop is read back from its own end, at n - d, so the delay has to be shorter than the
    // loop; otherwise the buffer stays as it is.
    if (d >= n && buf.loop) return;
    // A coefficient of 1 makes the filter below pass its input through unchanged, which is how a
    // lowpass of 0 means none.
    const double a = lowHz > 0 ? Coefficient(lowHz, sampleRate) : 1;
    // Rendered in place through two delay lines of `d` frames: one holds the dry samples, which the
    // mix overwrites before the echo is done reading them, the other the echo itself.
    // A loop runs round twice, so the echoes of the end arrive at the start and the seam stays clean;
    // the mix is written on the last time round, when each echo is final.
    const size_t passes = buf.loop ? 2 : 1;
    if (d >= passes * n) return;  // no echo arrives before the end
    std::vector<float> dry(d), wet(d);
    const size_t stride = static_cast<size_t>(ch);
    for (int c = 0; c < ch; ++c) {
        const size_t c0 = static_cast<size_t>(c);
        // What is read `d` frames back from the start: a loop's own end, else silence.
        for (size_t k = 0; k < d; ++k) dry[k] = buf.loop ? buf.data[(n - d + k) * stride + c0] : 0.f;
        std::fill(wet.begin(), wet.end(), 0.f);
        double damp = 0;
        for (size_t k = 0; k < passes * n; ++k) {
            const size_t i = k % n;
            const size_t slot = k % d;
            const float here = buf.data[i * stride + c0];
            // The slots still hold what was stored `d` frames ago. With feedback and mix at 0.3
            // and no lowpass, a single sample of 1 returns as 0.3 after `d` frames and as 0.09
            // after 2 * d.
            const double in = dry[slot] + feedback * wet[slot];
            // The filter sits inside the feedback path, so each repeat is duller than the one
            // before.
            damp += a * (in - damp);
            dry[slot] = here;
            wet[slot] = static_cast<float>(damp);
            if (k >= (passes - 1) * n) buf.data[i * stride + c0] = here + static_cast<float>(mix * wet[slot]);
        }
    }
}

// A gentle high-pass near 10 Hz: oscillator sweeps and uneven noise leave offsets a speaker dislikes.
void BlockDc(Buffer& buf, int sampleRate) {
    // At 44100 this is about 0.9986: a constant offset fades away slowly while audible frequencies
    // pass almost untouched.
    const double r = std::exp(-kTwoPi * 10.0 / sampleRate);
    const size_t n = buf.frames;
    const int ch = buf.channels;
    // A loop goes round once just to settle the filter, so its start continues from its own end
    // and the seam does not click.
    const size_t passes = buf.loop ? 2 : 1;
    for (int c = 0; c < ch; ++c) {
        double prevIn = 0, prevOut = 0;
        // In place on the last time round: each sample is read before it is written.
        for (size_t k = 0; k < passes * n; ++k) {
            float& x = buf.data[(k % n) * static_cast<size_t>(ch) + static_cast<size_t>(c)];
            const double y = x - prevIn + r * prevOut;
            // `x` refers to the buffer itself, so the input has to be saved before the last round
            // overwrites it.
            prevIn = x;
            prevOut = y;
            if (k >= (passes - 1) * n) x = static_cast<float>(y);
        }
    }
}

}  // namespace

namespace {

// Builds the clip into `out`, a piece per step (see Steps); the recipe, names and `out` outlive it.
Steps Builder::BuildClip(const Json& recipe, const std::string& name, const std::string& file, Pass pass,
                         std::shared_ptr<AudioClip>& out) {
    Reader r{file};
    r.Keys(recipe, "", {"sampleRate", "channels", "length", "seed", "gain", "peak", "loop", "layers", "sequence", "echo"});
    const int sampleRate = r.Integer(recipe, "sampleRate", "", 44100, 8000, 96000);
    const int channels = r.Integer(recipe, "channels", "", 1, 1, 2);
    const uint64_t seed = static_cast<uint64_t>(r.Integer(recipe, "seed", "", 1, 0, 2147483647));
    // A recipe may have both: the sequence then sets the length and the layers are added on top of
    // it.
    const bool hasSeq = recipe.contains("sequence");
    const bool hasLayers = recipe.contains("layers");
    if (!hasSeq && !hasLayers) r.Fail("", "a recipe needs \"layers\" or \"sequence\"");

    Sequence seq;
    double length = 0;
    if (hasSeq) {
        seq = ReadSequence(r, recipe["sequence"], sampleRate);
        if (recipe.contains("length")) r.Fail("/length", "a sequence takes its length from its bars");
        length = seq.Length();
        for (const Track& t : seq.tracks)
            if (t.pan != 0 && channels != 2) r.Fail(t.path + "/pan", "panning needs \"channels\": 2");
    } else {
        length = r.Required(recipe, "length", "", 0.001, kMaxLength);
    }
    Buffer buf;
    buf.channels = channels;
    // A recipe with a sequence loops unless it says otherwise; one with layers alone does not.
    buf.loop = r.Bool(recipe, "loop", "", hasSeq);
    // At least one frame, since Buffer::Add, Echo and BlockDc take positions modulo this count
    // when looping.
    buf.frames = std::max<size_t>(1, static_cast<size_t>(std::llround(length * sampleRate)));
    if (pass.render) buf.data.assign(buf.frames * static_cast<size_t>(channels), 0.f);

    if (hasLayers) {
        const Json& layers = r.Array(recipe, "layers", "", 64);
        for (size_t i = 0; i < layers.size(); ++i) {
            const std::string path = "/layers/" + std::to_string(i);
            Layer l = ReadLayer(r, layers[i], path, sampleRate);
            if (l.start >= length) r.Fail(path + "/start", "starts at or after the end of the clip (" + Reader::Num(length) + " s)");
            if (!l.freq.set && l.osc != Osc::Noise) r.Fail(path, "missing \"freq\"");
            if (l.pan != 0 && channels != 2) r.Fail(path + "/pan", "panning needs \"channels\": 2");
            if (!pass.render) continue;
            pass.CheckStop();
            // Without a length the layer is held to the end of the clip. Its release then runs
            // past the end, where Buffer::Add wraps it round or drops it.
            const double gate = l.length > 0 ? l.length : length - l.start;
            std::vector<float> mono;
            // The pitch of 0 goes unused: the check above lets through only layers with their own
            // frequency, or noise. The index in the seed gives each layer different noise.
            for (Steps piece = RenderLayer(l, 0, gate, l.gain, seed * 7919 + i, sampleRate, mono); piece.Next();) co_yield 0;
            buf.Add(mono, static_cast<size_t>(std::llround(l.start * sampleRate)), l.pan);
            co_yield 0;
        }
    }
    if (hasSeq)
        for (Steps notes = RenderSequence(r, seq, buf, seed, sampleRate, pass); notes.Next();) co_yield 0;
    if (recipe.contains("echo")) {
        Echo(r, recipe["echo"], buf, sampleRate, pass);
        if (pass.render) co_yield 0;
    }
    // Read before the checking pass returns, so that errors in these two values are found there as
    // well.
    const double gain = r.Number(recipe, "gain", "", 1, 0, 8);
    const double peakDb = recipe.contains("peak") ? r.Number(recipe, "peak", "", 0, -60, 0) : 0;
    if (!pass.render) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        clip->sampleRate = sampleRate;
        clip->channels = channels;
        // Takes its size from the same frame count a full rendering uses, so the length announced
        // now matches the samples made later. The checking pass has no yield on its way here and
        // ends on the first Next.
        clip->late = std::make_shared<LateSamples>(buf.frames, channels);
        out = std::move(clip);
        co_return;
    }
    pass.CheckStop();
    // Has to come before the peak is measured, because taking an offset away changes the peaks.
    BlockDc(buf, sampleRate);
    co_yield 0;

    float peak = 0;
    for (float& x : buf.data) {
        x = static_cast<float>(x * gain);
        // Tested before std::max, which would keep the old peak when given a NaN and so hide it.
        if (!std::isfinite(x)) r.Fail("", "renders to samples that are not numbers");
        peak = std::max(peak, std::fabs(x));
    }
    double scale = 1;
    if (recipe.contains("peak")) {
        // "peak" sets the level exactly, up or down: at -6 dB the target is about 0.501, so a
        // loudest sample of 0.25 gives a scale of about 2. A silent clip keeps a scale of 1 and
        // avoids dividing by zero.
        if (peak > 0) scale = std::pow(10.0, peakDb / 20.0) / peak;
    } else if (peak > 0.98f) {
        scale = 0.98 / peak;  // never hand the mixer a clip that already clips
    }
    if (scale != 1)
        for (float& x : buf.data) x = static_cast<float>(x * scale);

    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = sampleRate;
    clip->channels = channels;
    clip->samples = std::move(buf.data);
    // Set only at the very end, so `out` stays null while pieces remain or when one of them
    // throws.
    out = std::move(clip);
}

Json ParseRecipe(const std::string& text, const std::string& file) { return ParseContentJson(text, file); }

// Runs all pieces in one go. The coroutine holds references to `out` and the arguments; it is a
// temporary of the RunAll statement, so they outlive it.
std::shared_ptr<AudioClip> BuildWhole(const Json& recipe, const std::string& name, const std::string& file, Pass pass) {
    std::shared_ptr<AudioClip> out;
    Builder builder;
    builder.BuildClip(recipe, name, file, pass, out).RunAll();
    return out;
}

}  // namespace

std::shared_ptr<AudioClip> Synth::Build(const Json& recipe, const std::string& name, const std::string& file) {
    return BuildWhole(recipe, name, file, Pass{});
}

// Throws Synth::Stopped when `stop` is set during the rendering. It is looked at before each layer
// and note and before the finish, so the piece in progress is completed first.
std::shared_ptr<AudioClip> Synth::BuildText(const std::string& text, const std::string& name, const std::string& file,
                                            const std::atomic<bool>* stop) {
    return BuildWhole(ParseRecipe(text, file), name, file, Pass{true, stop});
}

// The clip returned has an empty `samples` and a `late` of the right size. The notes are parsed
// and checked but no audio is computed.
std::shared_ptr<AudioClip> Synth::MeasureText(const std::string& text, const std::string& name,
                                              const std::string& file) {
    return BuildWhole(ParseRecipe(text, file), name, file, Pass{false, {}});
}

struct Synth::Rendering::Impl {
    std::string name, file;
    Json recipe;
    std::shared_ptr<AudioClip> out;
    Builder builder;
    // Must stay the last member: the coroutine refers to the recipe, names, `out` and builder, so
    // it has to be created after them and destroyed before them. Impl lives behind a pointer, so
    // their addresses hold when a Rendering's pointer is handed on.
    Steps steps;
    Impl(const std::string& text, std::string n, std::string f)
        : name(std::move(n)), file(std::move(f)), recipe(ParseRecipe(text, file)),
          steps(builder.BuildClip(recipe, name, file, Pass{}, out)) {}
};

// Text that does not parse throws here; errors in the recipe's values come out of Step.
Synth::Rendering::Rendering(const std::string& text, const std::string& name, const std::string& file)
    : impl_(std::make_unique<Impl>(text, name, file)) {}
Synth::Rendering::~Rendering() = default;
bool Synth::Rendering::Step() { return impl_->steps.Next(); }
// Null until Step has returned false without throwing, and null again on a second call, since the
// clip is moved out.
std::shared_ptr<AudioClip> Synth::Rendering::Take() { return std::move(impl_->out); }

}  // namespace hf
