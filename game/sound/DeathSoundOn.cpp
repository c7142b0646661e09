/*
 * Plays the death sound on being enabled, and stays silent without a manager.
 */
#include "game/sound/DeathSoundOn.h"

#include "game/sound/SoundManager.h"

namespace hf {

void DeathSoundOn::OnEnable() {
    if (SoundManager* sm = SoundManager::soundManager(world())) sm->DeathSound();
}

}  // namespace hf
