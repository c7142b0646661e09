/*
 * Checks how clips get from JSON into components and how they are sampled. The loading tests run
 * content through the registered field loaders, expecting either a ContentError that names file,
 * path and reason, or values that survive a save and a reload. The sampling tests build tracks and
 * clips in code and check the values between, before and after keys, and how a running time maps
 * to a time within the clip.
 */
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/anim/Types.h"
#include "engine/core/Json.h"
#include "engine/core/Transform.h"

namespace hf {
namespace {
using namespace test;

// The last two flags make malformed text throw and let comments through, which the good content
// below relies on.
Json Parse(const char* text) { return Json::parse(text, nullptr, true, true); }

// Each broken input names the JSON path and what is wrong.
TEST(ClipLoad, BrokenClipsAreContentErrorsAtTheirPath) {
    RegisterAnimTypes();
    // The path must match exactly, while the reason is only a piece of the message, so the wording
    // around it may change.
    struct Case {
        const char* json;
        const char* path;
        const char* reason;
    };
    // The path leads to the narrowest place at fault. A missing field is reported at the object
    // that lacks it, a wrong key at its keys array with the key's index in the reason, and a value
    // of the wrong type at the number itself, as in keys/0/1. For a repeated name it is the later
    // clip, /states/2.
    const Case cases[] = {
        {R"({"states": [{"name": "A", "tracks": [{"path": "", "property": "colour", "keys": [[0, 1, 1, 1]]}]}]})",
         "/states/0/tracks/0/property", "one of active, position, rotation, scale, color, fill, fov"},
        {R"({"states": [{"name": "A", "tracks": [{"path": "", "keys": [[0, 1, 1, 1]]}]}]})",
         "/states/0/tracks/0", "needs a property"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "position", "keys": [[0, 1, 1]]}]}]})",
         "/states/0/tracks/0/keys", "key 0: a position key is [time, x, y, z], found 3 numbers"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "color", "keys": [[0, 1, 1, 1, 1, 1]]}]}]})",
         "/states/0/tracks/0/keys", "a color key is [time, r, g, b(, a)]"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "active", "keys": [[0, 1], []]}]}]})",
         "/states/0/tracks/0/keys", "key 1: an active key"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "fill", "keys": [[0.5, 1], [0.2, 0]]}]}]})",
         "/states/0/tracks/0/keys", "key 1: time 0.2 comes before the previous key's 0.5"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "fov", "keys": [[-1, 60]]}]}]})",
         "/states/0/tracks/0/keys", "time -1 is negative"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "fov", "keys": []}]}]})",
         "/states/0/tracks/0/keys", "needs at least one key"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "fov", "keys": [[0, "x"]]}]}]})",
         "/states/0/tracks/0/keys/0/1", "expected a number"},
        {R"({"states": [{"name": "A", "duration": 1, "tracks": [{"property": "fill", "keys": [[0, 0], [2, 1]]}]}]})",
         "/states/0/tracks/0", "key time 2 is past the clip's duration 1"},
        {R"({"states": [{"name": "A", "duration": -1}]})", "/states/0/duration", "must be 0 or more"},
        {R"({"states": [{"duration": 1}]})", "/states/0", "a clip needs a name"},
        {R"({"states": [{"name": "A"}, {"name": "B"}, {"name": "A"}]})", "/states/2", "a second clip named \"A\""},
        {R"({"states": [{"name": "A", "speed": 2}]})", "/states/0/speed", "unknown field \"speed\""},
        {R"({"states": {"name": "A"}})", "/states", "expected an array of clips"},
        {R"({"states": [{"name": "A", "tracks": [{"property": "fill", "keys": [[0, 0]], "curve": 1}]}]})",
         "/states/0/tracks/0/curve", "unknown field"},
    };
    for (const Case& c : cases) {
        // A new context and animator for each case, so nothing left by one failed load can affect
        // the next.
        PlainContext ctx;
        ctx.file = "prefabs/Fx.json";
        Animator a;
        try {
            TypeOf<Animator>().LoadFields(&a, Parse(c.json), ctx);
            // Reached only when the load did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << c.json << " loaded";
        } catch (const ContentError& e) {
            // The loader knows the file only through the context, so this shows that the name is
            // carried into the error.
            EXPECT_EQ(e.file, "prefabs/Fx.json");
            EXPECT_EQ(e.path, c.path) << c.json;
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.json << "\n  reason: " << e.reason;
        }
    }
}

