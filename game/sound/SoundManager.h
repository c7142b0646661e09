#pragma once
// Music and effects of the game under the player's two switches (effects, music). Other components
// reach it through soundManager(world); the first manager to wake keeps that place.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace hf {

class SoundManager : public Component {
public:
    using Clip = std::shared_ptr<const AudioClip>;

    Clip Gun4Sound;
    Clip BtnClickSound;
    Clip MainBGSound;
    Clip IngameBGSound;
    Clip IngameAimSound;
    Clip beepSound;
    Clip deathSound;

    Ref<AudioSource> Gun4Source;
    Ref<AudioSource> BtnClickSoundOn;
    Ref<AudioSource> MainBGSoundOn;
    Ref<AudioSource> IngameBGSource;
    Ref<AudioSource> IngameAimSource;
    Ref<AudioSource> beepSource;
    Ref<AudioSource> deathSource;

    // The sources paused by the last Stop; absent until the first Stop.
    std::optional<std::vector<Ref<AudioSource>>> playingList;

    bool sound_eff = true;
    bool sound_bgm = true;

    // The manager other components use (the first one created in the World).
    static SoundManager* soundManager(World& world);

    void Awake() override;
    void Start() override;

    void AimSound();
    void GunSound();
    void BeepSound();
    void DeathSound();
    void BtnClickOn();
    void LobbyBGSoundOn();
    void LobbyBGSoundOff();
    void IngameBGSoundOn();
    void IngameBGSoundOff();
    // Pauses the playing music, click and gunshot sources (a full-screen ad is showing).
    void Stop();
    // Resumes what the last Stop paused.
    void RePlay();

    // "True"/"False" in any letter case; `def` for anything else.
    static bool ParseSwitch(const std::string& stored, bool def);

    static void Describe(Fields<SoundManager>& f);

private:
    static void OneShot(const Ref<AudioSource>& source, const Clip& clip);
    static bool ReadSwitch(World& world, const std::string& key);
};

}  // namespace hf
