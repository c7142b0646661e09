// The master limiter: quiet signals pass untouched, loud ones never leave the ceiling, the gain
// comes back after the release, and the look-ahead has the gain down before the peak arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/audio/Limiter.h"

namespace hf {
namespace {

std::vector<float> Sine(size_t frames, float amplitude, int channels = 2) {
    std::vector<float> v(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = amplitude * std::sin(0.05f * static_cast<float>(f));
    return v;
}

float Peak(const std::vector<float>& v, size_t from = 0) {
    float p = 0;
    for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

TEST(Limiter, BelowTheCeilingPassesUnchangedAndOnTimeWithoutLookAhead) {
    Limiter lim(0.8f, 1);
    std::vector<float> v = Sine(1000, 0.7f);
    const std::vector<float> in = v;
    lim.Process(v.data(), 1000, 2, 44100);
    EXPECT_EQ(v, in);
    EXPECT_EQ(lim.latency(), 0);
    EXPECT_FLOAT_EQ(lim.gain(), 1.f);
}

TEST(Limiter, TheLookAheadDelaysBy_LookaheadMinusOne_Frames) {
    Limiter lim(0.8f, 16);
    std::vector<float> v = Sine(200, 0.5f, 1);
    const std::vector<float> in = v;
    lim.Process(v.data(), 200, 1, 48000);
    for (size_t f = 15; f < 200; ++f) ASSERT_FLOAT_EQ(v[f], in[f - 15]) << f;
    for (size_t f = 0; f < 15; ++f) EXPECT_EQ(v[f], 0.f);
}

struct Burst {
    const char* name;
    int lookahead;
    int chunk;  // frames per call: the state carries across calls
};

class LimiterBurst : public ::testing::TestWithParam<Burst> {};

// Three voices at full scale at once (1.5 peak), in calls of any size: nothing leaves the ceiling,
// the gain is down while they sound and back at 1 once they are long gone.
TEST_P(LimiterBurst, NeverAboveTheCeilingAndRecovers) {
    const Burst b = GetParam();
    Limiter lim(0.794f, b.lookahead, 0.05f);
    std::vector<float> v = Sine(44100, 0.3f);
    for (size_t f = 10000; f < 14000; ++f)
        for (int c = 0; c < 2; ++c) v[f * 2 + static_cast<size_t>(c)] *= 5.f;
    for (size_t at = 0; at < 44100; at += static_cast<size_t>(b.chunk)) {
        const size_t n = std::min<size_t>(static_cast<size_t>(b.chunk), 44100 - at);
        lim.Process(v.data() + at * 2, n, 2, 44100);
    }
    EXPECT_LE(Peak(v), 0.794f + 1e-6f);
    EXPECT_GT(Peak(v), 0.78f) << "the burst is held at the ceiling, not far below it";
    EXPECT_FLOAT_EQ(lim.gain(), 1.f) << "recovered within the half second after the burst";
    // Before the burst the signal was untouched (apart from the delay).
    EXPECT_NEAR(Peak(std::vector<float>(v.begin(), v.begin() + 2 * 9000)), 0.3f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Chunks, LimiterBurst,
                         ::testing::Values(Burst{"instant_whole", 1, 44100}, Burst{"instant_small_calls", 1, 37},
                                           Burst{"lookahead_small_calls", 32, 100}, Burst{"lookahead_single_frames", 32, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With look-ahead the gain falls smoothly before a lone spike instead of jumping at it.
TEST(Limiter, TheLookAheadBringsTheGainDownBeforeTheSpike) {
    Limiter lim(0.5f, 64, 0.1f);
    std::vector<float> v(400, 0.25f);
    v[200] = 1.f;
    lim.Process(v.data(), 400, 1, 44100);
    const size_t out = 200 + 63;
    EXPECT_FLOAT_EQ(v[out], 0.5f);
    EXPECT_LT(v[out - 10], 0.25f) << "already on its way down";
    EXPECT_GT(v[out - 10], 0.125f);
    for (size_t f = out - 63; f < out; ++f) ASSERT_LE(v[f], v[f - 1] + 1e-7f) << "a smooth fall, no step up";
}

TEST(Limiter, NotANumberComesOutAsSilenceAndLeavesTheGainAlone) {
    Limiter lim(0.8f, 1);
    std::vector<float> v = {0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.5f};
    lim.Process(v.data(), 4, 1, 44100);
    EXPECT_EQ(v[1], 0.f);
    EXPECT_EQ(v[2], 0.f);
    EXPECT_FLOAT_EQ(v[3], 0.5f);
}

}  // namespace
}  // namespace hf
