/*
 * Plays the beep on being enabled, and stays silent without a manager.
 */
#include "game/sound/BeepSoundOn.h"

#include "game/sound/SoundManager.h"

namespace hf {

void BeepSoundOn::OnEnable() {
    if (SoundManager* sm = SoundManager::soundManager(world())) sm->BeepSound();
}

}  // namespace hf
