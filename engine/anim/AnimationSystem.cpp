#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"

namespace hf {

namespace {
// Iterates over the entries present at the start (a track may enable more), then drops dead ones.
template <class T>
void AdvanceAll(std::vector<Ref<T>>& list, float dt) {
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        T* c = list[i].Get();
        if (c && c->isActiveAndEnabled()) c->AdvanceFrame(dt);
    }
    std::erase_if(list, [](const Ref<T>& r) { return !r; });
}
}  // namespace

void AnimationSystem::Add(Animator* a) { animators_.emplace_back(a); }
void AnimationSystem::Add(Animation* a) { animations_.emplace_back(a); }
void AnimationSystem::Add(ParticleSystem* p) { particles_.emplace_back(p); }

void AnimationSystem::Advance(World& world) {
    const float dt = world.time().deltaTime;
    AdvanceAll(animators_, dt);
    AdvanceAll(animations_, dt);
    AdvanceAll(particles_, dt);
}

}  // namespace hf
