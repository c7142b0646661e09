/*
 * Plays the aim sound on being enabled, and stays silent without a manager.
 */
#include "game/sound/AmiSoundOn.h"

#include "game/sound/SoundManager.h"

namespace hf {

void AmiSoundOn::OnEnable() {
    if (SoundManager* sm = SoundManager::soundManager(world())) sm->AimSound();
}

}  // namespace hf
