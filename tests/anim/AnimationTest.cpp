/*
 * Checks the legacy Animation player by stepping a small world in 1/60 s frames and reading back
 * the child it moves. Each test starts from the same setup: a holder with the player, a child
 * "Count" and three clips aimed at that child. The first step after a clip starts writes time 0,
 * so n steps show (n - 1) / 60 s, and the step counts and expected values below rest on that.
 */
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/Animation.h"
#include "engine/core/Transform.h"

namespace hf {
namespace {
using namespace test;

// A damage number: a holder whose legacy animation moves its "Count" child up.
struct LegacySetup {
    // Declared first so that log echo is off before the world is built and comes back only after
    // the world is destroyed.
    QuietLog quiet;
    World world;
    GameObject& holder = world.CreateObject("Damage");
    GameObject& count = world.CreateObject("Count", &holder.transform());
    Animation& anim = holder.AddComponent<Animation>();

    LegacySetup() {
        // The clips go in after the component is added but before any step, early enough for
        // automatic play to find them. Damage_Nor must stay first, because an empty default name
        // picks the first clip.
        anim.clips = {Clip("Damage_Nor", 1, false, {Track("Count", AnimProperty::Position, {{0, 0, 0, 0}, {1, 0, 1, 0}})}),
                      Clip("Damage_Cri", 0.5f, false, {Track("Count", AnimProperty::Scale, {{0, 2, 2, 2}, {0.5f, 1, 1, 1}})}),
                      Clip("Pulse", 1, true, {Track("Count", AnimProperty::Position, {{0, 0, 0, 0}, {1, 0, 1, 0}})})};
    }
    float Y() const { return count.transform().LocalPosition().y; }
};
struct LegacyFixture : ::testing::Test, LegacySetup {};

TEST_F(LegacyFixture, PlaysTheDefaultClipAutomaticallyAndStopsAtItsEnd) {
    EXPECT_TRUE(anim.IsPlaying());
    EXPECT_TRUE(anim.IsPlaying("Damage_Nor"));  // "" default: the first clip
    Steps(world, 31);
    EXPECT_NEAR(Y(), 0.5f, 1e-4f);
    // 71 steps in all reach 70 / 60 = 1.17 s, past the end of the 1 s clip.
    Steps(world, 40);
    EXPECT_FALSE(anim.IsPlaying());
    EXPECT_FLOAT_EQ(Y(), 1);  // holds the last key
    count.transform().SetLocalPosition({0, 5, 0});
    world.Step(kDt);
    EXPECT_FLOAT_EQ(Y(), 5);  // stopped: no longer writes
}

TEST_F(LegacyFixture, PlayGoesOnStopRewindsAndStopThenPlayRestarts) {
    Steps(world, 31);
    EXPECT_TRUE(anim.Play("Damage_Nor"));  // already playing: goes on
    world.Step(kDt);
    EXPECT_NEAR(Y(), 31 / 60.0f, 1e-4f);

    anim.Stop();
    EXPECT_FALSE(anim.IsPlaying());
    world.Step(kDt);
    EXPECT_NEAR(Y(), 31 / 60.0f, 1e-4f);  // values stay as last written

    // After Stop the same call starts over: the next step writes the first key, y = 0, instead of
    // going on from 31 / 60.
    anim.Play("Damage_Nor");
    world.Step(kDt);
    EXPECT_FLOAT_EQ(Y(), 0);
    EXPECT_TRUE(anim.IsPlaying("Damage_Nor"));

    // Another clip replaces the current one.
    anim.Play("Damage_Cri");
    world.Step(kDt);
    EXPECT_FALSE(anim.IsPlaying("Damage_Nor"));
    EXPECT_EQ(count.transform().LocalScale(), Vec3(2, 2, 2));
}

TEST_F(LegacyFixture, PlayWhileHiddenWinsOverThePlayOnActivation) {
    // The game stops, plays, then shows the holder.
    holder.SetActive(false);
    // Both calls come while the holder is inactive, so the Play has to be remembered until
    // activation, where automatic play would otherwise start Damage_Nor.
    anim.Stop();
    EXPECT_TRUE(anim.Play("Damage_Cri"));
    holder.SetActive(true);
    world.Step(kDt);
    EXPECT_EQ(anim.CurrentClip(), "Damage_Cri");
    EXPECT_EQ(count.transform().LocalScale(), Vec3(2, 2, 2));

    // Deactivating stops it; the next activation plays the default again.
    holder.SetActive(false);
    EXPECT_FALSE(anim.IsPlaying());
    holder.SetActive(true);
    world.Step(kDt);
    EXPECT_EQ(anim.CurrentClip(), "Damage_Nor");
}

TEST_F(LegacyFixture, CopiesMadeFromAHiddenTemplatePlayWhatWasAsked) {
    holder.SetActive(false);
    GameObject& copy = world.Instantiate(holder);
    Animation* copyAnim = copy.GetComponent<Animation>();
    ASSERT_NE(copyAnim, nullptr);
    copyAnim->Play("Damage_Cri");
    copy.SetActive(true);
    world.Step(kDt);
    EXPECT_EQ(copy.transform().Find("Count")->LocalScale(), Vec3(2, 2, 2));
    EXPECT_EQ(count.transform().LocalScale(), Vec3(1, 1, 1));  // the original is left alone
}

TEST_F(LegacyFixture, LoopingClipsKeepPlayingAndUnknownNamesAreLogged) {
    anim.Play("Pulse");
    // The last step is at 199 / 60 = 3.3 s, more than three rounds of the 1 s clip.
    Steps(world, 200);
    EXPECT_TRUE(anim.IsPlaying("Pulse"));
    LogCapture logs;
    EXPECT_FALSE(anim.Play("Damage_Big"));
    EXPECT_TRUE(anim.IsPlaying("Pulse"));
    EXPECT_TRUE(logs.Contains("Animation Damage: no clip named \"Damage_Big\""));

    anim.clip = "Missing";
    EXPECT_FALSE(anim.Play());
    EXPECT_TRUE(logs.Contains("no default clip \"Missing\""));
}

TEST(Legacy, NotPlayingAutomaticallyWaitsForPlay) {
    LegacySetup s;
    s.anim.playAutomatically = false;
    s.world.Step(kDt);
    EXPECT_FALSE(s.anim.IsPlaying());
    s.anim.SetEnabled(false);
    s.anim.Play();
    s.count.transform().SetLocalPosition({0, 5, 0});
    s.world.Step(kDt);
    EXPECT_FLOAT_EQ(s.Y(), 5);  // a disabled player does not write
    EXPECT_TRUE(s.anim.IsPlaying());
    // The disabled step must not have used clip time: 31 steps from here give 30 / 60 = 0.5, while
    // one more counted step would give 0.517 and miss the tolerance.
    s.anim.SetEnabled(true);
    Steps(s.world, 31);
    EXPECT_NEAR(s.Y(), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace hf
