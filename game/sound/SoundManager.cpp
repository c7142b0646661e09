/*
 * Plays the game's effects and its two music tracks, each through an audio source of its own.
 * Awake claims the World's shared slot and reads the two switches from the stored preferences;
 * Start then builds the sources from the clips and begins the lobby music. Effects are one-shots
 * guarded by sound_eff, while the music methods swap one looping track for the other under
 * sound_bgm. Stop and RePlay work as a pair through playingList.
 */
#include "game/sound/SoundManager.h"

#include <algorithm>
#include <cctype>
#include <typeindex>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

// Never creates a manager: the result is null until one has woken, so callers must check it. The
// cast relies on Awake, which puts a SoundManager in the slot of this type.
SoundManager* SoundManager::soundManager(World& w) {
    Ref<Component>& slot = w.SingletonSlot(typeid(SoundManager));
    if (Component* c = slot.Get()) return static_cast<SoundManager*>(c);
    return nullptr;
}

// Blanks at both ends are cut and letters lowered before comparing: " TRUE" with a line break
// gives true, while "1" or an empty text gives def.
bool SoundManager::ParseSwitch(const std::string& stored, bool def) {
    const size_t b = stored.find_first_not_of(" \t\r\n");
    const size_t e = stored.find_last_not_of(" \t\r\n");
    // A text of blanks alone has no first character to find; substr from npos would throw, so it
    // becomes the empty string.
    std::string s = b == std::string::npos ? std::string() : stored.substr(b, e - b + 1);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes above
    // 127 can be in a plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (s == "true") return true;
    if (s == "false") return false;
    return def;
}

bool SoundManager::ReadSwitch(World& world, const std::string& key) {
    const std::string stored = world.prefs().GetString(key, "true");
    // Told apart by parsing with both defaults: only a readable text gives the same answer.
    const bool on = ParseSwitch(stored, true);
    if (on != ParseSwitch(stored, false))
        log::Write("SoundManager: \"" + key + "\" holds \"" + stored + "\", not True or False; using True");
    return on;
}

void SoundManager::Awake() {
    Ref<Component>& slot = world().SingletonSlot(typeid(SoundManager));
    // A later manager leaves a living holder in place; once the holder is gone, the next one to
    // wake takes the slot.
    if (!slot.Get()) slot.Reset(this);
    sound_eff = ReadSwitch(world(), "sound_eff");
    sound_bgm = ReadSwitch(world(), "sound_bgm");
}

void SoundManager::Start() {
    // Each source lives on the manager's own object and is kept as a Ref, so later uses can tell
    // when it has gone.
    auto make = [this](const Clip& clip) {
        AudioSource& s = gameObject().AddComponent<AudioSource>();
        s.clip = clip;
        return Ref<AudioSource>(&s);
    };
    Gun4Source = make(Gun4Sound);
    BtnClickSoundOn = make(BtnClickSound);
    MainBGSoundOn = make(MainBGSound);
    IngameBGSource = make(IngameBGSound);
    IngameAimSource = make(IngameAimSound);
    beepSource = make(beepSound);
    deathSource = make(deathSound);
    // Must follow the calls above, since it plays through MainBGSoundOn.
    LobbyBGSoundOn();
}

void SoundManager::OneShot(const Ref<AudioSource>& source, const Clip& clip) {
    // Before Start has run the source is empty, and the sound is simply left out.
    if (AudioSource* s = source.Get()) s->PlayOneShot(clip);
}

void SoundManager::AimSound() {
    if (sound_eff) OneShot(IngameAimSource, IngameAimSound);
}
void SoundManager::GunSound() {
    if (sound_eff) OneShot(Gun4Source, Gun4Sound);
}
void SoundManager::BeepSound() {
    if (sound_eff) OneShot(beepSource, beepSound);
}
void SoundManager::DeathSound() {
    if (sound_eff) OneShot(deathSource, deathSound);
}
void SoundManager::BtnClickOn() {
    if (sound_eff) OneShot(BtnClickSoundOn, BtnClickSound);
}

