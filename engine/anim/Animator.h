#pragma once
// An animator: named states (each a clip, see Clip.h) of which one plays at a time, on layer 0.
//
//   {"type": "Animator", "fields": {"defaultState": "Idle", "states": [{"name": "Idle", ...}, ...]}}
//
// - Entering: when the animator is first enabled, and again each time its object is activated after
//   having been deactivated, it enters `defaultState` (the first state when that is "") at time 0 -
//   unless a Play request came in first, which then wins. Disabling only the component pauses it:
//   it neither advances nor writes, and resumes where it was.
// - Play(name) switches to the state at time 0, or does nothing if it already is the current state
//   (even a finished one). Play(name, layer, normalizedTime), PlayInFixedTime and PlayFromStart jump
//   to the given time even in the current state, which restarts it.
// - Applied at frame step 7 (after Update, so animated values win): a state entered or restarted
//   since the last step is written at its start time; otherwise time advances by the frame's game
//   (scaled) time times `speed`. A clip that does not loop holds its last keys.
// - An unknown state name or layer is a log line; the animator stays as it was.
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/Clip.h"

namespace hf {

class Animator : public Component {
public:
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    std::vector<AnimClip> states;
    std::string defaultState;
    float speed = 1;

    static void Describe(Fields<Animator>& f);

    void Play(const std::string& state);
    // normalizedTime 0 is the start, 1 the end; kKeepTime (as any time that is not finite) behaves
    // as Play(state). Layer 0 or -1.
    void Play(const std::string& state, int layer, float normalizedTime = kKeepTime);
    void PlayInFixedTime(const std::string& state, int layer, float seconds);
    void PlayFromStart(const std::string& state) { Play(state, 0, 0.0f); }

    // The current state's name ("" when there is none); before the first step after enabling, the
    // state that will be entered.
    std::string CurrentState(int layer = 0) const;
    bool IsInState(const std::string& state) const { return !state.empty() && CurrentState() == state; }
    // In that state and not yet at the end of a clip that does not loop.
    bool IsPlaying(const std::string& state) const;
    // Seconds since the current state started, over its duration (1 and beyond once a non-looping
    // clip has ended; counts the rounds of a looping one). 0 without a state.
    float NormalizedTime() const;
    const AnimClip* FindState(const std::string& state) const;

    void OnEnable() override;
    void OnDisable() override;
    // Frame step 7 (called by AnimationSystem).
    void AdvanceFrame(float dt);

private:
    // The state's index, or -1 with a log line for an unknown state or a layer other than 0.
    int StateIndex(const std::string& state, int layer) const;

    struct Runtime {
        int current = -1;
        double time = 0;
        bool entered = false;    // a state was entered since the object was last activated
        bool atStart = false;    // write the state at its start time without advancing
        bool registered = false;
        bool defaultReported = false;
        TrackBinder binder;
    };
    int DefaultIndex() const;
    void EnterDefault();
    void Enter(int index, double time);
    std::string Who() const;

    detail::Fresh<Runtime> rt_;
};

}  // namespace hf
