/*
 * Switches the game between lobby, run, armory, shop, options, pause and the other windows by
 * activating their objects and playing the camera's animations. Most of the methods are registered
 * by name so that bindings can call them, and each changes only the objects it names.
 * FrontWindowObject is the single answer to which window is in front; Update uses it for the back
 * key and for keeping the screen awake, and OnApplicationPause uses it to pause a run. The
 * tutorial count and the alarm flag live in the prefs, while the count towards the armory's ad is
 * kept only in the panel.
 */
#include "game/ui/UIGamePanel.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/KeepAwake.h"
#include "engine/platform/Services.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "game/ads/AdControll.h"
#include "game/ingame/InGameManager.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
// Armory openings per interstitial.
constexpr int kArmoryAdEvery = 6;
constexpr float kLobbyFov = 60;

// An empty reference or an object already marked for destruction is passed over, so a screen
// switch works with some of its windows missing.
void SetActive(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = r.Get(); g && !g->destroyRequested()) g->SetActive(on);
}
bool Shows(const Ref<GameObject>& r) {
    GameObject* g = r.Get();
    // Asks for activeInHierarchy, so a window under a hidden parent does not count as showing.
    return g && !g->destroyRequested() && g->activeInHierarchy();
}
void Play(const Ref<GameObject>& r, const char* state) {
    if (GameObject* g = r.Get())
        if (Animator* a = g->GetComponent<Animator>()) a->Play(state);
}
// The child `child` of the active scene object `parent`.
void SetChildActive(World& w, const char* parent, const char* child, bool on) {
    if (GameObject* p = w.Find(parent))
        if (Transform* c = p->transform().Find(child)) c->gameObject().SetActive(on);
}
// A button on `root` or under it, shown and interactable, of one of the close names.
Button* CloseButtonOf(GameObject* root) {
    if (!root) return nullptr;
    // A popup's own close button first: the back key closes the popup before its window.
    for (const char* name : {"Btn_UpgradeClose", "Btn_BuyPopupClose", "Btn_TutorialClose", "Btn_Close", "Btn_Resume", "CloseBtn"}) {
        // The names are the outer loop, so their order decides and not the place in the hierarchy:
        // with Btn_UpgradeClose and Btn_Close both usable, the upgrade popup's button is returned.
        for (Button* b : root->GetComponentsInChildren<Button>())
            if (b->gameObject().name() == name && b->IsInteractable()) return b;
    }
    // With no usable close button the back key does nothing in that window.
    return nullptr;
}
}  // namespace

UIGamePanel* UIGamePanel::instance(World& w) { return w.Singleton<UIGamePanel>(); }

// A profile without the key starts at 1, so a new player is offered the tutorial. It is read in
// Awake because Start already shows or hides the button by it.
void UIGamePanel::Awake() { tutoCount = world().prefs().GetInt("tutoChk", 1); }

void UIGamePanel::Start() {
    ViewAlram();
    TutorialChk();
}

// The argument is ignored, here and in the other methods that take isShow: a call with false shows
// the lobby too.
void UIGamePanel::MainUiOn(bool /*isShow*/) {
    SetActive(IngameUiObj, false);
    SetActive(IngameGunObj, false);
    SetActive(TargetObj, false);
    SetActive(MainUiObj, true);
    SetActive(MainGunObj, true);
    // No banner is loaded while the armory is showing.
    if (!Shows(ArmoryObj))
        if (AdControll* ads = AdControll::I(world())) ads->BannerLoad();
    if (GameObject* rig = CameraMoveObj.Get()) {
        // The camera may stand wherever the last screen's animation left it. The animator is
        // forced into its neutral state first, then position, angles and field of view are put
        // back by hand.
        Util::forciblyPlay(rig, "New State");
        rig->transform().SetPosition(Vec3(0, 0, 0));
        rig->transform().SetLocalEulerAngles(Vec3(0, 0, 0));
        if (Camera* cam = rig->GetComponent<Camera>()) cam->fieldOfView = kLobbyFov;
    }
    ViewAlram();
}

void UIGamePanel::IngameOn(bool /*isShow*/) {
    Play(CameraMoveObj, "Camera_IngameOn");
    SetActive(IngameUiObj, true);
    // The parent is looked up by name among active objects, so these two calls follow the line
    // that shows the in-game UI. They set the start of a run whatever an earlier one left: aim
    // view off, HUD on.
    SetChildActive(world(), "IngameWin", "Aim", false);
    SetChildActive(world(), "IngameWin", "IngameUI", true);
    SetActive(IngameGunObj, true);
    SetActive(TargetObj, true);
    SetActive(MainUiObj, false);
    SetActive(MainGunObj, false);
    SetActive(BannerObj, false);
    if (AdControll* ads = AdControll::I(world())) ads->BannerHide();
    ViewAlram();
}

