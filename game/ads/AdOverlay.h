#pragma once
// Draws what the ad networks put on the screen where the platform draws nothing of its own: the
// banner strip at the bottom, and over everything a full-screen interstitial, video or list of
// offers with the network's name, the countdown and then the close button. The back key reaches
// the ad through the screen switcher's back handling.
#include <vector>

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
    Ref<Text> text_Notice;                  // the line under the ad
    Ref<GameObject> g_Offers;               // a list of offers: its rows and the line for none
    std::vector<Ref<GameObject>> g_OfferRows;  // each with the texts Title, Task and Reward
    Ref<GameObject> g_OffersEmpty;

    void Start() override;
    void Update() override;

    static void Describe(Fields<AdOverlay>& f);
    // "banner": the strip on screen as the player sees it, {network, x, y, width, height} in screen
    // pixels (y up), or null while none is drawn; "offers": the rows of a list of offers on screen,
    // {title, task, reward} each, while one shows.
    static void DumpState(World& world, Json& out);
};

}  // namespace hf
