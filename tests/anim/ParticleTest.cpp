#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Transform.h"

namespace hf {
namespace {
using namespace test;

// Steps until the system stops playing; the number of frames, or -1 if it still plays after `max`.
int FramesUntilStopped(World& world, const ParticleSystem& ps, int max) {
    for (int frame = 1; frame <= max; ++frame) {
        world.Step(kDt);
        if (!ps.IsPlaying()) return frame;
    }
    return -1;
}

ParticleSystem& OneShot(World& world, const char* name, float duration, int burst, float rate, float lifetime) {
    ParticleSystem& ps = world.CreateObject(name).AddComponent<ParticleSystem>();
    ps.loop = false;
    ps.duration = duration;
    ps.burstCount = burst;
    ps.rateOverTime = rate;
    ps.startLifetime = lifetime;
    return ps;
}

// A one-shot burst whose particles die before the cycle ends plays for exactly its duration of game
// time: twice the frames at half speed, never at time scale 0.
TEST(Particles, OneShotIsPlayingEndsAfterItsDurationInGameTime) {
    struct Case {
        float timeScale;
        int frames;  // -1: still playing after 1000 frames
    };
    const Case cases[] = {{1, 60}, {0.5f, 120}, {2, 30}, {0, -1}};
    for (const Case& c : cases) {
        World world;
        world.time().timeScale = c.timeScale;
        ParticleSystem& ps = OneShot(world, "Bump", 1, 5, 0, 0.25f);
        EXPECT_TRUE(ps.IsPlaying());
        EXPECT_EQ(FramesUntilStopped(world, ps, 1000), c.frames) << "time scale " << c.timeScale;
    }
}

TEST(Particles, OneShotStaysPlayingUntilItsLastParticleDies) {
    World world;
    ParticleSystem& ps = OneShot(world, "Smoke", 1, 0, 30, 0.5f);
    int frames = FramesUntilStopped(world, ps, 1000);
    // Emission ends at 60 frames; the last particle, emitted just before, lives half a second more.
    EXPECT_GT(frames, 80);
    EXPECT_LE(frames, 91);
    EXPECT_EQ(ps.ParticleCount(), 0u);
}

TEST(Particles, StopEndsEmissionAndClearEndsPlayingAtOnce) {
    World world;
    ParticleSystem& ps = world.CreateObject("Fire").AddComponent<ParticleSystem>();  // loops, 10 per second
    ps.startLifetime = 0.5f;
    Steps(world, 60);
    EXPECT_TRUE(ps.IsPlaying());
    ASSERT_GT(ps.ParticleCount(), 0u);
    ps.Stop();
    EXPECT_FALSE(ps.IsEmitting());
    EXPECT_TRUE(ps.IsPlaying());  // particles remain
    int frames = FramesUntilStopped(world, ps, 1000);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 31);

    ps.Play();
    Steps(world, 30);
    ps.Stop(ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(ps.IsPlaying());
    EXPECT_EQ(ps.ParticleCount(), 0u);
}

TEST(Particles, StopThenPlayReplaysAFinishedOneShotAndPlayWhileEmittingIsIgnored) {
    World world;
    ParticleSystem& ps = OneShot(world, "Destroy", 0.5f, 4, 0, 0.2f);
    ASSERT_EQ(FramesUntilStopped(world, ps, 1000), 30);
    ps.Stop();
    ps.Play();
    EXPECT_TRUE(ps.IsPlaying());
    world.Step(kDt);
    EXPECT_EQ(ps.ParticleCount(), 4u);  // the burst again
    Steps(world, 10);
    float t = ps.Time();
    ps.Play();  // still emitting: goes on
    world.Step(kDt);
    EXPECT_NEAR(ps.Time(), t + kDt, 1e-5f);
    EXPECT_EQ(FramesUntilStopped(world, ps, 1000), 30 - 12);
}

TEST(Particles, LoopingRepeatsItsBurstAndNeverEnds) {
    World world;
    ParticleSystem& ps = world.CreateObject("Sparks").AddComponent<ParticleSystem>();
    ps.duration = 0.5f;
    ps.burstCount = 3;
    ps.rateOverTime = 0;
    ps.startLifetime = 10;
    Steps(world, 1);
    EXPECT_EQ(ps.ParticleCount(), 3u);
    Steps(world, 30);  // a new cycle began at 0.5 s
    EXPECT_EQ(ps.ParticleCount(), 6u);
    EXPECT_EQ(FramesUntilStopped(world, ps, 600), -1);
    // A huge frame on a loop emits each cycle's burst, up to the cap.
    ps.maxParticles = 50;
    world.Step(100);
    EXPECT_EQ(ps.ParticleCount(), 50u);
}

TEST(Particles, ParticlesLeaveFromTheObjectAlongItsForwardAxisAndFall) {
    World world;
    GameObject& go = world.CreateObject("Gun");
    go.transform().SetLocalPosition({1, 2, 3});
    go.transform().SetLocalEulerAngles({0, 90, 0});  // forward is +x
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    ps.burstCount = 1;
    ps.rateOverTime = 0;
    ps.coneAngle = 0;
    ps.startSpeed = 6;
    ps.startSize = 0.3f;
    ps.gravity = 10;
    ps.startColor = {1, 0, 0, 1};
    ps.endColor = {0, 0, 1, 0};
    ps.startLifetime = 1;
    world.Step(kDt);
    ASSERT_EQ(ps.ParticleCount(), 1u);
    const Particle& p0 = ps.Particles()[0];
    EXPECT_NEAR(p0.velocity.x, 6, 1e-4f);
    EXPECT_NEAR(p0.velocity.z, 0, 1e-4f);
    EXPECT_EQ(p0.position, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(p0.size, 0.3f);
    // Emitted particles stay in the world where they left, when the object moves on.
    go.transform().SetLocalPosition({50, 50, 50});
    Steps(world, 30);
    const Particle& p = ps.Particles()[0];
    EXPECT_NEAR(p.position.x, 1 + 6 * 0.5f, 1e-3f);
    EXPECT_LT(p.position.y, 2);
    EXPECT_NEAR(p.color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
}

TEST(Particles, TheSameSeedGivesTheSameParticles) {
    auto run = [](uint64_t seed) {
        World world(seed);
        ParticleSystem& ps = world.CreateObject("Fx").AddComponent<ParticleSystem>();
        ps.coneAngle = 40;
        Steps(world, 30);
        std::vector<Vec3> out;
        for (const Particle& p : ps.Particles()) out.push_back(p.position);
        return out;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST(Particles, ActivationPlaysOnAwakeAndDeactivationClears) {
    World world;
    GameObject& go = world.CreateObject("Upgrade");
    ParticleSystem& ps = go.AddComponent<ParticleSystem>();
    Steps(world, 20);
    ASSERT_GT(ps.ParticleCount(), 0u);
    go.SetActive(false);
    EXPECT_FALSE(ps.IsPlaying());
    EXPECT_EQ(ps.ParticleCount(), 0u);
    go.SetActive(true);
    EXPECT_TRUE(ps.IsPlaying());
    EXPECT_FLOAT_EQ(ps.Time(), 0);

    ps.playOnAwake = false;
    go.SetActive(false);
    go.SetActive(true);
    EXPECT_FALSE(ps.IsPlaying());
    // A disabled system keeps its state but does not simulate.
    ps.Play();
    ps.SetEnabled(false);
    Steps(world, 10);
    EXPECT_EQ(ps.ParticleCount(), 0u);
    EXPECT_TRUE(ps.IsPlaying());
}

}  // namespace
}  // namespace hf