void SoundManager::LobbyBGSoundOn() {
    if (!sound_bgm) return;
    // The other track is stopped first, so that the two don't play over each other. With music
    // switched off, neither source is touched.
    if (AudioSource* s = IngameBGSource.Get()) s->Stop();
    if (AudioSource* s = MainBGSoundOn.Get()) {
        s->loop = true;
        s->Play();
    }
}

void SoundManager::LobbyBGSoundOff() {
    // Not guarded by sound_bgm, so the track can still be silenced after the switch has been
    // turned off.
    if (AudioSource* s = MainBGSoundOn.Get()) s->Stop();
}

void SoundManager::IngameBGSoundOn() {
    if (!sound_bgm) return;
    if (AudioSource* s = MainBGSoundOn.Get()) s->Stop();
    if (AudioSource* s = IngameBGSource.Get()) {
        s->loop = true;
        s->Play();
    }
}

void SoundManager::IngameBGSoundOff() {
    if (AudioSource* s = IngameBGSource.Get()) s->Stop();
}

void SoundManager::Stop() {
    log::Write("Stop()");
    // A fresh list each time, so RePlay resumes only what this call paused.
    playingList.emplace();
    // The aim, beep and death sources are not in this list and play on.
    for (const Ref<AudioSource>* r : {&Gun4Source, &BtnClickSoundOn, &MainBGSoundOn, &IngameBGSource}) {
        AudioSource* s = r->Get();
        // Sounding, not just playing: the gun and click sources sound through one-shots only.
        if (s && s->isSounding()) {
            s->Pause();
            playingList->push_back(*r);
        }
    }
}

void SoundManager::RePlay() {
    // Nothing has been stopped yet, so there is nothing to resume.
    if (!playingList) return;
    std::string desc = "RePlay()[";
    for (size_t i = 0; i < playingList->size(); ++i) {
        AudioSource* s = (*playingList)[i].Get();
        if (i) desc += ", ";
        desc += s && s->clip ? s->clip->name : std::string("none");
    }
    log::Write(desc + "]");
    // Resumed where they were paused. Play would resume too, but on a source that was paused with
    // only one-shots sounding it would also start the main clip (a gunshot that was never fired).
    for (const Ref<AudioSource>& r : *playingList)
        if (AudioSource* s = r.Get()) {
            // A source that has left the paused state since Stop is started with Play instead.
            if (s->isPaused()) s->UnPause();
            else s->Play();
        }
}

void SoundManager::Describe(Fields<SoundManager>& f) {
    f.Field("Gun4Sound", &SoundManager::Gun4Sound)
        .Field("BtnClickSound", &SoundManager::BtnClickSound)
        .Field("MainBGSound", &SoundManager::MainBGSound)
        .Field("IngameBGSound", &SoundManager::IngameBGSound)
        .Field("IngameAimSound", &SoundManager::IngameAimSound)
        .Field("beepSound", &SoundManager::beepSound)
        .Field("deathSound", &SoundManager::deathSound)
        .Method("AimSound", &SoundManager::AimSound)
        .Method("GunSound", &SoundManager::GunSound)
        .Method("BeepSound", &SoundManager::BeepSound)
        .Method("DeathSound", &SoundManager::DeathSound)
        .Method("BtnClickOn", &SoundManager::BtnClickOn)
        .Method("LobbyBGSoundOn", &SoundManager::LobbyBGSoundOn)
        .Method("LobbyBGSoundOff", &SoundManager::LobbyBGSoundOff)
        .Method("IngameBGSoundOn", &SoundManager::IngameBGSoundOn)
        .Method("IngameBGSoundOff", &SoundManager::IngameBGSoundOff)
        .Method("Stop", &SoundManager::Stop)
        .Method("RePlay", &SoundManager::RePlay);
}

}  // namespace hf
