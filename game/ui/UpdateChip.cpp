/*
 * Matches the chip's visibility, frame by frame, to two conditions: the platform has an update
 * ready and the front window is the lobby. The press reaches Restart through the name registered
 * in Describe.
 */
#include "game/ui/UpdateChip.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Services.h"
#include "engine/platform/Updates.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

// The window in front is asked only once a build waits, so a game without one pays nothing.
void UpdateChip::Update() {
    GameObject* chip = g_Chip.Get();
    if (!chip || chip->destroyRequested()) return;
    bool show = false;
    if (Platform(world()).Get<Updates>().Ready())
        if (const UIGamePanel* panel = UIGamePanel::instance(world())) show = panel->FrontWindow() == "lobby";
    // SetActive runs on a change alone, so a frame with the same answer leaves the object
    // untouched.
    if (chip->activeSelf() != show) chip->SetActive(show);
}

void UpdateChip::Restart() {
    Updates& updates = Platform(world()).Get<Updates>();
    // With no build waiting, a press neither saves nor restarts.
    if (!updates.Ready()) return;
    log::Write("update: the player restarts into the new build");
    // Saving comes before the restart, which may end the process before later code could run.
    world().prefs().Save();
    updates.Restart();
}

void UpdateChip::DumpState(World& world, Json& out) { out["updateReady"] = Platform(world).Get<Updates>().Ready(); }

void UpdateChip::Describe(Fields<UpdateChip>& f) {
    f.Field("g_Chip", &UpdateChip::g_Chip).Method("Restart", &UpdateChip::Restart);
}

}  // namespace hf
