/*
 * Plays hand-made clips through a Mixer and checks both of its sides: the bookkeeping the game's
 * frame thread sees, and the samples the device pulls. Starts, seeks, pauses, stops and gain
 * changes are made on the frame side, and Advance both moves that side's clock and hands the
 * changes over, so the output tests call it before they pull. Except in the last test, one thread
 * plays both roles, which makes the order of calls exact. Constant clips show level and silence,
 * while ramp clips also show which clip frame is being heard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/Mixer.h"
#include "tests/audio/AudioTestUtil.h"

namespace hf {
namespace {

using test::ConstantClip;
using test::RampClip;

// The buffer is filled with -7 first, a value none of these clips can produce, so a sample that
// Mix fails to write shows up in the caller's checks.
std::vector<float> Pull(Mixer& m, size_t frames, int channels) {
    std::vector<float> out(frames * static_cast<size_t>(channels), -7.f);
    m.Mix(out.data(), frames, channels);
    return out;
}

TEST(MixerLogic, VoiceStartsWhereItWasPutThenMovesWithAdvance) {
    Mixer m;
    VoiceId v = m.Play(ConstantClip(1.f), 1, false);
    ASSERT_NE(v, 0u);
    m.Advance(0.25);  // the frame it started in: it has only just begun
    EXPECT_DOUBLE_EQ(m.Position(v), 0.0);
    m.Advance(0.25);
    EXPECT_DOUBLE_EQ(m.Position(v), 0.25);
}

TEST(MixerLogic, NonLoopingVoiceEndsLoopingVoiceWraps) {
    Mixer m;
    VoiceId once = m.Play(ConstantClip(0.5f), 1, false);
    VoiceId looped = m.Play(ConstantClip(0.5f), 1, true);
    // Uses up the frame the voices started in, which does not move them; from here on each Advance
    // counts in full.
    m.Advance(0);
    m.Advance(0.3);
    EXPECT_TRUE(m.IsActive(once));
    // 0.3 + 0.3 = 0.6 s is past the 0.5 s clip: the single play is over and its id now reports
    // position 0, while the loop wraps to 0.6 - 0.5 = 0.1 s.
    m.Advance(0.3);
    EXPECT_FALSE(m.IsActive(once));
    EXPECT_DOUBLE_EQ(m.Position(once), 0.0);
    EXPECT_TRUE(m.IsActive(looped));
    EXPECT_NEAR(m.Position(looped), 0.1, 1e-9);
    EXPECT_EQ(m.VoiceCount(), 1u);
}

TEST(MixerLogic, PausedVoiceHoldsItsPosition) {
    Mixer m;
    VoiceId v = m.Play(ConstantClip(1.f), 1, false);
    m.Advance(0);
    m.Advance(0.2);
    m.SetPaused(v, true);
    // Far longer than the 1 s clip, so a paused voice that still moved would have ended here.
    m.Advance(5);
    EXPECT_TRUE(m.IsActive(v));
    EXPECT_TRUE(m.IsPaused(v));
    EXPECT_DOUBLE_EQ(m.Position(v), 0.2);
    m.SetPaused(v, false);
    m.Advance(0.1);
    EXPECT_NEAR(m.Position(v), 0.3, 1e-9);
}

TEST(MixerLogic, NothingToPlayGivesNoVoice) {
    Mixer m;
    // A clip with no samples is refused even when looping, as there is no length to wrap around.
    // Id 0 means that no voice was made, and it never counts as active.
    auto empty = std::make_shared<AudioClip>();
    EXPECT_EQ(m.Play(nullptr, 1, false), 0u);
    EXPECT_EQ(m.Play(empty, 1, true), 0u);
    EXPECT_FALSE(m.IsActive(0));
    m.Stop(12345);  // unknown ids are ignored
    m.SetPaused(12345, true);
    EXPECT_EQ(m.VoiceCount(), 0u);
}

// Positions are held within 0 and the clip's 1 s length. The end itself stays 1 even for a looping
// voice instead of wrapping to 0, and not-a-number becomes 0. The start offset given to Play must
// follow the same rule as Seek.
TEST(MixerLogic, SeekIsKeptInsideTheClip) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double to, expected;
    } cases[] = {{-3, 0}, {0.75, 0.75}, {5, 1}, {inf, 1}, {-inf, 0}, {nan, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        Mixer m;
        VoiceId v = m.Play(ConstantClip(1.f), 1, true);
        m.Seek(v, c.to);
        EXPECT_DOUBLE_EQ(m.Position(v), c.expected);
        Mixer started;
        EXPECT_DOUBLE_EQ(started.Position(started.Play(ConstantClip(1.f), 1, true, c.to)), c.expected);
    }
}

// ---- what the device thread hears ----

TEST(MixerOutput, SilentWithoutVoicesAndOverwritesTheBuffer) {
    Mixer m;
    for (float s : Pull(m, 64, 2)) EXPECT_EQ(s, 0.f);
}

// Play alone changes only the frame side. An Advance of zero seconds is enough to hand the voice
// to the device side.
TEST(MixerOutput, NothingIsHeardBeforeTheFrameHandsItOver) {
    Mixer m;
    m.Play(ConstantClip(1.f), 1, false);
    EXPECT_EQ(Pull(m, 16, 1)[0], 0.f);
    m.Advance(0);
    EXPECT_FLOAT_EQ(Pull(m, 16, 1)[0], 0.5f);
}

struct ChannelCase {
    int clipChannels;
    float left, right;  // clip values (right unused for mono)
    int outChannels;
    std::vector<float> expected;  // one output frame
};

class MixerChannels : public testing::TestWithParam<ChannelCase> {};

// Reads the tenth output frame, at index 9 * outChannels + ch. Stereo into one channel gives the
// average, (0.2 + 0.6) / 2 = 0.4, and device channels beyond the clip's two stay at 0.
TEST_P(MixerChannels, MapsClipChannelsToDeviceChannels) {
    const ChannelCase& c = GetParam();
    auto clip = std::make_shared<AudioClip>();
    clip->channels = c.clipChannels;
    for (int i = 0; i < 1000; ++i) {
        clip->samples.push_back(c.left);
        if (c.clipChannels == 2) clip->samples.push_back(c.right);
    }
    Mixer m;
    m.Play(clip, 1, true);
    m.Advance(0);
    std::vector<float> out = Pull(m, 10, c.outChannels);
    for (int ch = 0; ch < c.outChannels; ++ch) EXPECT_FLOAT_EQ(out[9 * static_cast<size_t>(c.outChannels) + static_cast<size_t>(ch)], c.expected[static_cast<size_t>(ch)]) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(Table, MixerChannels,
                         testing::Values(ChannelCase{1, 0.5f, 0, 1, {0.5f}},          //
                                         ChannelCase{1, 0.5f, 0, 2, {0.5f, 0.5f}},    // mono feeds both
                                         ChannelCase{2, 0.2f, 0.6f, 2, {0.2f, 0.6f}},  //
                                         ChannelCase{2, 0.2f, 0.6f, 1, {0.4f}},        // stereo folded down
                                         ChannelCase{2, 0.2f, 0.6f, 4, {0.2f, 0.6f, 0, 0}}),
                         // MonoTo2Channels: the clip's channels and the device's.
                         [](const testing::TestParamInfo<ChannelCase>& i) {
                             // Built from the two channel counts alone, so a new row needs a pair
                             // of counts not yet in the table, as test names must be unique.
                             return std::string(i.param.clipChannels == 1 ? "Mono" : "Stereo") + "To" +
                                    std::to_string(i.param.outChannels) + "Channels";
                         });

TEST(MixerOutput, NonLoopingClipEndsLoopingClipWraps) {
    Mixer m;
    // Exactly 100 frames, so index 99 is the last sample heard and 100 the first silent one. In
    // the loop below, index 299 is the last frame of the third pass.
    auto clip = ConstantClip(100.f / 44100.f, 0.5f);
    ASSERT_EQ(clip->frames(), 100u);
    m.Play(clip, 1, false);
    m.Advance(0);
    std::vector<float> once = Pull(m, 300, 1);
    EXPECT_FLOAT_EQ(once[99], 0.5f);
    EXPECT_EQ(once[100], 0.f);
    EXPECT_EQ(once[299], 0.f);

    Mixer l;
    l.Play(clip, 1, true);
    l.Advance(0);
    std::vector<float> looped = Pull(l, 300, 1);
    EXPECT_FLOAT_EQ(looped[299], 0.5f);
}

// Put at the very end of its clip (a seek or a start there): a clip that plays once has nothing left
// to sound, a looping one goes on from its start; neither reads past its samples.
TEST(MixerOutput, VoicePutAtTheEndOfItsClip) {
    for (bool loop : {false, true})
        for (bool bySeek : {false, true}) {
            SCOPED_TRACE(std::string(loop ? "looping" : "once") + (bySeek ? ", seek" : ", start"));
            auto clip = RampClip(100, 44100, 0.5f);
            Mixer m;
            VoiceId v = m.Play(clip, 1, loop, bySeek ? 0 : clip->lengthExact());
            if (bySeek) m.Seek(v, 1e9);
            m.Advance(0);
            std::vector<float> out = Pull(m, 400, 1);
            for (float s : out) ASSERT_TRUE(std::isfinite(s));
            if (loop) {
                // Output frame 250 is clip frame 50 of the third pass, where the ramp stands at
                // 0.5 * 50 / 100 = 0.25. The tolerance of 0.025 is five clip frames.
                EXPECT_NEAR(out[250], 0.25f, 0.025f);  // from the start, faded in
            } else {
                for (float s : out) ASSERT_EQ(s, 0.f);
            }
        }
}

TEST(MixerOutput, ResamplesToTheDeviceRate) {
    Mixer m;
    m.SetOutputRate(44100);
    // Each clip frame lasts two output frames, so the clip fills about 200: index 198 falls on its
    // last frame, 99, and 201 is past the end.
    m.Play(ConstantClip(100.f / 22050.f, 0.5f, 22050), 1, false);  // 100 frames at half the rate
    m.Advance(0);
    std::vector<float> out = Pull(m, 400, 1);
    EXPECT_FLOAT_EQ(out[198], 0.5f);
    EXPECT_EQ(out[201], 0.f);
}

TEST(MixerOutput, OverlappingVoicesAddAndTheSumIsLimited) {
    Mixer m;
    m.Play(ConstantClip(1.f, 0.3f), 1, false);
    m.Play(ConstantClip(1.f, 0.3f), 1, false);
    m.Play(ConstantClip(1.f, 0.8f), 1, false);
    m.Advance(0);
    std::vector<float> out = Pull(m, 8, 1);
    EXPECT_FLOAT_EQ(out[0], Limiter::kCeiling) << "1.4 held at the master limiter's ceiling";

    Mixer two;
    two.Play(ConstantClip(1.f, 0.3f), 1, false);
    two.Play(ConstantClip(1.f, 0.25f), 1, false);
    two.Advance(0);
    EXPECT_FLOAT_EQ(Pull(two, 8, 1)[0], 0.55f);
}

TEST(MixerOutput, GainChangesGlideInsteadOfJumping) {
    Mixer m;
    VoiceId v = m.Play(ConstantClip(1.f, 0.8f), 1, true);
    m.Advance(0);
    // Lets the voice sound at full gain first, so the glide has a level to start from. It then
    // runs from 0.8 down to 0.8 * 0.5 = 0.4 and must be complete within 1024 frames.
    Pull(m, 64, 1);
    m.SetGain(v, 0.5f);
    m.Advance(0.01);
    std::vector<float> out = Pull(m, 1024, 1);
    EXPECT_GT(out[0], 0.5f * 0.8f);  // still on its way down
    EXPECT_LT(out[0], 0.8f);
    EXPECT_FLOAT_EQ(out[1023], 0.4f);
}

TEST(MixerOutput, PauseFadesOutHoldsThePlaceAndResumesThere) {
    Mixer m;
    // The ramp rises by 1 over 44100 frames, so a sample's value is its place in the clip in
    // seconds.
    VoiceId v = m.Play(RampClip(44100), 1, false);
    m.Advance(0);
    std::vector<float> before = Pull(m, 4410, 1);
    const float reached = before.back();  // 0.1 s in
    m.SetPaused(v, true);
    m.Advance(0.01);
    std::vector<float> fading = Pull(m, 4410, 1);
    EXPECT_EQ(fading.back(), 0.f);
    for (float s : Pull(m, 4410, 1)) ASSERT_EQ(s, 0.f);
    m.SetPaused(v, false);
    m.Advance(0.01);
    std::vector<float> after = Pull(m, 2048, 1);
    // Back at the held place: a few milliseconds on for the fades, not the 0.2 s that went by.
    EXPECT_NEAR(after.back(), reached + 2048.f / 44100.f, 0.012f);
}

TEST(MixerOutput, StoppedVoiceFadesToSilence) {
    Mixer m;
    VoiceId v = m.Play(ConstantClip(1.f, 0.5f), 1, true);
    m.Advance(0);
    Pull(m, 64, 1);
    m.Stop(v);
    m.Advance(0.01);
    std::vector<float> out = Pull(m, 1024, 1);
    EXPECT_GT(out[0], 0.f);
    EXPECT_EQ(out[1023], 0.f);
    for (float s : Pull(m, 256, 1)) ASSERT_EQ(s, 0.f);
}

TEST(MixerOutput, FinishedVoiceIsNotRestartedByALaterSnapshot) {
    Mixer m;
    auto clip = ConstantClip(100.f / 44100.f, 0.5f);
    m.Play(clip, 1, false);
    m.Advance(0);
    Pull(m, 200, 1);  // the device has played it out; the frame thread still lists it
    VoiceId other = m.Play(ConstantClip(1.f, 0.25f), 1, false);
    // Only 1 ms, less than the clip's 2.3 ms, so the frame side still counts the first voice as
    // playing when it hands over the second. Were the first one started again, the output would
    // rise above 0.25.
    m.Advance(0.001);
    EXPECT_FLOAT_EQ(Pull(m, 8, 1)[0], 0.25f);
    EXPECT_TRUE(m.IsActive(other));
}

// The frame thread plays, pauses and stops while a device thread pulls. Run once under
// -fsanitize=thread to see that the two meet only in MixLink.
TEST(MixerThreads, DeviceThreadPullsWhileTheFrameThreadPlays) {
    Mixer m;
    std::atomic<bool> done{false};
    std::atomic<int> pulls{0};
    std::atomic<bool> heard{false};
    std::thread device([&] {
        std::vector<float> buf(256 * 2);
        // A device thread that was scheduled late can trail the frame clock by the whole run;
        // after the frames it keeps pulling (bounded) until the looping music reaches it.
        while (!done.load() || pulls.load() < 50 || (!heard.load() && pulls.load() < 200000)) {
            m.Mix(buf.data(), 256, 2);
            for (float s : buf)
                if (s != 0.f) heard = true;
            ++pulls;
            std::this_thread::yield();
        }
    });
    auto music = ConstantClip(0.5f, 0.2f);
    auto shot = ConstantClip(0.05f, 0.3f);
    // No voice yet: the Stop in frame 0 is given id 0 and has nothing to act on.
    VoiceId main = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        if (frame % 50 == 0) {
            m.Stop(main);
            main = m.Play(music, 0.8f, true);
        }
        if (frame % 7 == 0) m.Play(shot, 1, false);
        if (frame % 50 == 20) m.SetPaused(main, true);
        if (frame % 50 == 30) m.SetPaused(main, false);
        if (frame % 13 == 0) m.SetGain(main, frame % 2 ? 0.5f : 1.f);
        m.Advance(1.0 / 60.0);
        if (frame % 100 == 0) std::this_thread::yield();
    }
    // Must come before the join, since the device loop does not end without it. The last music
    // voice, started in frame 1950 and resumed in 1980, is still looping at this point, so the
    // device thread can still come to hear it.
    done = true;
    device.join();
    EXPECT_GE(pulls.load(), 50);
    EXPECT_TRUE(heard.load());
    EXPECT_TRUE(m.IsActive(main));
}

}  // namespace
}  // namespace hf
