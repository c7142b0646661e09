#pragma once
// "Update ready — tap to restart": a chip in the lobby while the platform holds a newer build,
// downloaded whole, that waits to be started (Updates). It shows only while the lobby itself is in
// front, so nothing appears over a run, its pause, its result or any window; a run in progress when
// the build arrives sees it when it comes back to the lobby. A tap saves the profile and restarts
// into the new build.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace hf {

class UpdateChip : public Component {
public:
    Ref<GameObject> g_Chip;

    void Update() override;
    // The chip's tap.
    void Restart();

    static void Describe(Fields<UpdateChip>& f);
    // Adds "updateReady" (a newer build waits) to the state dump; the chip itself is among the
    // dump's buttons (Btn_Update) while it shows.
    static void DumpState(World& world, Json& out);
};

}  // namespace hf
