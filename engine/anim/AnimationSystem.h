#pragma once
// Frame step 7: advances every enabled animator, legacy animation and particle system of the world,
// each kind in the order they were first enabled.
#include <vector>

#include "engine/core/World.h"

namespace hf {

class Animator;
class Animation;
class ParticleSystem;

class AnimationSystem : public System {
public:
    void Add(Animator* a);
    void Add(Animation* a);
    void Add(ParticleSystem* p);
    void Advance(World& world) override;

private:
    std::vector<Ref<Animator>> animators_;
    std::vector<Ref<Animation>> animations_;
    std::vector<Ref<ParticleSystem>> particles_;
};

}  // namespace hf
