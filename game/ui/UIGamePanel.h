#pragma once
// The screen switcher: the one place that knows which windows and stage props show. One operation
// per transition turns a fixed set of objects on or off, starts a camera or stage animation and,
// where the transition calls for it, changes the music or the banner or counts towards an
// interstitial. Most operations are the targets of the designer's button bindings; those marked
// (isShow) take the binding's bool and ignore it.
//
// It also keeps two persisted values: "tutoChk" (the lobby's tutorial button is offered while it
// is above 0) and "viewLumat" (0 no alarm, 1 alarm pending: badges show, 2 seen).
// The back key (Escape) closes the window in front, as a phone's back button does; going to the
// background pauses a run.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace hf {

class UIGamePanel : public Component {
public:
    Ref<GameObject> MainUiObj;
    Ref<GameObject> ShopObj;
    Ref<GameObject> ArmoryObj;
    Ref<GameObject> UpgradeObj;
    Ref<GameObject> OptionObj;
    Ref<GameObject> IngameUiObj;
    Ref<GameObject> PauseUiObj;
    Ref<GameObject> MainGunObj;
    Ref<GameObject> IngameGunObj;
    Ref<GameObject> BannerObj;
    Ref<GameObject> RewardObj;
    Ref<GameObject> TargetObj;
    Ref<GameObject> PlaneObj;
    Ref<GameObject> ResultObj;
    int tutoCount = 1;
    Ref<GameObject> tutorialBtn;
    Ref<GameObject> tutorialWin;
    Ref<GameObject> g_AD_Alarm01;
    Ref<GameObject> g_AD_Alarm02;
    bool b_viewLumat = false;
    Ref<GameObject> CameraMoveObj;
    Ref<GameObject> g_PerPopUp;
    Ref<GameObject> g_SharePopUp;
    // "Leave the game?": the back key in the lobby asks before the game ends.
    Ref<GameObject> LeaveObj;
    Vec3 camPos{0, 0, 0};
    // Armory openings since the last armory interstitial; not stored.
    int adConut = 0;

    // The World's cached switcher, else the first live one in it (null when there is none).
    static UIGamePanel* instance(World& world);

    // Loads tutoCount from "tutoChk".
    void Awake() override;
    // Badges from "viewLumat", then the tutorial button.
    void Start() override;
    // The back key.
    void Update() override;
    // Going to the background pauses a run, as the pause button does.
    void OnApplicationPause(bool paused) override;

    void MainUiOn(bool isShow);
    // The leave question: shown, closed (stay), and its answer to leave (the game ends).
    void LeaveOn(bool isShow);
    void LeaveOff(bool isShow);
    void LeaveGame();
    void IngameOn(bool isShow);
    void PlaneIngameOn();
    void PlaneIngameOff();
    void ArmoryOn(bool isShow);
    void ArmoryOff(bool isShow);
    void UpgradeOn();
    void UpgradeOff();
    void RewardOn();
    void RewardOff();
    void OptionUiOn(bool isShow);
    void OptionUiOff(bool isShow);
    void BannerOn();
    void BannerOff();
    void ShopOn();
    void ShopOff();
    // Only with exactly one touch on the screen (the mouse counts as one while it is used).
    void PauseUiOn(bool isShow);
    void PauseUiOff(bool isShow);
    void TargetOn();
    void ResultOn();
    void ResultOff();
    void TutorialChk();
    // One tutorial offer used: stored, the tutorial window closes, the lobby comes back.
    void TutorialExit();
    void ViewAlram();

    // The name of the window in front ("permission" and "share" (the share popups), "lobby", "ingame", "pause", "result", "options", "guide",
    // "reward", "noad", "leaderboard", "tutorial", "bonus", "upgrade", "armory", "shop"); empty when none shows.
    std::string FrontWindow() const;

    static void Describe(Fields<UIGamePanel>& f);
    // Adds "window" to the state dump.
    static void DumpState(World& world, Json& out);

private:
    // The platform was asked to keep the screen on (a run is in front).
    bool screenKeptOn_ = false;
    // The pause window over play, whatever the touches (the back key has none).
    void OpenPause();
    // The pause button's pause of the run shown by `ingame`, where the button takes presses
    // (`midTouch`: also while a touch hides it).
    void PauseRun(GameObject& ingame, bool midTouch);
    GameObject* FrontWindowObject(std::string* name) const;
};

}  // namespace hf
