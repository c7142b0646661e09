// Sources as a scene file describes them, through the content library.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/content/Content.h"
#include "engine/core/GameObject.h"
#include "tests/audio/AudioTestUtil.h"

namespace hf {
namespace {

// GoogleTest builds a new fixture for each test, so no test sees objects another one loaded. The
// world member is constructed before the constructor body runs, although it is declared below it.
// The types are registered before a test loads scene text that names them, and the content folder
// is set so that clip names can be looked up.
struct SceneAudio : testing::Test {
    SceneAudio() {
        RegisterEngineTypes();
        Content(world).SetDirectory(test::ContentDir());
    }
    World world;
};

TEST_F(SceneAudio, ASourceGetsItsClipByNameAndPlaysOnAwake) {
    Content(world).LoadSceneText(world, R"({"objects": [
        {"name": "Music", "components": [{"type": "AudioSource", "fields": {"clip": "MainBGSound", "loop": true}}]},
        {"name": "Click", "components": [{"type": "AudioSource", "fields": {"clip": "BtnClickSound", "playOnAwake": false}}]}
    ]})", "scenes/Test.json");
    AudioSource* music = world.Find("Music")->GetComponent<AudioSource>();
    AudioSource* click = world.Find("Click")->GetComponent<AudioSource>();
    ASSERT_NE(music, nullptr);
    ASSERT_NE(click, nullptr);
    ASSERT_NE(music->clip, nullptr);
    EXPECT_EQ(music->clip->name, "MainBGSound");
    EXPECT_EQ(click->clip->name, "BtnClickSound");
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(click->isPlaying());
    // 1200 steps of 1/60 s make 20 s, while SynthTest allows this clip at most 16 s. Still playing
    // afterwards therefore shows that the loop field took effect.
    for (int i = 0; i < 60 * 20; ++i) world.Step(1.f / 60.f);  // longer than the loop
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(SceneAudio, AnUnknownClipNamesTheFieldThatAsksForIt) {
    try {
        Content(world).LoadSceneText(world, R"({"objects": [
            {"name": "Music", "components": [{"type": "AudioSource", "fields": {"clip": "NoSuchClip"}}]}]})",
                                     "scenes/Test.json");
        // Reached only when the load throws nothing.
        FAIL();
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "scenes/Test.json");
        // Indexes count from 0.
        EXPECT_EQ(e.path, "/objects/0/components/0/fields/clip");
        EXPECT_NE(e.reason.find("NoSuchClip"), std::string::npos) << e.reason;
    }
}

}  // namespace
}  // namespace hf
