#include "game/ui/SaveNotice.h"

#include "engine/core/World.h"

namespace hf {

// The store's mode can change at any save, so it is looked at every frame; SetActive is not asked
// for what already holds.
void SaveNotice::Update() {
    GameObject* strip = g_Strip.Get();
    if (!strip || strip->destroyRequested()) return;
    const bool show = world().prefs().Mode() != StoreMode::Saves;
    if (strip->activeSelf() != show) strip->SetActive(show);
}

bool SaveNotice::Showing() const {
    const GameObject* strip = g_Strip.Get();
    return strip && strip->activeInHierarchy();
}

void SaveNotice::Describe(Fields<SaveNotice>& f) { f.Field("g_Strip", &SaveNotice::g_Strip); }

}  // namespace hf
