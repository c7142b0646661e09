#include "engine/audio/Types.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipLibrary.h"
#include "engine/core/Assets.h"
#include "engine/core/Registry.h"

namespace hf {

void RegisterAudioTypes() {
    Registry::Get().Register<AudioSource>("AudioSource");
    // Content asks for clips by name ("clip": "Gun4Sound"); the content library caches them.
    RegisterAssetLoader(typeid(AudioClip), "audio", [](const std::string& contentDir, const std::string& name) {
        return std::static_pointer_cast<const void>(ClipLibrary::Load(contentDir, name));
    });
}

}  // namespace hf
