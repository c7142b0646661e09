#pragma once
// "PROGRESS IS NOT BEING SAVED" over whichever screen is up (lobby, run, armory, shop, windows) for
// as long as the store does not save: another game owns the data folder, the store cannot be
// written, or the last save failed (then it goes when a save succeeds again). It sits on a canvas of
// its own, last in the scene, so a save that fails in a frame's input or update shows in that frame.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace hf {

class SaveNotice : public Component {
public:
    Ref<GameObject> g_Strip;

    void Update() override;
    bool Showing() const;

    static void Describe(Fields<SaveNotice>& f);
};

}  // namespace hf
