#pragma once
// The offer of a bonus bullet at the start of some stages. While it shows, the in-game controller
// waits (onUI); closing it gives play back without the bonus, a watched video with it.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"

namespace hf {

class InGameManager;

class AdViewBounsWin : public Component {
public:
    Ref<Button> CloseBtn;
    Ref<Button> AdBtn;
    // Found in the scene when the window first starts, and kept.
    Ref<InGameManager> mManager;

    void Start() override;
    // The ad button: a rewarded video with Reward as its completion action, else the no-video window.
    void WatchVideo();
    // Closes the offer and gives play back.
    void Close();
    // The granted bonus: the bonus bullet's icon shows on top of the regular ones, play goes on.
    void Reward();

    static void Describe(Fields<AdViewBounsWin>& f);
};

}  // namespace hf
