// The sound report's measures on signals whose figures are known, and its judgement on made-up
// figures: the loudness of a reference sine (mono played on both speakers as loud as stereo), a
// peak between samples that the sample peak misses, DC, a loop's seam, and each target's miss.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "engine/audio/AudioClip.h"
#include "tools/sound/SoundReport.h"

namespace hf {
namespace {

constexpr double kPi = 3.14159265358979323846;

Sound Sine(double hz, double amplitude, double seconds, int channels, double phase = 0, int rate = 48000) {
    Sound s;
    s.name = "sine";
    s.rate = rate;
    s.channels = channels;
    const auto n = static_cast<size_t>(seconds * rate);
    for (size_t f = 0; f < n; ++f)
        for (int c = 0; c < channels; ++c)
            s.samples.push_back(static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(f) / rate + phase)));
    return s;
}

// The reference of loudness meters: a 1 kHz stereo sine at -23 dBFS reads -23 LUFS.
TEST(SoundMeasure, TheReferenceSineReadsItsLevelAndMonoCountsOnBothSpeakers) {
    const double a = std::pow(10.0, -23.0 / 20);
    const SoundFigures stereo = Measure(Sine(1000, a, 5, 2), SoundKind::Music);
    EXPECT_NEAR(stereo.integrated, -23.0, 0.1);
    EXPECT_NEAR(stereo.momentaryMax, -23.0, 0.1);
    const SoundFigures mono = Measure(Sine(1000, a, 5, 1), SoundKind::Effect);
    EXPECT_NEAR(mono.integrated, stereo.integrated, 0.05) << "a mono clip plays on both speakers";
    EXPECT_NEAR(stereo.truePeak, -23.0, 0.2);
    EXPECT_LT(stereo.dcPercent, 0.01);
}

// A short click in silence: its momentary maximum is over the 400 ms around it, not its own length.
TEST(SoundMeasure, AShortClipsMomentaryMaximumIsOverItsWindow) {
    const SoundFigures longer = Measure(Sine(1000, 0.1, 0.4, 1), SoundKind::Effect);
    const SoundFigures shorter = Measure(Sine(1000, 0.1, 0.1, 1), SoundKind::Effect);
    EXPECT_NEAR(longer.momentaryMax - shorter.momentaryMax, 10 * std::log10(4.0), 0.3);
}

// A quarter-rate sine sampled 45 degrees off its crests: every sample at 0.707, the wave at 1.
TEST(SoundMeasure, TruePeakFindsThePeakBetweenSamples) {
    const SoundFigures f = Measure(Sine(12000, 1.0, 1, 2, kPi / 4), SoundKind::Effect);
    EXPECT_GT(f.truePeak, -0.5) << "the sample peak alone says -3 dB";
}

TEST(SoundMeasure, DcAndTheSeamOfALoop) {
    Sound s = Sine(100, 0.5, 1, 1);
    for (float& x : s.samples) x += 0.002f;
    const SoundFigures dc = Measure(s, SoundKind::Music);
    EXPECT_NEAR(dc.dcPercent, 0.2, 0.01);
    // 100 Hz over exactly one second wraps cleanly; cut short mid-cycle it jumps at the seam.
    EXPECT_LE(dc.seamStep, dc.largestStep);
    Sound cut = Sine(100, 0.5, 0.9975, 1);
    const SoundFigures seam = Measure(cut, SoundKind::Music);
    EXPECT_GT(seam.seamStep, seam.largestStep);
}

TEST(SoundWav, WhatTheEngineWritesTheReportReads) {
    AudioClip clip;
    clip.name = "x";
    clip.sampleRate = 22050;
    clip.channels = 2;
    clip.samples = {0.f, 0.5f, -0.5f, 1.f, -1.f, 0.25f};
    const std::string path = (std::filesystem::temp_directory_path() / "hf_sound_report_test.wav").string();
    ASSERT_TRUE(WriteWav(clip, path));
    Sound s;
    std::string error;
    ASSERT_TRUE(ReadWav(path, s, error)) << error;
    EXPECT_EQ(s.rate, 22050);
    EXPECT_EQ(s.channels, 2);
    ASSERT_EQ(s.samples.size(), clip.samples.size());
    for (size_t i = 0; i < s.samples.size(); ++i) EXPECT_NEAR(s.samples[i], clip.samples[i], 1.0 / 32767);
    EXPECT_EQ(s.name, "hf_sound_report_test");
    std::filesystem::remove(path);
    EXPECT_FALSE(ReadWav(path, s, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

SoundFigures Fig(const char* name, SoundKind kind, double integrated, double momentary, double peak = -3) {
    SoundFigures f;
    f.name = name;
    f.kind = kind;
    f.integrated = integrated;
    f.momentaryMax = momentary;
    f.truePeak = peak;
    f.largestStep = 0.1;
    return f;
}

struct JudgeCase {
    const char* name;
    std::vector<SoundFigures> sounds;
    const char* miss;  // a text the one miss holds; null: all met
};

class SoundJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(SoundJudge, EachTargetMissedOnItsOwn) {
    const JudgeCase& c = GetParam();
    const SoundReport r = Judge(c.sounds);
    std::ostringstream table;
    PrintSoundReport(r, table);
    if (!c.miss) {
        EXPECT_TRUE(r.misses.empty()) << r.misses.front();
        EXPECT_NE(table.str().find("all met"), std::string::npos);
        return;
    }
    ASSERT_EQ(r.misses.size(), 1u) << table.str();
    EXPECT_NE(r.misses[0].find(c.miss), std::string::npos) << r.misses[0];
    EXPECT_NE(table.str().find("MISSED"), std::string::npos) << table.str();
}

const SoundFigures kMusic = Fig("music", SoundKind::Music, -18.2, -15);
const SoundFigures kGun = Fig("gun", SoundKind::Effect, -20, -14);
const SoundFigures kClick = Fig("click", SoundKind::Effect, -22, -15.5);

INSTANTIATE_TEST_SUITE_P(
    Targets, SoundJudge,
    ::testing::Values(JudgeCase{"all_met", {kMusic, kGun, kClick, Fig("mix", SoundKind::Mix, -17, -12, -1.2)}, nullptr},
                      JudgeCase{"music_too_loud", {Fig("music", SoundKind::Music, -16.5, -14), kGun, Fig("c", SoundKind::Effect, -20, -12.5)}, "integrated -16.5"},
                      JudgeCase{"effects_apart", {kMusic, Fig("g", SoundKind::Effect, -20, -12.4), Fig("c", SoundKind::Effect, -20, -15.5)}, "3.1 LU louder than c"},
                      JudgeCase{"effect_under_music", {kMusic, Fig("g", SoundKind::Effect, -20, -16.5)}, "1.7 LU above music"},
                      JudgeCase{"effect_far_over_music", {kMusic, Fig("g", SoundKind::Effect, -20, -12)}, "6.2 LU above music"},
                      JudgeCase{"mix_over_the_peak", {kMusic, kGun, Fig("mix", SoundKind::Mix, -15, -10, -0.8)}, "true peak -0.8"},
                      JudgeCase{"seam", {[] { SoundFigures m = kMusic; m.seamStep = 0.2; return m; }(), kGun}, "click at the loop's seam"},
                      JudgeCase{"dc", {kMusic, [] { SoundFigures g = kGun; g.dcPercent = 0.15; return g; }()}, "DC offset"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf
