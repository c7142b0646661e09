// Clips handed out before their samples are made (the start-up warm-up): silent until the samples
// arrive, counted in time exactly as a finished clip, and the same clip for every load.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/ClipLibrary.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"
#include "tests/audio/AudioTestUtil.h"

namespace hf {
namespace {

// A mono clip of `frames` frames whose samples come later.
std::shared_ptr<AudioClip> LateClip(size_t frames) {
    auto c = std::make_shared<AudioClip>();
    c->name = "late";
    c->late = std::make_shared<LateSamples>(frames, 1);
    return c;
}

std::vector<float> Ramp(size_t frames) {
    std::vector<float> v(frames);
    // Up to one half: under the master limiter's ceiling.
    for (size_t i = 0; i < frames; ++i) v[i] = 0.5f * static_cast<float>(i) / static_cast<float>(frames);
    return v;
}

std::vector<float> Pull(Mixer& m, size_t frames) {
    std::vector<float> out(frames, -7.f);
    m.Mix(out.data(), frames, 1);
    return out;
}

TEST(LateSamples, TakeOnlyTheMeasuredCountAndOnlyOnce) {
    LateSamples late(4, 2);
    EXPECT_FALSE(late.Data());
    EXPECT_FALSE(late.Set(std::vector<float>(7)));
    EXPECT_FALSE(late.Data());
    EXPECT_TRUE(late.Set(std::vector<float>(8, 0.25f)));
    ASSERT_TRUE(late.Data());
    const float step = 1.f / kPcm16Full;  // kept as 16-bit
    EXPECT_NEAR(late.Data()[7], 0.25f, step / 2);
    EXPECT_FALSE(late.Set(std::vector<float>(8, 0.5f)));  // the first samples stay
    EXPECT_NEAR(late.Data()[7], 0.25f, step / 2);
}

// Late samples are kept as 16-bit, exactly as a WAV file holds them: full scale, beyond it (held at
// full scale), the smallest steps and the rounding between them.
TEST(LateSamples, KeepWhatA16BitFileWouldHold) {
    const std::vector<float> in = {1.f, -1.f, 1.5f, -7.f, 0.f, 0.4f / kPcm16Full, 0.6f / kPcm16Full,
                                   -0.6f / kPcm16Full, 0.123456f, -0.987654f};
    const std::vector<int> want = {32767, -32767, 32767, -32767, 0, 0, 1, -1, 4045, -32362};
    LateSamples late(in.size(), 1);
    ASSERT_TRUE(late.Set(in));
    ASSERT_TRUE(late.Data().pcm16);
    for (size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(late.Data().pcm16[i], want[i]);
        EXPECT_EQ(ToPcm16(in[i]), want[i]);
        EXPECT_EQ(ToPcm16(late.Data()[i]), want[i]);  // back to 16-bit: the same value
    }
}

// Before its samples arrive a voice is silent but its place moves on, so the samples join in where
// the clip would have been; a clip that plays once ends on time whether or not it was ever heard.
TEST(LateSamples, SilentUntilTheyArriveThenPlayFromWhereTimeHasGot) {
    Mixer m;
    auto clip = LateClip(1000);
    VoiceId looped = m.Play(clip, 1, true);
    ASSERT_NE(looped, 0u);
    m.Advance(0);
    for (float s : Pull(m, 300)) EXPECT_EQ(s, 0.f);
    ASSERT_TRUE(clip->late->Set(Ramp(1000)));
    std::vector<float> heard = Pull(m, 600);
    // Fades in over 5 ms from the silence, at the samples from frame 300 on.
    EXPECT_LT(heard[0], 0.155f);
    EXPECT_NEAR(heard[599], 0.5f * 899.f / 1000.f, 1e-3f);

    Mixer once;
    auto unheard = LateClip(441);  // 10 ms
    VoiceId id = once.Play(unheard, 1, false);
    once.Advance(0);
    EXPECT_TRUE(once.IsActive(id));
    once.Advance(0.011);
    EXPECT_FALSE(once.IsActive(id));
}

using test::ReadFile;

// Measuring a recipe gives the rendered clip's shape without rendering it, for every shipped sound.
TEST(SynthMeasure, GivesTheShapeOfTheRenderedClip) {
    for (const std::string& name : ClipLibrary::Names(test::ContentDir())) {
        SCOPED_TRACE(name);
        const std::string file = "audio/" + name + ".json";
        const std::string text = ReadFile(test::ContentDir() + "/" + file);
        auto measured = Synth::MeasureText(text, name, file);
        auto made = Synth::BuildText(text, name, file);
        ASSERT_TRUE(measured->late);
        EXPECT_FALSE(measured->Data());
        EXPECT_EQ(measured->frames(), made->frames());
        EXPECT_EQ(measured->channels, made->channels);
        EXPECT_EQ(measured->sampleRate, made->sampleRate);
    }
}

// A rendering a piece at a time (the page's frame thread) gives every shipped clip to the bit, and a
// music loop comes in many small pieces, not one long one.
TEST(SynthRendering, PiecesGiveTheWholeRenderingsSamples) {
    for (const std::string& name : ClipLibrary::Names(test::ContentDir())) {
        SCOPED_TRACE(name);
        const std::string file = "audio/" + name + ".json";
        const std::string text = ReadFile(test::ContentDir() + "/" + file);
        Synth::Rendering rendering(text, name, file);
        int pieces = 1;
        while (rendering.Step()) ++pieces;
        std::shared_ptr<AudioClip> stepped = rendering.Take();
        std::shared_ptr<AudioClip> whole = Synth::BuildText(text, name, file);
        ASSERT_TRUE(stepped);
        EXPECT_EQ(stepped->channels, whole->channels);
        EXPECT_EQ(stepped->sampleRate, whole->sampleRate);
        EXPECT_TRUE(stepped->samples == whole->samples) << "the same samples, bit for bit";
        // A piece is at most a layer's stretch of samples: a clip of several seconds has many.
        if (whole->length() > 2) EXPECT_GT(pieces, static_cast<int>(whole->frames() / 8192)) << whole->length() << " s";
    }
}

TEST(SynthMeasure, FindsTheErrorsARenderingFinds) {
    struct Case {
        const char* what;
        const char* recipe;
    };
    const Case cases[] = {
        {"no layers", R"({"length": 1})"},
        {"bad key in a layer", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "colour": 1}]})"},
        {"pan on mono", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "pan": 1}]})"},
        {"bad echo", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440}], "echo": {"time": 9}})"},
        {"bad peak", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440}], "peak": 3})"},
        {"a hit on a pitched layer",
         R"({"sequence": {"tempo": 120, "steps": 2, "tracks": [{"instrument": {"osc": "sine"}, "bars": ["x ."]}]}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(Synth::BuildText(c.recipe, "T", "audio/T.json"), ContentError);
        EXPECT_THROW(Synth::MeasureText(c.recipe, "T", "audio/T.json"), ContentError);
        EXPECT_THROW(
            {
                Synth::Rendering stepped(c.recipe, "T", "audio/T.json");
                while (stepped.Step()) {
                }
            },
            ContentError);
    }
}