void UIGamePanel::PlaneIngameOn() { Play(PlaneObj, "StageBase_IngameOpen"); }
void UIGamePanel::PlaneIngameOff() { Play(PlaneObj, "StageBase_NewOpen"); }

void UIGamePanel::ArmoryOn(bool /*isShow*/) {
    Play(CameraMoveObj, "Main_Gun_ArmoryOn");
    SetActive(ArmoryObj, true);
    SetActive(MainUiObj, false);
    // With the count at 5, this opening makes it 6, asks for the ad and starts again from 0.
    if (++adConut >= kArmoryAdEvery) {
        adConut = 0;
        if (AdControll* ads = AdControll::I(world())) ads->InterstitialShowPrime();
    }
}

void UIGamePanel::ArmoryOff(bool /*isShow*/) {
    Play(CameraMoveObj, "Main_Gun_ArmoryOff");
    // The upgrade window goes with the armory. The lobby UI that ArmoryOn hid is not shown here;
    // that takes MainUiOn.
    SetActive(ArmoryObj, false);
    SetActive(UpgradeObj, false);
}

void UIGamePanel::UpgradeOn() { SetActive(UpgradeObj, true); }
void UIGamePanel::UpgradeOff() { SetActive(UpgradeObj, false); }
void UIGamePanel::RewardOn() { SetActive(RewardObj, true); }
void UIGamePanel::RewardOff() { SetActive(RewardObj, false); }

void UIGamePanel::OptionUiOn(bool /*isShow*/) {
    Play(CameraMoveObj, "Camera_OptionOn");
    SetActive(OptionObj, true);
    SetActive(MainUiObj, false);
}

// Like ArmoryOff, this closes its window without bringing the lobby UI back.
void UIGamePanel::OptionUiOff(bool /*isShow*/) {
    Play(CameraMoveObj, "Camera_OptionOff");
    SetActive(OptionObj, false);
}

void UIGamePanel::BannerOn() { SetActive(BannerObj, true); }
void UIGamePanel::BannerOff() { SetActive(BannerObj, false); }

// Unlike the armory and the options, the shop also hides the lobby gun, and ShopOff restores both
// by itself.
void UIGamePanel::ShopOn() {
    SetActive(ShopObj, true);
    SetActive(MainUiObj, false);
    SetActive(MainGunObj, false);
}

void UIGamePanel::ShopOff() {
    SetActive(ShopObj, false);
    SetActive(MainUiObj, true);
    SetActive(MainGunObj, true);
}

void UIGamePanel::PauseUiOn(bool /*isShow*/) {
    // The button's way in needs exactly one finger on the screen, so a press made while another
    // finger is down is ignored. The back key and the app's pause have no such touch and go to
    // OpenPause directly.
    if (world().input().TouchCount() != 1) return;
    OpenPause();
}

void UIGamePanel::OpenPause() {
    SetActive(IngameUiObj, false);
    SetActive(PauseUiObj, true);
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOff();
}

// Closes the pause window and restarts the music; the in-game UI that OpenPause hid is not shown
// again here.
void UIGamePanel::PauseUiOff(bool /*isShow*/) {
    SetActive(PauseUiObj, false);
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOn();
}

void UIGamePanel::TargetOn() { SetActive(TargetObj, true); }
void UIGamePanel::ResultOn() { SetActive(ResultObj, true); }
void UIGamePanel::ResultOff() { SetActive(ResultObj, false); }

// A count of 0 or below hides the button.
void UIGamePanel::TutorialChk() { SetActive(tutorialBtn, tutoCount > 0); }

void UIGamePanel::TutorialExit() {
    // A first exit takes the count from 1 to 0. It is saved at once, so the button stays away at
    // the next launch, and TutorialChk has to run after this to hide it now.
    --tutoCount;
    world().prefs().SetInt("tutoChk", tutoCount);
    world().prefs().Save();
    SetActive(tutorialWin, false);
    MainUiOn(true);
    TutorialChk();
    PlaneIngameOff();
    if (SoundManager* sound = SoundManager::soundManager(world())) sound->LobbyBGSoundOn();
}

void UIGamePanel::ViewAlram() {
    // Read afresh on every call, so code that changes the flag has to call this for the badges to
    // follow.
    const bool pending = world().prefs().GetInt("viewLumat", 0) == 1;
    SetActive(g_AD_Alarm01, pending);
    SetActive(g_AD_Alarm02, pending);
}

