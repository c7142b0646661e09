#include "game/ui/QuickStart.h"

#include <string>

#include "engine/core/LogOnce.h"
#include "engine/core/Settings.h"
#include "engine/core/World.h"
#include "game/ui/MainUI.h"

namespace hf {

bool QuickStart::Wanted(const World& world) { return SettingBool(world, "autoStart"); }

void QuickStart::Update() {
    // Once, on the first frame: every component of the scene has started, so the start button
    // carries its handler.
    SetEnabled(false);
    if (Wanted(world())) Go();
}

void QuickStart::Go() {
    MainUI* lobby = MainUI::I();
    for (size_t i = 0; i < show.size(); ++i)
        if (GameObject* o = Need(*this, show[i], "show[" + std::to_string(i) + "]")) o->SetActive(true);
    onStart.Invoke();
    if (lobby) {
        // The start button's own bindings would call back here; its handler is what starts the run.
        if (Button* go = lobby->Btn_Go.Get(); go && go->onClick.bindings.empty()) go->onClick.Invoke();
        else lobby->StartRun();
    }
    // Hidden only now, so that the in-game gun is copied from a lobby gun that still shows.
    for (size_t i = 0; i < hide.size(); ++i)
        if (GameObject* o = Need(*this, hide[i], "hide[" + std::to_string(i) + "]")) o->SetActive(false);
}

void QuickStart::Describe(Fields<QuickStart>& f) {
    f.Field("show", &QuickStart::show).Field("hide", &QuickStart::hide).Field("onStart", &QuickStart::onStart);
    f.Method("Go", &QuickStart::Go);
}

}  // namespace hf