TEST(SynthStop, AStoppedRenderingEndsWithStopped) {
    std::atomic<bool> stop{true};
    const std::string text = ReadFile(test::ContentDir() + "/audio/MainBGSound.json");
    EXPECT_THROW(Synth::BuildText(text, "MainBGSound", "audio/MainBGSound.json", &stop), Synth::Stopped);
}

class WarmUpDir : public ::testing::Test {
protected:
    // Recipes differ from test to test: finished clips are shared process-wide by name and text.
    void SetUp() override {
        const std::string seed = std::to_string(++runs_);
        dir_ = std::filesystem::temp_directory_path() /
               ("hf_audio_late_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "audio");
        // A loop long enough that a load right after the warm-up starts finds it still being made.
        std::ofstream(dir_ / "audio" / "Long.json")
            << R"({"length": 30, "channels": 2, "seed": )" << seed << R"(, "layers": [{"osc": "saw", "freq": 110, "filter": {"lowpass": 900}},
                   {"osc": "noise", "filter": {"lowpass": 400, "order": 4}, "pan": 0.5}],
                   "echo": {"time": 0.3, "feedback": 0.4}})";
        std::ofstream(dir_ / "audio" / "Short.json") << R"({"length": 0.05, "seed": )" << seed << R"(, "layers": [{"osc": "sine", "freq": 880}]})";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir() const { return dir_.string(); }

private:
    static inline int runs_ = 0;
    std::filesystem::path dir_;
};

