#pragma once
// Stands in for the screen change that the start button's bindings will make with the screen
// switcher: `Go` shows and hides the listed objects, runs its own bindings (camera and stage
// animations) and, between the two, the start button's handler. The lobby's PLAY button is bound to
// `Go`. At launch, when the setting "autoStart" is "true" (content/settings.json ships it on; without
// it, as in a scene loaded by a test, the game stays in the lobby), the first frame runs `Go` too.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace hf {

class QuickStart : public Component {
public:
    std::vector<Ref<GameObject>> show;
    // Hidden after the start, so that the in-game gun is copied from a lobby gun that still shows.
    std::vector<Ref<GameObject>> hide;
    Event<> onStart;

    static bool Wanted(const World& world);

    void Update() override;
    void Go();

    static void Describe(Fields<QuickStart>& f);
};

}  // namespace hf
