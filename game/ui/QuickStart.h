#pragma once
// Starts a run at launch when the setting "autoStart" is "true" (content/settings.json ships it on;
// without the setting, as in a scene loaded by a test, the game stays in the lobby). It stands in for
// the screen change that the start button's bindings make: on its first frame it shows and hides the
// listed objects, runs its own bindings (camera and stage animations), then presses the lobby's start
// button, or runs the start button's handler when the lobby has no button.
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

    static void Describe(Fields<QuickStart>& f);
};

}  // namespace hf
