/*
 * Plays sounds through the World's mixer while holding only voice ids, main_ for the clip and
 * shots_ for the one-shots. The first play fetches the mixer and has the AudioSystem track the
 * source. Sync then carries changed settings to the voices and drops ended ones; once it returns
 * false, the next play must track the source again.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

// The voice ids, mixer pointer and flags are left at their defaults: with copied ids, destroying
// the copy would stop the original's voices.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o), clip(o.clip), loop(o.loop), volume(o.volume), mute(o.mute), playOnAwake(o.playOnAwake) {}

AudioSource::~AudioSource() {
    if (!mixer_) return;
    mixer_->Stop(main_);
    for (const Shot& s : shots_) mixer_->Stop(s.id);
}

void AudioSource::Describe(Fields<AudioSource>& f) {
    f.Field("clip", &AudioSource::clip)
        .Field("loop", &AudioSource::loop)
        .Field("volume", &AudioSource::volume)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Method("Play", &AudioSource::Play)
        .Method("Pause", &AudioSource::Pause)
        .Method("UnPause", &AudioSource::UnPause)
        .Method("Stop", &AudioSource::Stop);
}

void AudioSource::Validate(const AudioSource& s, LoadContext& ctx) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(s.volume >= 0.f && s.volume <= 1.f)) {
        JsonPathScope scope(ctx, "volume");
        ctx.Fail("volume must be between 0 and 1");
    }
}

Mixer* AudioSource::AttachMixer() {
    if (!mixer_) mixer_ = &world().GetSystem<AudioSystem>().mixer();
    // Sync clears this flag when the last voice ends; until then further plays do not track the
    // source twice.
    if (!tracked_) {
        world().GetSystem<AudioSystem>().Track(*this);
        tracked_ = true;
    }
    return mixer_;
}

// Validate covers loaded content only, so a volume set from code is clamped here.
float AudioSource::Gain() const { return mute ? 0.f : std::clamp(volume, 0.f, 1.f); }

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        log::Write("AudioSource: cannot play a disabled source (" + gameObject().Path() + ")");
        return;
    }
    if (paused_) {
        // A pause may have held one-shots alone. Then there is no main voice to resume, and Play
        // goes on to start the clip.
        const bool hadMain = mixer_ && mixer_->IsActive(main_);
        UnPause();
        if (hadMain) return;
    }
    if (!clip) return;
    Mixer* m = AttachMixer();
    // The old voice must end before its id is overwritten, or it would play on with nothing here
    // able to stop it.
    m->Stop(main_);
    main_ = m->Play(clip, Gain(), loop);
}

void AudioSource::PlayOneShot(const std::shared_ptr<const AudioClip>& shot, float volumeScale) {
    if (!shot) return;
    if (!isActiveAndEnabled()) {
        log::Write("AudioSource: cannot play a disabled source (" + gameObject().Path() + ")");
        return;
    }
    Mixer* m = AttachMixer();
    const float scale = std::max(0.f, volumeScale);
    // An id of 0 means no voice was started. The scale is kept because Sync recomputes the gain:
    // volume 0.5 with scale 0.5 gives 0.25.
    if (VoiceId id = m->Play(shot, Gain() * scale, false)) shots_.push_back({id, scale});
}

void AudioSource::Pause() {
    if (!mixer_) return;
    bool any = false;
    if (mixer_->IsActive(main_)) {
        mixer_->SetPaused(main_, true);
        any = true;
    }
    for (const Shot& s : shots_)
        if (mixer_->IsActive(s.id)) {
            mixer_->SetPaused(s.id, true);
            any = true;
        }
    // Pausing a source with no active voice leaves it unpaused, so the next Play starts normally.
    if (any) paused_ = true;
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    if (!mixer_) return;
    mixer_->SetPaused(main_, false);
    for (const Shot& s : shots_) mixer_->SetPaused(s.id, false);
}

void AudioSource::Stop() {
    if (mixer_) {
        mixer_->Stop(main_);
        for (const Shot& s : shots_) mixer_->Stop(s.id);
    }
    main_ = 0;
    shots_.clear();
    paused_ = false;
}

bool AudioSource::isPlaying() const { return mixer_ && mixer_->IsActive(main_) && !mixer_->IsPaused(main_); }

float AudioSource::time() const { return mixer_ ? static_cast<float>(mixer_->Position(main_)) : 0.f; }

size_t AudioSource::voiceCount() const {
    if (!mixer_) return 0;
    size_t n = mixer_->IsActive(main_) ? 1 : 0;
    for (const Shot& s : shots_) n += mixer_->IsActive(s.id) ? 1 : 0;
    return n;
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

bool AudioSource::Sync() {
    // Assigns and returns false: without a mixer there is no voice to follow.
    if (!mixer_) return tracked_ = false;
    const float gain = Gain();
    if (mixer_->IsActive(main_)) {
        mixer_->SetGain(main_, gain);
        mixer_->SetLoop(main_, loop);
    } else {
        main_ = 0;
    }
    // Ended one-shots go first, so the gains below reach active voices only.
    shots_.erase(std::remove_if(shots_.begin(), shots_.end(), [&](const Shot& s) { return !mixer_->IsActive(s.id); }),
                 shots_.end());
    for (const Shot& s : shots_) mixer_->SetGain(s.id, gain * s.scale);
    // When the last voice is gone there is nothing left to resume, so the pause lapses with it.
    if (main_ == 0 && shots_.empty()) paused_ = false;
    tracked_ = main_ != 0 || !shots_.empty();
    return tracked_;
}

}  // namespace hf