GameObject* UIGamePanel::FrontWindowObject(std::string* name) const {
    const MainUI* lobby = world().FindObjectOfType<MainUI>(true);
    // The board and the ad overlay are found by their paths in the scene, since the panel holds no
    // reference to them.
    GameObject* board = world().Find("LeaderboardWin/Window");
    // A full-screen ad is drawn over everything.
    GameObject* ad = world().Find("AdOverlay/FullScreen");
    // The kind doubles as the window's name, which Update compares. With no ad up the name is
    // empty and the first entry below gets no object.
    const char* adKind = AdScreenKindName(Platform(world()).Get<AdScreen>().Showing().kind);
    const InGameManager* igm = world().FindObjectOfType<InGameManager>(true);
    GameObject* bonus = igm ? igm->AdViewBounsWin.Get() : nullptr;
    struct Window {
        const char* name;
        GameObject* object;
    };
    // Front first, in the order the windows' canvases are drawn.
    const Window windows[] = {
        {adKind, *adKind ? ad : nullptr},
        {"permission", g_PerPopUp.Get()},
        {"share", g_SharePopUp.Get()},
        {"leaderboard", board},
        {"noad", lobby ? lobby->g_NotADWin.Get() : nullptr},
        {"leave", LeaveObj.Get()},
        {"reward", RewardObj.Get()},
        {"guide", lobby ? lobby->g_GuideWin.Get() : nullptr},
        {"options", OptionObj.Get()},
        {"pause", PauseUiObj.Get()},
        {"result", ResultObj.Get()},
        {"tutorial", tutorialWin.Get()},
        {"bonus", bonus},
        {"ingame", IngameUiObj.Get()},
        {"upgrade", UpgradeObj.Get()},
        {"armory", ArmoryObj.Get()},
        {"shop", ShopObj.Get()},
        {"lobby", MainUiObj.Get()},
    };
    // The first showing entry wins, so the order of the table is the rule: with the upgrade window
    // open over the armory the answer is "upgrade", and a result window over the in-game UI gives
    // "result". A new window needs an entry at its drawing depth.
    for (const Window& w : windows)
        if (w.object && !w.object->destroyRequested() && w.object->activeInHierarchy()) {
            if (name) *name = w.name;
            return w.object;
        }
    // The name is left untouched when nothing shows, so FrontWindow then returns an empty string.
    return nullptr;
}

std::string UIGamePanel::FrontWindow() const {
    std::string name;
    FrontWindowObject(&name);
    return name;
}

void UIGamePanel::Update() {
    // The screen stays on during a run (a long still aim touches nothing) and may sleep in menus.
    const bool inRun = FrontWindow() == "ingame";
    // The platform is called only on a change. Opening the pause or result window makes another
    // name the front one, and the screen may sleep again.
    if (inRun != screenKeptOn_) {
        screenKeptOn_ = inRun;
        Platform(world()).Get<KeepAwake>().SetAwake(inRun);
    }
    if (!world().input().KeyDown(Key::Escape)) return;
    std::string name;
    GameObject* front = FrontWindowObject(&name);
    // Ads come first because they lie over everything; the window beneath must not react to the
    // same key press.
    if (name == "video" || name == "interstitial" || name == "offers") {
        // As a phone's back button does to an ad: closes it, early or not.
        Platform(world()).Get<AdScreen>().Back();
        return;
    }
    if (name == "ingame") {
        // The name is set only together with an object, so front is not null in this branch.
        PauseRun(*front, false);
        return;
    }
    if (name == "lobby") {
        // A phone's back in the lobby would leave the app: the player is asked first.
        LeaveOn(true);
        return;
    }
    // Pressed through its click event, so the window closes by the same listeners as a tap.
    if (Button* close = CloseButtonOf(front)) close->onClick.Invoke();
}

void UIGamePanel::LeaveOn(bool /*isShow*/) { SetActive(LeaveObj, true); }
void UIGamePanel::LeaveOff(bool /*isShow*/) { SetActive(LeaveObj, false); }
void UIGamePanel::LeaveGame() {
    SetActive(LeaveObj, false);
    log::Write("the player left the game");
    world().RequestQuit();
}

void UIGamePanel::PauseRun(GameObject& ingame, bool midTouch) {
    // The manager is expected on the in-game UI object itself; without it there is no pause.
    InGameManager* igm = ingame.GetComponent<InGameManager>();
    if (!igm) return;
    // The pause, as the pause button gives it. While the pause button ignores presses (the two
    // seconds before the result window) the back key does too. The app's pause also comes while
    // a touch hides the HUD, and the button with it.
    CustomButton* pause = igm->btn_Pause.Get();
    // In the middle of a touch the hidden button would fail IsInteractable, so only its own two
    // switches are asked. Both are still needed, as they are what tells that the button is
    // ignoring presses.
    if (!pause || !(midTouch ? pause->enabled() && pause->interactable : pause->IsInteractable())) return;
    // The manager gets the press first, as from a finger, and then the window opens without the
    // one-touch test of PauseUiOn.
    igm->OnPointerDown(pause);
    OpenPause();
}

