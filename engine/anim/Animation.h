#pragma once
// The legacy clip player: named clips (see Clip.h), one playing at a time.
//
//   {"type": "Animation", "fields": {"clip": "Damage_Nor", "playAutomatically": true, "clips": [...]}}
//
// - Play(name) starts the clip from its beginning, unless that clip is already playing (then it goes
//   on, as it was); Play() plays the default `clip` (the first clip when that is "").
// - Stop() stops and rewinds; the animated values stay as they were last written.
// - A clip that does not loop is written at its end and then stops playing.
// - With playAutomatically, activating the object plays the default clip - unless a Play or Stop
//   came in while it was inactive, which then wins. Deactivating the object stops it.
// - Applied at frame step 7 in game (scaled) time; a disabled component neither advances nor writes.
#include <string>
#include <vector>

#include "engine/anim/Clip.h"

namespace hf {

class Animation : public Component {
public:
    std::vector<AnimClip> clips;
    std::string clip;
    bool playAutomatically = true;

    static void Describe(Fields<Animation>& f);

    // False (and a log line) when there is no such clip.
    bool Play();
    bool Play(const std::string& name);
    void Stop();
    bool IsPlaying() const;
    bool IsPlaying(const std::string& name) const;
    // The clip playing or last played ("" for none) and its time in seconds.
    std::string CurrentClip() const;
    float Time() const { return static_cast<float>(rt_->time); }

    void OnEnable() override;
    void OnDisable() override;
    void AdvanceFrame(float dt);

private:
    struct Runtime {
        int current = -1;
        double time = 0;
        bool playing = false;
        bool atStart = false;
        bool requested = false;  // a Play or Stop since the object was last activated
        bool registered = false;
        TrackBinder binder;
    };
    int DefaultIndex() const;
    bool AutoPending() const;
    std::string Who() const { return "Animation " + gameObject().Path(); }

    detail::Fresh<Runtime> rt_;
};

}  // namespace hf
