/*
 * Plays one clip at a time from the component's list and applies it to the game object. Play and
 * Stop only change the state in rt_; AdvanceFrame moves the time and applies the clip. An
 * automatic start is not made on enabling: it stays pending, and already counts as playing, until
 * the first AdvanceFrame or a successful Play or Stop sets the requested flag.
 */
#include "engine/anim/Animation.h"

#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Log.h"

namespace hf {

void Animation::Describe(Fields<Animation>& f) {
    f.Field("clips", &Animation::clips)
        .Field("clip", &Animation::clip)
        .Field("playAutomatically", &Animation::playAutomatically)
        .Method("Play", static_cast<bool (Animation::*)(const std::string&)>(&Animation::Play))
        .Method("Stop", &Animation::Stop);
}

int Animation::DefaultIndex() const {
    if (clip.empty()) return clips.empty() ? -1 : 0;
    return FindClip(clips, clip);
}

bool Animation::AutoPending() const {
    return !rt_->requested && playAutomatically && isActiveAndEnabled() && DefaultIndex() >= 0;
}

void Animation::OnEnable() {
    // OnDisable leaves this flag set, so enabling again does not add the component twice.
    if (!rt_->registered) {
        rt_->registered = true;
        world().GetSystem<AnimationSystem>().Add(this);
    }
}

void Animation::OnDisable() {
    // Only an inactive object resets playback, and clearing requested lets the automatic start
    // happen again. Disabling just the component keeps clip and time.
    if (!gameObject().activeInHierarchy()) {
        rt_->playing = false;
        rt_->time = 0;
        rt_->requested = false;
    }
}

bool Animation::Play() {
    int i = DefaultIndex();
    if (i < 0) {
        log::Write(Who() + ": no default clip" + (clip.empty() ? std::string() : " \"" + clip + "\""));
        return false;
    }
    return Play(clips[static_cast<size_t>(i)].name);
}

bool Animation::Play(const std::string& name) {
    int i = FindClip(clips, name);
    if (i < 0) {
        log::Write(Who() + ": no clip named \"" + name + "\"");
        return false;
    }
    rt_->requested = true;
    // Asking for the clip already playing does not restart it.
    if (rt_->playing && rt_->current == i) return true;
    rt_->current = i;
    rt_->time = 0;
    rt_->playing = true;
    rt_->atStart = true;
    return true;
}

void Animation::Stop() {
    rt_->requested = true;
    rt_->playing = false;
    rt_->time = 0;
}

bool Animation::IsPlaying() const { return rt_->playing || AutoPending(); }

bool Animation::IsPlaying(const std::string& name) const {
    if (rt_->playing) return rt_->current >= 0 && static_cast<size_t>(rt_->current) < clips.size() &&
                             clips[static_cast<size_t>(rt_->current)].name == name;
    return AutoPending() && clips[static_cast<size_t>(DefaultIndex())].name == name;
}

std::string Animation::CurrentClip() const {
    int i = rt_->current;
    return i < 0 || static_cast<size_t>(i) >= clips.size() ? std::string() : clips[static_cast<size_t>(i)].name;
}

void Animation::AdvanceFrame(float dt) {
    if (AutoPending()) Play();
    rt_->requested = true;
    if (!rt_->playing) return;
    int i = rt_->current;
    if (i < 0 || static_cast<size_t>(i) >= clips.size()) {
        rt_->playing = false;
        return;
    }
    // The first frame after a start shows time 0. Later, a negative or non-finite dt adds nothing.
    if (rt_->atStart) rt_->atStart = false;
    else if (std::isfinite(dt)) rt_->time += std::max(0.0f, dt);
    const AnimClip& c = clips[static_cast<size_t>(i)];
    // A looping 2 s clip at 2.5 s goes on from 0.5 s; the duration test keeps fmod from dividing
    // by zero.
    if (c.loop && c.duration > 0 && rt_->time >= c.duration) rt_->time = std::fmod(rt_->time, static_cast<double>(c.duration));
    bool ended = !c.loop && rt_->time >= c.duration;
    rt_->binder.Apply(gameObject(), clips, i, c.ClipTime(rt_->time), Who());
    if (ended) {
        rt_->playing = false;
        rt_->time = 0;
    }
}

}  // namespace hf
