#include "game/ui/QuickStart.h"

#include "engine/core/World.h"
#include "game/ui/MainUI.h"

namespace hf {

bool QuickStart::Wanted(const World& world) { return world.Setting("autoStart", "false") == "true"; }

void QuickStart::Update() {
    // Once, on the first frame: every component of the scene has started, so the start button
    // carries its handler.
    SetEnabled(false);
    if (!Wanted(world())) return;
    MainUI* lobby = MainUI::I();
    for (const Ref<GameObject>& g : show)
        if (GameObject* o = g.Get()) o->SetActive(true);
    onStart.Invoke();
    if (lobby) {
        if (Button* go = lobby->Btn_Go.Get()) go->onClick.Invoke();
        else lobby->StartRun();
    }
    for (const Ref<GameObject>& g : hide)
        if (GameObject* o = g.Get()) o->SetActive(false);
}

void QuickStart::Describe(Fields<QuickStart>& f) {
    f.Field("show", &QuickStart::show).Field("hide", &QuickStart::hide).Field("onStart", &QuickStart::onStart);
}

}  // namespace hf