// A load while the warm-up is at work gets the clip at once, the same one every later load gets,
// and it sounds once its samples are made.
TEST_F(WarmUpDir, ALoadMeanwhileGetsTheClipAtOnceAndItsSamplesFollow) {
    std::vector<ClipLibrary::PendingClip> pending = ClipLibrary::PublishAll(dir());
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].clip->name, "Short");  // the short sound is made first
    std::shared_ptr<const AudioClip> early = ClipLibrary::Load(dir(), "Long");
    ASSERT_TRUE(early->late);
    EXPECT_FALSE(early->Data());
    EXPECT_NEAR(early->length(), 30.f, 1e-3f);
    std::thread warm([&] { ClipLibrary::Render(pending, 1); });
    warm.join();
    ASSERT_TRUE(early->Data());
    EXPECT_EQ(ClipLibrary::Load(dir(), "Long").get(), early.get());
    EXPECT_GT(Analyze(*early).rms, 0.f);
    // Published once: a second warm-up finds nothing left to do.
    EXPECT_TRUE(ClipLibrary::PublishAll(dir()).empty());
}

// Without threads the warm-up makes the clips on the frame thread, in order and a piece at a time:
// each clip silent until its last piece, then the very samples a worker would have made.
TEST_F(WarmUpDir, AStepperMakesThemAPieceAtATime) {
    std::vector<ClipLibrary::PendingClip> pending = ClipLibrary::PublishAll(dir());
    ASSERT_EQ(pending.size(), 2u);
    std::shared_ptr<const AudioClip> shortClip = ClipLibrary::Load(dir(), "Short"), longClip = ClipLibrary::Load(dir(), "Long");
    ClipLibrary::Stepper stepper(pending);
    int steps = 0;
    while (stepper.Step()) {
        ++steps;
        if (steps == 1) EXPECT_FALSE(longClip->Data()) << "a 30 s loop is not made in one piece";
        if (longClip->Data()) ADD_FAILURE() << "the last piece ends the stepping";
    }
    EXPECT_GT(steps, 30 * 44100 / 8192);
    ASSERT_TRUE(shortClip->Data());
    ASSERT_TRUE(longClip->Data());
    EXPECT_FALSE(stepper.Step()) << "done stays done";
    const std::string text = ReadFile(dir() + "/audio/Long.json");
    std::shared_ptr<const AudioClip> rendered = Synth::BuildText(text, "Long", "audio/Long.json");
    const std::string a = dir() + "/stepped.wav", b = dir() + "/rendered.wav";
    ASSERT_TRUE(WriteWav(*longClip, a));
    ASSERT_TRUE(WriteWav(*rendered, b));
    EXPECT_EQ(ReadFile(a), ReadFile(b));
}

// The warm-up keeps its clips as 16-bit: written out they are the very file a rendering in float
// writes, and mixed they differ from it by less than one 16-bit step.
TEST_F(WarmUpDir, ClipsKeptAs16BitWriteTheSameFileAndMixWithinAStep) {
    ClipLibrary::RenderAll(dir(), 1);
    const std::string text = ReadFile(dir() + "/audio/Short.json");
    std::shared_ptr<const AudioClip> kept = ClipLibrary::Load(dir(), "Short");
    std::shared_ptr<const AudioClip> rendered = Synth::BuildText(text, "Short", "audio/Short.json");
    ASSERT_TRUE(kept->Data().pcm16);
    ASSERT_TRUE(rendered->Data().f);
    const std::string a = dir() + "/kept.wav", b = dir() + "/rendered.wav";
    ASSERT_TRUE(WriteWav(*kept, a));
    ASSERT_TRUE(WriteWav(*rendered, b));
    EXPECT_EQ(ReadFile(a), ReadFile(b));

    auto mixed = [](std::shared_ptr<const AudioClip> clip) {
        Mixer m;
        m.SetOutputRate(22050);  // resampled: the mixer reads between samples
        EXPECT_NE(m.Play(std::move(clip), 0.5f, false), 0u);
        m.Advance(0);
        std::vector<float> out(2 * 1500, 0.f);
        m.Mix(out.data(), 1500, 2);
        return out;
    };
    const std::vector<float> x = mixed(kept), y = mixed(rendered);
    float largest = 0;
    float differs = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        largest = std::max(largest, std::fabs(y[i]));
        differs = std::max(differs, std::fabs(x[i] - y[i]));
    }
    EXPECT_GT(largest, 0.1f);
    EXPECT_LE(differs, 0.5f / kPcm16Full);
}

// The end of a run does not wait for music no one will hear: a stop ends the rendering at its next
// note, and the clip handed out stays silent.
TEST_F(WarmUpDir, AStopEndsTheRenderingAndTheClipStaysSilent) {
    std::atomic<bool> stop{true};
    ClipLibrary::RenderAll(dir(), 1, &stop);
    auto clip = ClipLibrary::Load(dir(), "Short");  // published, never rendered
    ASSERT_TRUE(clip->late);
    EXPECT_FALSE(clip->Data());
    EXPECT_GT(clip->frames(), 0u);
}

}  // namespace
}  // namespace hf
