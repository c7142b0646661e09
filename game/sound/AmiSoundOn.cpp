/*
 * Forwards each enable to the current SoundManager; without one nothing sounds.
 */
#include "game/sound/AmiSoundOn.h"

#include "game/sound/SoundManager.h"

namespace hf {

void AmiSoundOn::OnEnable() {
    if (SoundManager* sm = SoundManager::soundManager()) sm->AimSound();
}

}  // namespace hf
