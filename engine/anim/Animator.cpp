/*
 * Keeps one current state index and a time within it, and turns them into scene writes once per
 * frame step. The Play calls only record where to be, through Enter; AdvanceFrame then moves the
 * time and passes the state's clip to the track binder. The entered flag links the two: while it
 * is clear, the default state is still due and AdvanceFrame enters it, so a Play made before that
 * step wins.
 */
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Log.h"

namespace hf {

void Animator::Describe(Fields<Animator>& f) {
    f.Field("states", &Animator::states)
        .Field("defaultState", &Animator::defaultState)
        .Field("speed", &Animator::speed)
        .Method("Play", static_cast<void (Animator::*)(const std::string&)>(&Animator::Play))
        .Method("PlayFromStart", &Animator::PlayFromStart);
}

std::string Animator::Who() const { return "Animator " + gameObject().Path(); }

int Animator::DefaultIndex() const {
    if (defaultState.empty()) return states.empty() ? -1 : 0;
    return FindClip(states, defaultState);
}

const AnimClip* Animator::FindState(const std::string& state) const {
    int i = FindClip(states, state);
    return i < 0 ? nullptr : &states[static_cast<size_t>(i)];
}

// With atStart set, the next AdvanceFrame writes exactly this time: entering at 0.5 shows 0.5, not
// 0.5 plus the frame time. An index of -1 also counts as entered, so a missing default is not
// looked up again each frame.
void Animator::Enter(int index, double time) {
    rt_->current = index;
    rt_->time = time;
    rt_->atStart = true;
    rt_->entered = true;
}

void Animator::EnterDefault() {
    int i = DefaultIndex();
    if (i < 0 && !defaultState.empty() && !rt_->defaultReported) {
        rt_->defaultReported = true;
        log::Write(Who() + ": default state \"" + defaultState + "\" is not one of its states");
    }
    Enter(i, 0);
}

void Animator::OnEnable() {
    // The flag is not cleared on disable; a second Add would advance this animator twice per
    // frame.
    if (!rt_->registered) {
        rt_->registered = true;
        world().GetSystem<AnimationSystem>().Add(this);
    }
}

void Animator::OnDisable() {
    // A deactivated object starts over in the default state; a disabled component only pauses.
    if (!gameObject().activeInHierarchy()) rt_->entered = false;
}

void Animator::Play(const std::string& state) { Play(state, -1, kKeepTime); }

int Animator::StateIndex(const std::string& state, int layer) const {
    if (layer != 0 && layer != -1) {
        log::Write(Who() + ": no layer " + std::to_string(layer) + " (only layer 0) for state \"" + state + "\"");
        return -1;
    }
    int i = FindClip(states, state);
    if (i < 0) log::Write(Who() + ": no state named \"" + state + "\"");
    return i;
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    const int i = StateIndex(state, layer);
    if (i < 0) return;
    if (!std::isfinite(normalizedTime)) {  // kKeepTime, or no place in the clip
        if (rt_->entered && rt_->current == i) return;
        Enter(i, 0);
        return;
    }
    // Halfway (0.5) into a 2 second clip enters at 1 second.
    Enter(i, static_cast<double>(normalizedTime) * states[static_cast<size_t>(i)].duration);
}

void Animator::PlayInFixedTime(const std::string& state, int layer, float seconds) {
    const int i = StateIndex(state, layer);
    if (i < 0) return;
    Enter(i, std::isfinite(seconds) ? seconds : 0);
}

std::string Animator::CurrentState(int layer) const {
    if (layer != 0) return {};
    int i = rt_->entered ? rt_->current : DefaultIndex();
    return i < 0 || static_cast<size_t>(i) >= states.size() ? std::string() : states[static_cast<size_t>(i)].name;
}

bool Animator::IsPlaying(const std::string& state) const {
    // Past this check the name belongs to one of the states, so FindState below cannot return
    // null.
    if (!IsInState(state)) return false;
    const AnimClip* c = FindState(state);
    return c->loop || !rt_->entered || rt_->time < c->duration;
}

float Animator::NormalizedTime() const {
    // The states list is public and may have shrunk since the state was entered, so the index is
    // checked again.
    if (!rt_->entered || rt_->current < 0 || static_cast<size_t>(rt_->current) >= states.size()) return 0;
    float d = states[static_cast<size_t>(rt_->current)].duration;
    return d > 0 ? static_cast<float>(rt_->time / d) : 1.0f;
}

void Animator::AdvanceFrame(float dt) {
    if (!rt_->entered) EnterDefault();
    int i = rt_->current;
    if (i < 0 || static_cast<size_t>(i) >= states.size()) return;
    // The time stops at 0 when speed is negative, even for a looping clip.
    if (rt_->atStart) rt_->atStart = false;
    else if (std::isfinite(dt) && std::isfinite(speed)) rt_->time = std::max(0.0, rt_->time + static_cast<double>(dt) * speed);
    const AnimClip& clip = states[static_cast<size_t>(i)];
    // A long-running loop keeps its time small; the round count is not needed past a few thousand.
    if (clip.loop && clip.duration > 0 && rt_->time > 4096.0 * clip.duration)
        rt_->time = std::fmod(rt_->time, static_cast<double>(clip.duration));
    // The stored time of a clip that does not loop runs on past its duration while ClipTime holds
    // the pose; IsPlaying and NormalizedTime rely on that.
    rt_->binder.Apply(gameObject(), states, i, clip.ClipTime(rt_->time), Who());
}

}  // namespace hf
