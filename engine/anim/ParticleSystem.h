#pragma once
// A particle effect, simulated at frame step 7 in game (scaled) time, so headless runs see the same
// is-playing as the window. Particles move in world space from where the object stood when they
// were emitted, out along its forward (+z) axis within a cone.
//
// Timeline of one Play: a cycle of `duration` seconds emits `burstCount` particles at its start and
// `rateOverTime` per second through it. A looping system starts the next cycle at once; a one-shot
// system stops emitting at the end of its cycle and stays playing until its last particle has died,
// so it plays for between `duration` and `duration + startLifetime` seconds of game time.
// Time scale 0 freezes it, playing, for as long as it lasts.
//
// - Play() starts a cycle; it does nothing while the system is emitting.
// - Stop() ends the emission; it stays playing while particles remain. Stop(StopEmittingAndClear)
//   also removes them, and it stops playing at once.
// - playOnAwake plays whenever the object is activated; deactivating it clears and stops it.
#include <cstdint>
#include <vector>

#include "engine/anim/Clip.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"

namespace hf {

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

struct Particle {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    float size = 1;
    Color color = Color::White();
    float age = 0;
    float lifetime = 1;
};

class ParticleSystem : public Component {
public:
    float duration = 1;        // seconds of one cycle
    bool loop = true;
    bool playOnAwake = true;
    int burstCount = 0;        // at the start of each cycle
    float rateOverTime = 10;   // particles per second through the cycle
    float startLifetime = 1;   // seconds
    float startSpeed = 5;      // units per second
    float startSize = 0.2f;
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};  // colour at the end of a particle's life (linear in between)
    float gravity = 0;           // downward acceleration, units per second squared
    float coneAngle = 25;        // degrees off the forward axis, 0 emits straight ahead
    int maxParticles = 1000;

    static void Describe(Fields<ParticleSystem>& f);

    void Play();
    void Stop() { Stop(ParticleStopBehavior::StopEmitting); }
    void Stop(ParticleStopBehavior behavior);
    void Clear() { rt_->particles.clear(); }
    bool IsPlaying() const { return rt_->emitting || !rt_->particles.empty(); }
    bool IsEmitting() const { return rt_->emitting; }
    // Seconds into the current cycle.
    float Time() const { return static_cast<float>(rt_->time); }
    size_t ParticleCount() const { return rt_->particles.size(); }
    const std::vector<Particle>& Particles() const { return rt_->particles; }

    void OnEnable() override;
    void OnDisable() override;
    void AdvanceFrame(float dt);

private:
    struct Runtime {
        std::vector<Particle> particles;
        double time = 0;
        double toEmit = 0;       // fractional particles carried over between frames
        bool emitting = false;
        bool burstDue = false;
        bool registered = false;
        bool seeded = false;
        Random random;
    };
    void Emit(int count);

    detail::Fresh<Runtime> rt_;
};

}  // namespace hf