TEST(ClipLoad, GoodContentLoadsAndSavesBack) {
    RegisterAnimTypes();
    PlainContext ctx;
    ctx.file = "scenes/Main.json";
    // Covers what the loader must accept: a comment, color keys with and without alpha in one
    // track, an empty path, and a clip with no tracks and a duration of 0.
    const char* text = R"({
        "defaultState": "Open",  // comments are allowed
        "states": [
          {"name": "Open", "duration": 0.5, "loop": false, "tracks": [
             {"path": "IngameUI", "property": "active", "keys": [[0, 1]]},
             {"path": "IngameUI/Gold", "property": "color", "keys": [[0, 1, 1, 1, 0], [0.5, 1, 1, 1]]},
             {"path": "", "property": "rotation", "keys": [[0, 0, 0, 0], [0.5, 0, 90, 0]]}]},
          {"name": "Still", "duration": 0}
        ]})";
    Animator a;
    TypeOf<Animator>().LoadFields(&a, Parse(text), ctx);
    ASSERT_EQ(a.states.size(), 2u);
    EXPECT_EQ(a.defaultState, "Open");
    EXPECT_EQ(a.states[0].tracks[1].property, AnimProperty::Color);
    // The key is kept as written, with its time in front of the three values.
    EXPECT_EQ(a.states[0].tracks[2].keys[1], (std::vector<float>{0.5f, 0, 90, 0}));
    EXPECT_EQ(a.states[1].duration, 0);

    Json saved = TypeOf<Animator>().SaveFields(&a);
    // The property is saved under its JSON name, not as a number, so that the loader can read it
    // again.
    EXPECT_EQ(saved["states"][0]["tracks"][1]["property"], "color");
    Animator again;
    TypeOf<Animator>().LoadFields(&again, saved, ctx);
    // The two saves are compared instead of the objects: anything the reload lost or changed would
    // show as a difference.
    EXPECT_EQ(TypeOf<Animator>().SaveFields(&again), saved);

    Animation legacy;
    // This clip gives no duration and has an empty track list; both are accepted.
    TypeOf<Animation>().LoadFields(
        &legacy, Parse(R"({"clip": "Damage_Nor", "clips": [{"name": "Damage_Nor", "tracks": []}]})"), ctx);
    EXPECT_EQ(legacy.clips.size(), 1u);
    ParticleSystem ps;
    TypeOf<ParticleSystem>().LoadFields(&ps, Parse(R"({"loop": false, "burstCount": 30, "endColor": "#ff000000"})"), ctx);
    EXPECT_FALSE(ps.loop);
    EXPECT_EQ(ps.burstCount, 30);
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {
using namespace test;

TEST(ClipSample, InterpolationStepsAndEnds) {
    struct Case {
        AnimProperty property;
        std::vector<std::vector<float>> keys;
        float t;
        std::array<float, 4> expected;
    };
    // Worked example for the second row: 0.6 is halfway from 0.2 to 1, so the fill is halfway from
    // 0.5 to 1, which is 0.75. In the jump row two keys share the time 0.5; equal times are valid,
    // and only going backwards is an error.
    const Case cases[] = {
        {AnimProperty::Fill, {{0.2f, 0.5f}, {1, 1}}, 0, {0.5f, 0, 0, 1}},         // before the first key
        {AnimProperty::Fill, {{0.2f, 0.5f}, {1, 1}}, 0.6f, {0.75f, 0, 0, 1}},    // between
        {AnimProperty::Fill, {{0.2f, 0.5f}, {1, 1}}, 5, {1, 0, 0, 1}},           // after the last
        {AnimProperty::Fill, {{0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}}, 0.5f, {1, 0, 0, 1}},  // a jump: the later key
        {AnimProperty::Active, {{0, 1}, {0.5f, 0}}, 0.49f, {1, 0, 0, 1}},        // active steps, no blend
        {AnimProperty::Active, {{0, 1}, {0.5f, 0}}, 0.5f, {0, 0, 0, 1}},
        {AnimProperty::Color, {{0, 1, 0, 0}, {1, 0, 1, 0, 0}}, 0.5f, {0.5f, 0.5f, 0, 0.5f}},  // rgb is alpha 1
        {AnimProperty::Position, {{1, 1, 2, 3}}, 0, {1, 2, 3, 1}},                // a single key holds
    };
    for (const Case& c : cases) {
        AnimTrack t = Track("", c.property, c.keys);
        // An empty string means that the track is valid. Checking it first keeps a mistake in the
        // table from looking like a sampling failure.
        ASSERT_EQ(t.Problem(), "");
        // Starts as black with alpha 1. Properties with fewer than four values are expected to
        // leave the rest like this, hence the 1 at the end of the fill, active and position rows.
        std::array<float, 4> out{0, 0, 0, 1};
        ASSERT_TRUE(t.Sample(c.t, out));
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "t " << c.t << " component " << i;
    }
}

TEST(ClipSample, ClipTimeWrapsOrHolds) {
    AnimClip once = Clip("Once", 2, false, {});
    AnimClip loop = Clip("Loop", 2, true, {});
    AnimClip still = Clip("Still", 0, true, {});
    EXPECT_FLOAT_EQ(once.ClipTime(3), 2);
    EXPECT_FLOAT_EQ(loop.ClipTime(3), 1);
    // Exactly two rounds of 2 s: the end of a round counts as the start of the next, so the result
    // is 0 and not 2.
    EXPECT_FLOAT_EQ(loop.ClipTime(4), 0);
    // A looping clip of length 0 has nothing to wrap by, so its time must come out as 0 and not as
    // NaN.
    EXPECT_FLOAT_EQ(still.ClipTime(3), 0);
    // Times before the start are held at 0.
    EXPECT_FLOAT_EQ(once.ClipTime(-1), 0);
}

}  // namespace
}  // namespace hf
