/*
 * Each frame syncs the tracked sources, dropping those gone or without voices, before the mixer
 * advances, so new settings apply before positions move.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"

namespace hf {

void AudioSystem::Track(AudioSource& source) { sources_.emplace_back(&source); }

void AudioSystem::Advance(World& world) {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [](const Ref<AudioSource>& r) { return !r || !r->Sync(); }),
                   sources_.end());
    mixer_.Advance(world.time().unscaledDeltaTime);
}

}  // namespace hf
