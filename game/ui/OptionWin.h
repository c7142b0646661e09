#pragma once
// The options window of the lobby: one sound switch (effects and music together), the aim
// sensitivity gauge with its down and up buttons, the "tap to zoom, tap to fire" switch, the vibration
// switch, and the advertisement button that opens the house
// network's point window and clears the alarm badges (offered while that window has offers). Where the leaderboard service shows the
// player on a shared board, a name row: a tap on the field starts typing (letters, digits, space;
// each word's first letter capitalised), Enter or another tap keeps it, the back key or closing the
// window drops it; a platform with its own text entry asks there instead. Where the platform offers
// to install the game (a browser that found the page installable), an INSTALL button that hands the
// player the platform's own question; it shows only while the offer stands.
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace hf {

class OptionWin : public Component {
public:
    Ref<Button> btn_Eff;
    // A separate music switch: hidden when the window starts and never used.
    Ref<Button> btn_BGM;
    // Runs the switched-on look of the sound switch's indicator (its object carries the image).
    Ref<Animator> ani_Eff;
    Ref<Animator> ani_BGM;
    Ref<Button> btn_ADSet;
    Ref<Button> Btn_SensitivityDown;
    Ref<Button> Btn_SensitivityUp;
    // "tap to zoom, tap to fire": the switch and its indicator, like the sound switch's.
    Ref<Button> btn_TapZoom;
    Ref<Animator> ani_TapZoom;
    // Vibration on shots and kills: the switch and its indicator.
    Ref<Button> btn_Vibration;
    Ref<Animator> ani_Vibration;
    // At least five segments; segment i shows while controlSpeed is above i.
    std::vector<Ref<GameObject>> SensitivityGauge;
    // The display name: its row (hidden where the service has no name), the field and its text.
    Ref<GameObject> g_NameRow;
    Ref<Button> btn_Name;
    Ref<Text> text_Name;
    // Shown while the platform offers an installation (InstallOffer); a tap asks the platform.
    Ref<Button> btn_Install;

    void Start() override;
    // Every later showing: a change made in the pause window shows here.
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // The indicator's animator runs while effects are on; the image is left transparent, so only
    // the running animation makes it visible.
    void ViewEff();
    void ViewBGM();
    void ViewSensitivity();
    void ViewTapZoom();
    void ViewVibration();
    void ViewName();
    void ViewADSet();
    void ViewInstall();
    // The name being typed ("" when not typing).
    bool Typing() const { return typing_; }
    const std::string& Draft() const { return draft_; }

    static void Describe(Fields<OptionWin>& f);

    // Shared with the pause window: segment i shown while controlSpeed is above i.
    static void ShowGauge(World& world, const std::vector<Ref<GameObject>>& gauge);
    // controlSpeed one step down (-1) or up (+1) within 0..5; false at the ends (nothing written).
    static bool StepSensitivity(World& world, int step);

private:
    void ToggleSound();
    void ToggleTapZoom();
    void ToggleVibration();
    void AdSet();
    void TapName();
    void KeepName();
    static void ViewSwitch(Animator* indicator, bool on);
    bool started_ = false;
    bool typing_ = false;
    std::string draft_;
    bool fresh_ = false;  // the draft is still the old name, which the first key replaces
};

}  // namespace hf
