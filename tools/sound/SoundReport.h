#pragma once
// The sound report: each clip (and each recorded mix) measured as a mastering engineer would, with
// libebur128 (EBU R128 loudness and true peak), and held to the game's targets: music loops at
// -18 LUFS integrated, effects level with each other and a little above the music, nothing over
// -1 dBTP, no DC offset, no click where a loop wraps.
#include <iosfwd>
#include <string>
#include <vector>

namespace hf {

// Interleaved float samples as read from a WAV file.
struct Sound {
    std::string name;
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads a PCM WAV (8, 16, 24 or 32 bits, or 32-bit float); false with `error` otherwise.
bool ReadWav(const std::string& path, Sound& out, std::string& error);

enum class SoundKind { Music, Effect, Mix };

struct SoundFigures {
    std::string name;
    SoundKind kind = SoundKind::Effect;
    double integrated = -70;     // LUFS (gated); -70 when too short or silent
    double momentaryMax = -70;   // LUFS, the loudest 400 ms window
    double truePeak = -120;      // dBTP, over every channel
    double dcPercent = 0;        // largest per-channel mean, % of full scale
    double seamStep = 0;         // |last frame - first frame| (loops), largest over channels
    double largestStep = 0;      // largest |x[n] - x[n-1]| inside the clip
};

// Figures of one sound. A mono clip is measured as the game plays it: the same signal on both
// speakers (dual mono).
SoundFigures Measure(const Sound& sound, SoundKind kind);

struct SoundTargets {
    double musicLufs = -18, musicTolerance = 1;
    double effectSpread = 3;                  // LU between the loudest and the quietest effect
    double aboveMusicMin = 2, aboveMusicMax = 6;  // LU of every effect's momentary max over the music
    double truePeakMax = -1;                  // dBTP
    double dcMaxPercent = 0.1;
};

struct SoundReport {
    std::vector<SoundFigures> sounds;
    std::vector<std::string> misses;  // one line per target missed
};

// Holds the figures to the targets.
SoundReport Judge(std::vector<SoundFigures> sounds, const SoundTargets& targets = {});
void PrintSoundReport(const SoundReport& report, std::ostream& out);

}  // namespace hf
