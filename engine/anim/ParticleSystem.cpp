/*
 * Simulates one emitter's particles frame by frame. OnEnable registers the component with the
 * AnimationSystem and may call Play, which only resets the clock and raises flags; particles first
 * appear in AdvanceFrame. That method ages and moves the existing particles before it calls Emit,
 * so a new particle stays at its origin for the frame that creates it.
 */
#include "engine/anim/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace hf {

void ParticleSystem::Describe(Fields<ParticleSystem>& f) {
    f.Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("burstCount", &ParticleSystem::burstCount)
        .Field("rateOverTime", &ParticleSystem::rateOverTime)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("endColor", &ParticleSystem::endColor)
        .Field("gravity", &ParticleSystem::gravity)
        .Field("coneAngle", &ParticleSystem::coneAngle)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Method("Play", &ParticleSystem::Play)
        .Method("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Stop))
        .Method("Clear", &ParticleSystem::Clear);
}

namespace {
// Keeps NaN and infinity in a public field out of positions and the clock: an infinite duration,
// for instance, counts as 1 second.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// A cycle shorter than this counts as this long, so a looping system cannot spin within one frame.
constexpr double kMinCycle = 1e-3;
// Rounding slack: a clock that sums to just short of the cycle still counts as having reached its
// end.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void ParticleSystem::OnEnable() {
    // The flag survives a disable, so enabling again does not add the component a second time.
    if (!rt_->registered) {
        rt_->registered = true;
        world().GetSystem<AnimationSystem>().Add(this);
    }
    if (playOnAwake && gameObject().activeInHierarchy()) Play();
}

void ParticleSystem::OnDisable() {
    // Disabling only the component, with its object still active, leaves particles and emission as
    // they are.
    if (!gameObject().activeInHierarchy()) {
        rt_->particles.clear();
        rt_->emitting = false;
    }
}

void ParticleSystem::Play() {
    if (rt_->emitting) return;
    rt_->emitting = true;
    // The burst waits for the next AdvanceFrame, so a Stop before then cancels it.
    rt_->burstDue = true;
    rt_->time = 0;
    rt_->toEmit = 0;
}

void ParticleSystem::Stop(ParticleStopBehavior behavior) {
    rt_->emitting = false;
    rt_->burstDue = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) rt_->particles.clear();
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    if (!rt_->seeded) {
        // One draw from the world's seeded source, so effects never shift the game's own draws further.
        rt_->random.Seed(world().random().NextU32());
        rt_->seeded = true;
    }
    const Transform& t = transform();
    const Vec3 origin = t.Position();
    const Quat rot = t.Rotation();
    // Clamped before the cast, since a negative limit would turn into a huge size_t.
    const size_t cap = static_cast<size_t>(std::max(maxParticles, 0));
    const float cone = std::clamp(Finite(coneAngle, 0), 0.0f, 180.0f) * kDeg2Rad;
    const float cosCone = std::cos(cone);
    // Particles over the cap are dropped, not postponed: the caller has already taken them off
    // toEmit.
    for (int n = 0; n < count && rt_->particles.size() < cap; ++n) {
        // Uniform over the spherical cap of the cone.
        float cosTheta = rt_->random.Range(cosCone, 1.0f);
        // Rounding could push the difference slightly below zero, and the root would then be NaN.
        float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
        float phi = rt_->random.Range(0.0f, 2 * kPi);
        Vec3 dir = rot * Vec3(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
        Particle p;
        p.position = origin;
        p.velocity = dir * Finite(startSpeed, 0);
        p.size = Finite(startSize, 0);
        p.color = startColor;
        p.lifetime = std::max(Finite(startLifetime, 0), 0.0f);
        rt_->particles.push_back(p);
    }
}

void ParticleSystem::AdvanceFrame(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    auto& ps = rt_->particles;
    // Age and move what is there; what has lived its lifetime goes.
    const float g = Finite(gravity, 0);
    for (Particle& p : ps) {
        p.age += dt;
        // Velocity changes before position: from rest with gravity 10 and dt 0.1, the first step
        // gives velocity -1 and moves the particle by -0.1.
        p.velocity.y -= g * dt;
        p.position += p.velocity * dt;
        float u = p.lifetime > 0 ? std::min(p.age / p.lifetime, 1.0f) : 1.0f;
        // Reads the component's current colours, so changing them also recolours particles already
        // in flight.
        p.color = Color::Lerp(startColor, endColor, u);
    }
    ps.erase(std::remove_if(ps.begin(), ps.end(), [](const Particle& p) { return p.age >= p.lifetime - 1e-6f; }),
             ps.end());

    if (!rt_->emitting) return;
    const double cycle = std::max(static_cast<double>(Finite(duration, 1)), kMinCycle);
    const double rate = std::max(static_cast<double>(Finite(rateOverTime, 0)), 0.0);
    if (rt_->burstDue) {
        rt_->burstDue = false;
        Emit(burstCount);
    }
    double remaining = dt;
    // Bounded: a huge frame time on a short loop runs at most this many cycles.
    for (int rounds = 0; rounds < 10000 && rt_->emitting; ++rounds) {
        // A step never crosses the cycle's end. At time 0.8 of a looping 1 s cycle, a dt of 0.5
        // splits into 0.2, the next cycle's burst, then 0.3.
        double step = std::min(remaining, cycle - rt_->time);
        rt_->toEmit += rate * step;
        // Only whole particles leave: at rate 10 and dt 0.016, toEmit reaches 1.12 on the seventh
        // frame, emits one and keeps 0.12. The limit keeps the cast within int.
        auto whole = static_cast<int>(std::min(rt_->toEmit, 1e6));
        rt_->toEmit -= whole;
        Emit(whole);
        rt_->time += step;
        remaining -= step;
        if (rt_->time + kTimeEpsilon < cycle) break;
        if (!loop) {
            rt_->emitting = false;
            rt_->time = cycle;
            break;
        }
        rt_->time = 0;
        Emit(burstCount);
        if (remaining <= 0) break;
    }
}

}  // namespace hf