void UIGamePanel::OnApplicationPause(bool paused) {
    // The app went to the background (a call, the home button, a hidden page): a run waits in the
    // pause window for the player to come back.
    if (!paused) return;
    std::string name;
    GameObject* front = FrontWindowObject(&name);
    // A run that is already paused or showing its result has another window in front, so nothing
    // opens twice.
    if (name == "ingame") PauseRun(*front, true);
}

void UIGamePanel::DumpState(World& world, Json& out) {
    // Without a panel in the scene the key is left out; with a panel but no window showing it is
    // an empty string.
    if (const UIGamePanel* panel = world.FindObjectOfType<UIGamePanel>(true)) out["window"] = panel->FrontWindow();
}

void UIGamePanel::Describe(Fields<UIGamePanel>& f) {
    f.Field("MainUiObj", &UIGamePanel::MainUiObj)
        .Field("ShopObj", &UIGamePanel::ShopObj)
        .Field("ArmoryObj", &UIGamePanel::ArmoryObj)
        .Field("UpgradeObj", &UIGamePanel::UpgradeObj)
        .Field("OptionObj", &UIGamePanel::OptionObj)
        .Field("IngameUiObj", &UIGamePanel::IngameUiObj)
        .Field("PauseUiObj", &UIGamePanel::PauseUiObj)
        .Field("MainGunObj", &UIGamePanel::MainGunObj)
        .Field("IngameGunObj", &UIGamePanel::IngameGunObj)
        .Field("BannerObj", &UIGamePanel::BannerObj)
        .Field("RewardObj", &UIGamePanel::RewardObj)
        .Field("TargetObj", &UIGamePanel::TargetObj)
        .Field("PlaneObj", &UIGamePanel::PlaneObj)
        .Field("ResultObj", &UIGamePanel::ResultObj)
        .Field("tutoCount", &UIGamePanel::tutoCount)
        .Field("tutorialBtn", &UIGamePanel::tutorialBtn)
        .Field("tutorialWin", &UIGamePanel::tutorialWin)
        .Field("g_AD_Alarm01", &UIGamePanel::g_AD_Alarm01)
        .Field("g_AD_Alarm02", &UIGamePanel::g_AD_Alarm02)
        .Field("b_viewLumat", &UIGamePanel::b_viewLumat)
        .Field("CameraMoveObj", &UIGamePanel::CameraMoveObj)
        .Field("g_PerPopUp", &UIGamePanel::g_PerPopUp)
        .Field("g_SharePopUp", &UIGamePanel::g_SharePopUp)
        .Field("LeaveObj", &UIGamePanel::LeaveObj)
        .Field("camPos", &UIGamePanel::camPos)
        .Field("adConut", &UIGamePanel::adConut)
        .Method("MainUiOn", &UIGamePanel::MainUiOn)
        .Method("LeaveOn", &UIGamePanel::LeaveOn)
        .Method("LeaveOff", &UIGamePanel::LeaveOff)
        .Method("LeaveGame", &UIGamePanel::LeaveGame)
        .Method("IngameOn", &UIGamePanel::IngameOn)
        .Method("PlaneIngameOn", &UIGamePanel::PlaneIngameOn)
        .Method("PlaneIngameOff", &UIGamePanel::PlaneIngameOff)
        .Method("ArmoryOn", &UIGamePanel::ArmoryOn)
        .Method("ArmoryOff", &UIGamePanel::ArmoryOff)
        .Method("UpgradeOn", &UIGamePanel::UpgradeOn)
        .Method("UpgradeOff", &UIGamePanel::UpgradeOff)
        .Method("RewardOn", &UIGamePanel::RewardOn)
        .Method("RewardOff", &UIGamePanel::RewardOff)
        .Method("OptionUiOn", &UIGamePanel::OptionUiOn)
        .Method("OptionUiOff", &UIGamePanel::OptionUiOff)
        .Method("BannerOn", &UIGamePanel::BannerOn)
        .Method("BannerOff", &UIGamePanel::BannerOff)
        .Method("ShopOn", &UIGamePanel::ShopOn)
        .Method("ShopOff", &UIGamePanel::ShopOff)
        .Method("PauseUiOn", &UIGamePanel::PauseUiOn)
        .Method("PauseUiOff", &UIGamePanel::PauseUiOff)
        .Method("TargetOn", &UIGamePanel::TargetOn)
        .Method("ResultOn", &UIGamePanel::ResultOn)
        .Method("ResultOff", &UIGamePanel::ResultOff)
        .Method("TutorialChk", &UIGamePanel::TutorialChk)
        .Method("TutorialExit", &UIGamePanel::TutorialExit)
        .Method("ViewAlram", &UIGamePanel::ViewAlram);
}

}  // namespace hf
