/*
 * Checks that JSON sound recipes turn into the expected samples, or into a ContentError that tells
 * where the mistake is. Recipes reach the synth by two routes: Build renders inline text directly,
 * while ClipLibrary::Load takes a content folder and a clip name and shares what it has rendered.
 * The clips are then measured, with Analyze for figures on the whole clip and PeakBetween for a
 * window of time. Tables of cases drive the parameterized tests. Library tests that need to change
 * or damage a recipe write their own under the system's temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/ClipLibrary.h"
#include "engine/audio/Synth.h"
#include "tests/audio/AudioTestUtil.h"

namespace hf {
namespace {

// Largest |sample| between two times, over all channels.
float PeakBetween(const AudioClip& c, double from, double to) {
    // Times become frame numbers by truncation, so 0.5 s at 44100 Hz is frame 22050. The end is
    // clamped to the clip, and a window wholly past the end is empty and gives 0, which passes an
    // upper bound but fails a lower one. The start must not be negative, because it is cast to an
    // unsigned type.
    const size_t a = static_cast<size_t>(from * c.sampleRate), b = std::min(c.frames(), static_cast<size_t>(to * c.sampleRate));
    float p = 0;
    // Samples are interleaved: channel ch of frame f is at f * channels + ch, so a stereo clip
    // keeps frame 10 at 20 and 21.
    for (size_t f = a; f < b; ++f)
        for (int ch = 0; ch < c.channels; ++ch)
            p = std::max(p, std::fabs(c.samples[f * static_cast<size_t>(c.channels) + static_cast<size_t>(ch)]));
    return p;
}

// The file name given here is the one the broken recipes expect back in their errors. A recipe
// that can't be built throws ContentError rather than returning null.
std::shared_ptr<AudioClip> Build(const std::string& text) { return Synth::BuildText(text, "t", "audio/t.json"); }

// ---- the game's clips ----

struct Shipped {
    // Also used as the test's name, so it has to be unique and made of characters GoogleTest
    // accepts there.
    const char* name;
    // Seconds, both ends included.
    float minLength, maxLength;
    // Chooses which ending is checked. It is not compared with the recipe's own loop setting.
    bool loop;
};

class ShippedClip : public testing::TestWithParam<Shipped> {};

TEST_P(ShippedClip, LoadsWithSaneLevelsAndLength) {
    const Shipped& s = GetParam();
    std::shared_ptr<const AudioClip> clip = ClipLibrary::Load(test::ContentDir(), s.name);
    // Stops here on null, since the clip is dereferenced below.
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, s.name);
    const ClipStats st = Analyze(*clip);
    EXPECT_GE(st.length, s.minLength);
    EXPECT_LE(st.length, s.maxLength);
    // As amplitudes, -0.5 dB is about 0.94 of full scale and -12 dB about 0.25, so the loudest
    // sample has to lie between those.
    EXPECT_LT(st.peakDb, -0.5f);   // headroom below full scale
    EXPECT_GT(st.peakDb, -12.f);   // and not a whisper
    EXPECT_EQ(st.clipped, 0);
    EXPECT_LT(st.dc, 0.005f);
    EXPECT_GT(st.rms, 0.01f);
    // A loop is judged at its join. The limit grows with the clip's own average step, so a clip
    // with steep waveforms may have a larger jump there, and the 1e-4 keeps the limit above zero
    // for a nearly flat one. A one-shot is judged by its last 5 ms, which must stay below 0.01, or
    // -40 dB.
    if (s.loop) {
        // The last frame leads into the first as smoothly as any two neighbours.
        EXPECT_LT(st.seam, 4 * st.meanStep + 1e-4f);
    } else {
        // Played out to silence: no click when the voice ends.
        EXPECT_LT(PeakBetween(*clip, st.length - 0.005, st.length), 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShippedClip,
                         testing::Values(Shipped{"Gun4Sound", 0.4f, 2.f, false},       //
                                         Shipped{"BtnClickSound", 0.02f, 0.2f, false},  //
                                         Shipped{"MainBGSound", 8.f, 16.f, true},       //
                                         Shipped{"IngameBGSound", 8.f, 16.f, true},     //
                                         Shipped{"IngameAimSound", 0.2f, 1.f, false},   //
                                         Shipped{"beepSound", 0.05f, 0.4f, false},      //
                                         Shipped{"deathSound", 0.6f, 3.f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShippedClips, EveryRecipeInTheFolderLoads) {
    const std::vector<std::string> names = ClipLibrary::Names(test::ContentDir());
    // The table above has seven clips. A recipe added to the folder without a row there still gets
    // loaded here, though its levels and length are not checked.
    EXPECT_GE(names.size(), 7u);
    for (const std::string& n : names) EXPECT_NO_THROW(ClipLibrary::Load(test::ContentDir(), n)) << n;
}

// ---- the clip library ----

TEST(ClipLibrary, RendersOnceAndSharesTheClip) {
    auto a = ClipLibrary::Load(test::ContentDir(), "beepSound");
    auto b = ClipLibrary::Load(test::ContentDir(), "beepSound");
    // Compares addresses, not samples. The first clip is still held during the second load, so
    // this says nothing about how long the library keeps a clip that nobody holds.
    EXPECT_EQ(a.get(), b.get());
}

TEST(ClipLibrary, AnEditedRecipeRendersAnew) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hf_audio_edit";
    std::filesystem::create_directories(dir / "audio");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next Load reads it.
    auto write = [&](const char* text) { std::ofstream(dir / "audio" / "Tone.json") << text; };
    write(R"({"length": 0.1, "layers": [{"osc": "sine", "freq": 440}]})");
    auto first = ClipLibrary::Load(dir.string(), "Tone");
    // Before the edit the same object must come back, otherwise the new rendering below would
    // prove nothing.
    EXPECT_EQ(ClipLibrary::Load(dir.string(), "Tone").get(), first.get());
    // Only one digit differs, so the file keeps its size and a library comparing sizes alone would
    // miss the edit.
    write(R"({"length": 0.2, "layers": [{"osc": "sine", "freq": 440}]})");
    auto second = ClipLibrary::Load(dir.string(), "Tone");
    EXPECT_NEAR(second->length(), 0.2f, 1e-4f);
    EXPECT_NEAR(first->length(), 0.1f, 1e-4f);  // a clip already handed out never changes
    std::filesystem::remove_all(dir);
}

// The start-up warm-up renders on worker threads while the scene asks for the same clips.
TEST(ClipLibrary, WarmUpAndLoadsMeanwhileShareOneRendering) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hf_audio_warm";
    // Clears what an interrupted earlier run may have left, so the folder holds just the recipes
    // written here.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "audio");
    // T0 to T5 get frequencies from 200 to 450 Hz in steps of 50, so no two recipes have the same
    // text.
    for (int i = 0; i < 6; ++i)
        std::ofstream(dir / "audio" / ("T" + std::to_string(i) + ".json"))
            << R"({"length": 0.5, "layers": [{"osc": "saw", "freq": )" << 200 + 50 * i << "}]}";
    // The text breaks off after the key, so it can't be parsed.
    std::ofstream(dir / "audio" / "Broken.json") << R"({"length": )";

    // Sized before the thread starts and filled by this thread alone. The worker uses dir by
    // reference, so the folder path has to outlive the join below.
    std::vector<std::shared_ptr<const AudioClip>> meanwhile(6);
    std::thread warm([&] { ClipLibrary::RenderAll(dir.string(), 3); });  // a broken recipe throws nothing
    // Each of these loads may come before, during or after the warm-up's rendering of the same
    // clip. The checks after the join have to hold whichever happens.
    for (int i = 5; i >= 0; --i) meanwhile[i] = ClipLibrary::Load(dir.string(), "T" + std::to_string(i));
    warm.join();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(meanwhile[i]);
        // Loading again must give the very object handed out during the warm-up. A second
        // rendering that replaced the first would have another address, even with equal samples.
        EXPECT_EQ(ClipLibrary::Load(dir.string(), "T" + std::to_string(i)).get(), meanwhile[i].get());
    }
    // The broken one is reported to the load that needs it, every time it is asked for.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(ClipLibrary::Load(dir.string(), "Broken"), ContentError);
    std::filesystem::remove_all(dir);
}

TEST(Synth, TheSameRecipeGivesTheSameSamples) {
    std::ifstream in(test::ContentDir() + "/audio/Gun4Sound.json");
    std::stringstream text;
    text << in.rdbuf();
    // Calls the synth directly, because the library would hand out one shared clip and the
    // comparison would be of a clip with itself.
    auto a = Synth::BuildText(text.str(), "Gun4Sound", "audio/Gun4Sound.json");
    auto b = Synth::BuildText(text.str(), "Gun4Sound", "audio/Gun4Sound.json");
    EXPECT_NE(a.get(), b.get());
    // Exact equality without a tolerance, so any state carried from one rendering to the next
    // would show.
    EXPECT_EQ(a->samples, b->samples);  // noise is seeded
}

struct BadName {
    // Labels the test, because names such as "../settings" are not allowed in a GoogleTest name.
    const char* what;
    const char* name;
    // A part of the message, not the whole of it.
    const char* reason;
};

class ClipLibraryNames : public testing::TestWithParam<BadName> {};

TEST_P(ClipLibraryNames, UnusableNamesAreContentErrors) {
    try {
        ClipLibrary::Load(test::ContentDir(), GetParam().name);
        FAIL() << GetParam().name;
    } catch (const ContentError& e) {
        // The error gives the path built from the name as it was asked for, even when the name
        // itself is refused: "a/b" is reported as audio/a/b.json.
        EXPECT_EQ(e.file, std::string("audio/") + GetParam().name + ".json");
        EXPECT_NE(e.reason.find(GetParam().reason), std::string::npos) << e.reason;
    }
}

// The first row is a well-formed name with no recipe behind it. The others are refused as names,
// which is why they expect a different reason.
INSTANTIATE_TEST_SUITE_P(Table, ClipLibraryNames,
                         testing::Values(BadName{"NoSuchClip", "NoSuchClip", "no clip named"},
                                         BadName{"OutOfTheFolder", "../settings", "not a clip name"},
                                         BadName{"Empty", "", "not a clip name"},
                                         BadName{"Hidden", ".hidden", "not a clip name"},
                                         BadName{"InASubfolder", "a/b", "not a clip name"}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- recipes that are wrong ----

struct Broken {
    const char* what;
    const char* text;
    // Compared exactly, with array indexes from 0. A missing key is reported at the object that
    // lacks it: oscMissing expects /layers/0, while oscUnknown expects /layers/0/osc.
    const char* path;
    // Matched as a part of the message, so wording around it may change freely.
    const char* reason;
};

class BrokenRecipe : public testing::TestWithParam<Broken> {};

TEST_P(BrokenRecipe, GivesContentErrorWithPath) {
    const Broken& b = GetParam();
    try {
        Build(b.text);
        FAIL() << "built " << b.text;
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "audio/t.json");
        EXPECT_EQ(e.path, b.path) << e.what();
        EXPECT_NE(e.reason.find(b.reason), std::string::npos) << e.reason;
    }
}

// A valid layer, so that the mistake in a row lies elsewhere. It must stay a string literal,
// because the rows join it to their neighbours by literal concatenation.
#define SINE R"({"osc": "sine", "freq": 440})"
// Wraps tracks in a valid sequence of 4 steps a bar. Commas inside a raw string do not split the
// macro's argument, so several tracks can be passed as one.
#define SEQ(tracks) R"({"sequence": {"tempo": 120, "steps": 4, "tracks": [)" tracks "]}}"

// Some rows depend on arithmetic. In tooLong, 20 BPM with one step a beat gives 3 s a step, and 64
// steps make 192 s, far above the limit of 30. In barsDoNotDivide, 2 bars do not go evenly into 3.
// In freqAboveNyquist, the limit of 22050 is half the 44100 Hz rate used when a recipe names none.
// Messages count steps from 1 while paths count bars from 0, so badNote finds its second step in
// bars/0.
const Broken kBroken[] = {
        Broken{"malformed", "{\"length\": 1,\n \"layers\": [}", "", "malformed JSON at line 2"},
        Broken{"truncated", R"({"length": 1, "layers": [)", "", "malformed JSON"},
        Broken{"notObject", "[1, 2]", "", "expected an object"},
        Broken{"empty", "{}", "", "needs \"layers\" or \"sequence\""},
        Broken{"unknownKey", R"({"length": 1, "lenght": 2, "layers": [)" SINE "]}", "/lenght", "unknown key"},
        Broken{"noLength", R"({"layers": [)" SINE "]}", "", "missing \"length\""},
        Broken{"negativeLength", R"({"length": -1, "layers": [)" SINE "]}", "/length", "between"},
        Broken{"hugeLength", R"({"length": 1000, "layers": [)" SINE "]}", "/length", "between"},
        Broken{"channels", R"({"channels": 3, "length": 1, "layers": [)" SINE "]}", "/channels", "between 1 and 2"},
        Broken{"fractionalRate", R"({"sampleRate": 44100.5, "length": 1, "layers": [)" SINE "]}", "/sampleRate",
               "whole number"},
        Broken{"layersNotArray", R"({"length": 1, "layers": {}})", "/layers", "expected an array"},
        Broken{"layersEmpty", R"({"length": 1, "layers": []})", "/layers", "must not be empty"},
        Broken{"oscUnknown", R"({"length": 1, "layers": [{"osc": "piano", "freq": 440}]})", "/layers/0/osc",
               "expected sine, square"},
        Broken{"oscMissing", R"({"length": 1, "layers": [{"freq": 440}]})", "/layers/0", "missing \"osc\""},
        Broken{"freqMissing", R"({"length": 1, "layers": [{"osc": "sine"}]})", "/layers/0", "missing \"freq\""},
        Broken{"freqAboveNyquist", R"({"length": 1, "layers": [{"osc": "sine", "freq": 30000}]})", "/layers/0/freq",
               "between 1 and 22050"},
        Broken{"sweepHalf", R"({"length": 1, "layers": [{"osc": "sine", "freq": {"from": 100}}]})", "/layers/0/freq",
               "missing \"to\""},
        Broken{"sweepCurve", R"({"length": 1, "layers": [{"osc": "sine", "freq": {"from": 1, "to": 2, "curve": "s"}}]})",
               "/layers/0/freq/curve", "\"exp\" or \"linear\""},
        Broken{"sustain", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "env": {"sustain": 2}}]})",
               "/layers/0/env/sustain", "between 0 and 1"},
        Broken{"envKey", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "env": {"atack": 0.1}}]})",
               "/layers/0/env/atack", "unknown key"},
        Broken{"filterOrder", R"({"length": 1, "layers": [{"osc": "noise", "filter": {"lowpass": 100, "order": 9}}]})",
               "/layers/0/filter/order", "between 1 and 4"},
        Broken{"startAfterEnd", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "start": 1.5}]})",
               "/layers/0/start", "after the end"},
        Broken{"panMono", R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "pan": 0.5}]})", "/layers/0/pan",
               "\"channels\": 2"},
        Broken{"echoTime", R"({"length": 1, "layers": [)" SINE R"(], "echo": {"feedback": 0.2}})", "/echo",
               "missing \"time\""},
        Broken{"peakAbove0", R"({"length": 1, "peak": 3, "layers": [)" SINE "]}", "/peak", "between -60 and 0"},
        Broken{"seqLength", R"({"length": 2, "sequence": {"tempo": 120, "steps": 1, "tracks": [{"instrument": "kick", "bars": ["x"]}]}})",
               "/length", "takes its length from its bars"},
        Broken{"tempo", R"({"sequence": {"tempo": 0, "tracks": []}})", "/sequence/tempo", "between 20 and 400"},
        Broken{"noTracks", R"({"sequence": {"tempo": 120}})", "/sequence", "missing \"tracks\""},
        Broken{"barSteps", SEQ(R"({"instrument": "kick", "bars": ["x . . .", "x . ."]})"), "/sequence/tracks/0/bars/1",
               "has 3 steps, expected 4"},
        Broken{"barNotText", SEQ(R"({"instrument": "kick", "bars": [4]})"), "/sequence/tracks/0/bars/0",
               "expected a text of steps"},
        Broken{"badNote", SEQ(R"({"instrument": {"osc": "sine"}, "bars": ["A4 H4 . ."]})"), "/sequence/tracks/0/bars/0",
               "step 2: \"H4\" is not a note"},
        Broken{"badChord", SEQ(R"({"instrument": {"osc": "sine"}, "bars": ["A4+ . . ."]})"), "/sequence/tracks/0/bars/0",
               "step 1"},
        Broken{"barsDoNotDivide",
               SEQ(R"({"instrument": "kick", "bars": ["x . . .", "x . . ."]}, {"instrument": "hat", "bars": ["x . . .", "x . . .", "x . . ."]})"),
               "/sequence/tracks/0/bars", "does not divide"},
        Broken{"hitNeedsPitch", SEQ(R"({"instrument": {"osc": "sine"}, "bars": ["x . . ."]})"),
               "/sequence/tracks/0/instrument", "own \"freq\""},
        Broken{"unknownPreset", SEQ(R"({"instrument": "cowbell", "bars": ["x . . ."]})"), "/sequence/tracks/0/instrument",
               "unknown instrument"},
        Broken{"instrumentLayer", SEQ(R"({"instrument": [{"osc": "sine"}, {"osc": "sine", "gain": -1}], "bars": ["A4 . . ."]})"),
               "/sequence/tracks/0/instrument/1/gain", "between 0 and 8"},
        Broken{"trackPanMono", SEQ(R"({"instrument": "kick", "pan": 1, "bars": ["x . . ."]})"), "/sequence/tracks/0/pan",
               "\"channels\": 2"},
        Broken{"tooLong",
               R"({"sequence": {"tempo": 20, "stepsPerBeat": 1, "steps": 64, "tracks": [{"instrument": "kick", "bars": [". . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . ."]}]}})",
               "/sequence", "at most 30"}};

// The whole array is taken, so a new row needs no change here, only a label not used by another
// row.
INSTANTIATE_TEST_SUITE_P(Table, BrokenRecipe, testing::ValuesIn(kBroken),
    [](const auto& info) { return std::string(info.param.what); });

// ---- what the synth makes ----

TEST(Synth, PeakSetsTheLoudestSample) {
    auto c = Build(R"({"length": 0.2, "peak": -6, "layers": [{"osc": "square", "freq": 220}]})");
    // -6 dB is an amplitude of about 0.5.
    EXPECT_NEAR(Analyze(*c).peakDb, -6.f, 0.01f);
}

TEST(Synth, AnOverloudMixIsScaledBelowFullScale) {
    // The two gains of 8 multiply to 64, so the square wave would go far beyond full scale if
    // nothing scaled it down. No peak is asked for, so this is the synth's own limit at work.
    auto c = Build(R"({"length": 0.2, "gain": 8, "layers": [{"osc": "square", "freq": 220, "gain": 8}]})");
    const ClipStats s = Analyze(*c);
    EXPECT_LT(s.peak, 1.f);
    EXPECT_EQ(s.clipped, 0);
}

TEST(Synth, LengthRateAndChannelsComeFromTheRecipe) {
    auto c = Build(R"({"sampleRate": 22050, "channels": 2, "length": 0.5, "layers": [{"osc": "noise"}]})");
    EXPECT_EQ(c->sampleRate, 22050);
    EXPECT_EQ(c->channels, 2);
    // Half a second at 22050 Hz is 11025 frames, and two channels double that to 22050 samples.
    EXPECT_EQ(c->frames(), 11025u);
    EXPECT_EQ(c->samples.size(), 22050u);
}

TEST(Synth, LayersSitWhereTheyStartAndStopAfterTheirRelease) {
    // The layer sounds from 0.5 s to 0.7 s and its release ends at 0.75 s. The silent windows keep
    // 10 ms away from both edges, and the loud one lies after the attack and before the release.
    auto c = Build(R"({"length": 1, "layers": [{"osc": "sine", "freq": 440, "start": 0.5, "length": 0.2,
                      "env": {"attack": 0.01, "release": 0.05}}]})");
    EXPECT_LT(PeakBetween(*c, 0, 0.49), 1e-3f);
    EXPECT_GT(PeakBetween(*c, 0.55, 0.65), 0.5f);
    EXPECT_LT(PeakBetween(*c, 0.76, 1.0), 1e-3f);
}

struct WrapCase {
    bool loop;
    // Whether the clip's beginning should be audible, which only a wrapped tail can cause here.
    bool soundAtStart;
};

class LoopWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(LoopWrap, ATailPastTheEndWrapsOnlyInALoop) {
    const std::string loop = GetParam().loop ? "true" : "false";
    // The layer runs from 0.4 s to 0.7 s in a clip of 0.5 s, leaving 0.2 s over. In a loop that
    // tail lands on 0 to 0.2 s, around the measured window. Otherwise it is cut off and the start
    // stays silent.
    auto c = Build(R"({"length": 0.5, "loop": )" + loop +
                   R"(, "layers": [{"osc": "sine", "freq": 440, "start": 0.4, "length": 0.3}]})");
    EXPECT_EQ(PeakBetween(*c, 0.02, 0.15) > 0.1f, GetParam().soundAtStart);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopWrap, testing::Values(WrapCase{true, true}, WrapCase{false, false}),
                         [](const testing::TestParamInfo<WrapCase>& i) { return i.param.loop ? "Loop" : "NoLoop"; });

// Echoes of a short burst: each `time` later, at `mix` and then `feedback` times the one before, on
// the burst's own channel only; a loop's echoes of its end come round to its start.
struct EchoCase {
    const char* name;
    bool loop;
    double burst;                 // where the burst starts
    // Must begin with the first echo and leave none out, since the expected level is halved from
    // one entry to the next.
    std::vector<double> echoes;   // where its first echoes start, in order
    std::vector<double> silent;   // places with no echo (start of a 30 ms window)
};

class EchoTaps : public testing::TestWithParam<EchoCase> {};

TEST_P(EchoTaps, RepeatAtTheirTimeAndFallByTheFeedback) {
    const EchoCase& c = GetParam();
    // Panned fully left, the burst is on channel 0 alone. With its release it lasts about 42 ms,
    // much shorter than the 0.3 s between echoes, so neighbouring echoes do not overlap.
    auto clip = Build(std::string(R"({"length": 1, "channels": 2, "loop": )") + (c.loop ? "true" : "false") +
                      R"(, "layers": [{"osc": "sine", "freq": 1000, "gain": 0.4, "pan": -1, "start": )" +
                      std::to_string(c.burst) + R"(, "length": 0.04, "env": {"attack": 0.002, "release": 0.002}}],
                         "echo": {"time": 0.3, "feedback": 0.5, "mix": 0.4}})");
    auto peak = [&](double from, int ch) {
        // The window is 30 ms, or 1323 frames at 44100 Hz, and the loop below stops at the clip's
        // end. The index 2 * f + ch relies on the recipe asking for two channels.
        const size_t a = static_cast<size_t>(from * clip->sampleRate), b = a + clip->sampleRate * 3 / 100;
        float p = 0;
        for (size_t f = a; f < b && f < clip->frames(); ++f) p = std::max(p, std::fabs(clip->samples[2 * f + ch]));
        return p;
    };
    const float burst = peak(c.burst, 0);
    // A silent clip would make every expected echo 0 and let the comparisons below pass, so the
    // test stops here instead.
    ASSERT_GT(burst, 0.3f);
    // Starts from the measured burst, so scaling of the whole mix does not matter. A burst of 0.4
    // would give echoes of 0.16, 0.08 and 0.04, each allowed to be off by 4 percent.
    float want = 0.4f * burst;
    for (double at : c.echoes) {
        SCOPED_TRACE("echo at " + std::to_string(at));
        EXPECT_NEAR(peak(at, 0), want, 0.04f * want);
        EXPECT_LT(peak(at, 1), 1e-4f);  // the right channel had nothing to echo
        want *= 0.5f;
    }
    // These windows also have to miss later echoes not listed in the table. In the loop, repeats
    // go on to 0.0, 0.3, 0.6 and 0.9 s, each lasting about 42 ms, so windows that start 50 ms
    // after a tenth and last 30 ms fall between them.
    for (double at : c.silent) {
        SCOPED_TRACE("nothing at " + std::to_string(at));
        EXPECT_LT(peak(at, 0), 0.01f * burst);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EchoTaps,
                         testing::Values(EchoCase{"Once", false, 0.1, {0.4, 0.7}, {0.0, 0.2, 0.5, 0.8, 0.95}},
                                         // 0.8 + 0.3 comes round to 0.1, then 0.4, 0.7
                                         EchoCase{"Loop", true, 0.8, {0.1, 0.4, 0.7}, {0.05, 0.25, 0.55, 0.85}}),
                         [](const testing::TestParamInfo<EchoCase>& i) { return std::string(i.param.name); });

TEST(Synth, SequenceLengthFollowsTempoStepsAndBars) {
    // 120 BPM, 4 steps a beat: 0.125 s a step; 8 steps a bar; the longest track has 3 bars.
    auto c = Build(R"({"sequence": {"tempo": 120, "steps": 8, "tracks": [
                        {"instrument": "kick", "bars": ["X . . . . . . .", ". . . . . . . .", "x . . . . . . ."]},
                        {"instrument": "hat", "bars": ["x . x . x . x ."]}]}})");
    // A bar is 8 * 0.125 = 1 s, so three bars make 3 s. The hat's single bar goes evenly into
    // three, so it is accepted and does not shorten the clip.
    EXPECT_NEAR(c->length(), 3.0f, 1e-4f);
}

TEST(Synth, HoldExtendsANoteRestEndsIt) {
    const char* tmpl = R"({"sequence": {"tempo": 120, "steps": 4, "tracks": [
        {"instrument": {"osc": "sine", "env": {"attack": 0.005, "release": 0.01}}, "bars": ["%s"]}]}})";
    // Each call works on its own copy of the template and swaps the two characters of the
    // placeholder for the bar. No printf formatting is involved.
    auto make = [&](const char* bar) {
        std::string t = tmpl;
        t.replace(t.find("%s"), 2, bar);
        return Build(t);
    };
    // The note covers three steps, up to 0.375 s, and its release ends near 0.385 s. The last
    // window starts at 0.41 s, inside the resting fourth step.
    auto held = make("A4 - - .");
    auto single = make("A4 . . .");
    // Steps of 0.125 s: the held note sounds through step 3, the single one is gone after step 1.
    EXPECT_GT(PeakBetween(*held, 0.26, 0.36), 0.3f);
    // The single note ends at 0.125 s plus 10 ms of release, long before this window in the third
    // step.
    EXPECT_LT(PeakBetween(*single, 0.26, 0.36), 1e-3f);
    EXPECT_LT(PeakBetween(*held, 0.41, 0.49), 1e-3f);
}

TEST(Synth, NotesHaveTheirPitch) {
    // A4 = 440 Hz: count upward zero crossings over one second of a plain sine.
    auto c = Build(R"({"sequence": {"tempo": 60, "stepsPerBeat": 1, "steps": 2, "tracks": [
                        {"instrument": {"osc": "sine", "env": {"attack": 0, "release": 0.001}}, "bars": ["A4 -"]}]}})");
    int crossings = 0;
    // Starting at frame 1000 keeps i - 1 valid and skips the onset. The recipe is mono at 44100
    // Hz, so 44100 samples are one second, and the held note of two 1 s steps reaches beyond the
    // last one read. A sine rises through zero once a cycle, which gives 440, and the slack of 2
    // covers cycles cut at the ends.
    for (size_t i = 1000; i < 1000 + 44100; ++i) crossings += c->samples[i - 1] < 0 && c->samples[i] >= 0;
    EXPECT_NEAR(crossings, 440, 2);
}

}  // namespace
}  // namespace hf
