// A device thread pulls from the World's mixer while the frame thread plays the game's kind of
// sequence: music that loops, stops and resumes around an advert, effects fired as one-shots.
// Run once under -fsanitize=thread: the threads may meet only inside the mixer's link.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "tests/audio/AudioTestUtil.h"

namespace hf {
namespace {

TEST(DeviceThread, PullsFromTheWorldsMixerWhileSourcesPlayPauseAndStop) {
    World world;
    GameObject& manager = world.CreateObject("SoundManager");
    AudioSource& music = manager.AddComponent<AudioSource>();
    AudioSource& gun = manager.AddComponent<AudioSource>();
    music.clip = test::ConstantClip(0.4f, 0.2f);
    music.loop = true;
    auto shot = test::ConstantClip(0.1f, 0.3f);
    Mixer& mixer = world.GetSystem<AudioSystem>().mixer();  // looked up before the thread starts

    std::atomic<bool> done{false};
    std::atomic<int> pulls{0};
    std::thread device([&] {
        std::vector<float> buf(512 * 2);
        mixer.SetOutputRate(48000);
        while (!done.load() || pulls.load() < 20) {
            mixer.Mix(buf.data(), 512, 2);
            ++pulls;
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 900; ++frame) {
        if (frame % 120 == 0) music.Play();
        if (frame % 9 == 0) gun.PlayOneShot(shot);
        if (frame % 120 == 60) music.Pause();
        if (frame % 120 == 80) music.Play();  // resumes
        if (frame % 300 == 299) {
            music.Stop();
            gun.Stop();
        }
        if (frame % 50 == 0) music.volume = frame % 100 ? 0.5f : 1.f;
        world.Step(1.f / 60.f);
    }
    done = true;
    device.join();
    EXPECT_GE(pulls.load(), 20);
    EXPECT_FALSE(music.isPlaying());  // stopped on the last frame
}

}  // namespace
}  // namespace hf
