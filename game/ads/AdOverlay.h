#pragma once
// Draws what the ad networks put on the screen where the platform draws nothing of its own: the
// banner strip at the bottom, and over everything a full-screen interstitial, video or web page
// with the network's name, the countdown and then the close button. The back key reaches the ad
// through the screen switcher's back handling.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace hf {

class AdOverlay : public Component {
public:
    Ref<GameObject> g_Banner;
    Ref<Text> text_Banner;
    Ref<GameObject> g_FullScreen;
    Ref<Text> text_Network;
    Ref<Text> text_Countdown;
    Ref<Button> Btn_VideoClose;

    void Start() override;
    void Update() override;

    static void Describe(Fields<AdOverlay>& f);
    // "banner": the strip on screen as the player sees it, {network, x, y, width, height} in screen
    // pixels (y up), or null while none is drawn.
    static void DumpState(World& world, Json& out);
};

}  // namespace hf
