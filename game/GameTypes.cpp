/*
 * Connects the game to the engine's shared tables in one call: component types by name, state
 * dumpers, settings and the resource the game needs. The components are registered under their own
 * class names. The dumpers are static functions of the classes they report on, so this code only
 * ties a name to each. Settings that differ between deployments are listed as rows of key and
 * description and declared in a loop, so adding one takes a new row and no further code here.
 */
#include "game/GameTypes.h"

#include <utility>

#include "engine/content/Content.h"
#include "engine/core/Registry.h"
#include "engine/core/Settings.h"
#include "game/sound/AmiSoundOn.h"
#include "game/sound/BeepSoundOn.h"
#include "game/sound/DeathSoundOn.h"
#include "game/sound/SoundManager.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/ingame/Target.h"
#include "game/ingame/TargetPointer.h"
#include "game/ingame/TouchTutorial.h"
#include "game/ingame/InGameManager_Tai.h"
#include "game/ingame/CamLink.h"
#include "game/ui/AdViewBounsWin.h"
#include "game/ui/UIGamePanel.h"
#include "game/ui/OptionWin.h"
#include "game/ui/PauseWin.h"
#include "game/ui/GuideWin.h"
#include "game/ui/LeaderboardWin.h"
#include "game/ads/AdControll.h"
#include "game/ads/OfferConnect.h"
#include "game/ads/AdOverlay.h"
#include "game/ads/GuideMain.h"
#include "game/ui/ResultWin.h"
#include "game/ui/ArmoryWin.h"
#include "game/ui/ShopWin.h"
#include "game/ui/NotADWin.h"
#include "game/platform/ShareMain.h"
#include "game/ui/NoticeView.h"
#include "game/ui/SaveNotice.h"
#include "game/ui/UpdateChip.h"
#include "game/platform/WebViewScript.h"
#include "game/platform/AttributionInit.h"
#include "engine/core/StateDump.h"

namespace hf {
void RegisterGameTypes() {
    // The string is what ties a type to its name at run time, and the compiler does not check it
    // against the class. Renaming a class therefore leaves the registered name as it was until the
    // string is changed too, and data that uses the name has to change with it.
    Registry& r = Registry::Get();
    r.Register<DataManager>("DataManager");
    r.Register<Target>("Target");
    r.Register<TargetPointer>("TargetPointer");
    r.Register<UserData>("UserData");
    r.Register<InGameManager>("InGameManager");
    r.Register<TouchTutorial>("TouchTutorial");
    r.Register<InGameManager_Tai>("InGameManager_Tai");
    r.Register<CustomButton>("CustomButton");
    r.Register<MainUI>("MainUI");
    r.Register<SoundManager>("SoundManager");
    r.Register<AmiSoundOn>("AmiSoundOn");
    r.Register<BeepSoundOn>("BeepSoundOn");
    r.Register<DeathSoundOn>("DeathSoundOn");
    r.Register<CamLink>("CamLink");
    r.Register<ResultWin>("ResultWin");
    r.Register<AdViewBounsWin>("AdViewBounsWin");
    r.Register<UIGamePanel>("UIGamePanel");
    r.Register<AdControll>("AdControll");
    r.Register<OfferConnect>("OfferConnect");
    r.Register<AdOverlay>("AdOverlay");
    r.Register<GuideMain>("GuideMain");
    r.Register<OptionWin>("OptionWin");
    r.Register<PauseWin>("PauseWin");
    r.Register<GuideWin>("GuideWin");
    r.Register<LeaderboardWin>("LeaderboardWin");
    r.Register<ArmoryWin>("ArmoryWin");
    r.Register<ShopWin>("ShopWin");
    r.Register<NotADWin>("NotADWin");
    r.Register<ShareMain>("ShareMain");
    r.Register<NoticeView>("NoticeView");
    r.Register<SaveNotice>("SaveNotice");
    r.Register<UpdateChip>("UpdateChip");
    r.Register<WebViewScript>("WebViewScript");
    r.Register<AttributionInit>("AttributionInit");
    // The name given here identifies the dumper and need not match the class: "window" is answered
    // by UIGamePanel and "banner" by AdOverlay. Static functions are passed, so registering them
    // needs no instance of the class.
    RegisterStateDumper("ingame", &InGameManager::DumpState);
    RegisterStateDumper("window", &UIGamePanel::DumpState);
    RegisterStateDumper("banner", &AdOverlay::DumpState);
    RegisterStateDumper("updateReady", &UpdateChip::DumpState);

    // The default comes from a build macro, and a value other than 0 means on. The macro stands in
    // an ordinary expression, so a build that leaves it undefined stops with an error here, where
    // an #if would quietly have taken it as 0.
    DeclareSetting(SettingDecl::Bool("devKeys", HF_DEV_KEYS_DEFAULT != 0, "developer keys (C, B) on or off")
                       .Or("1")
                       .Or("0"));
    // What a deployment supplies: ids of the services and addresses. Their formats are the services'
    // own, so they are taken as texts.
    const std::pair<const char*, const char*> deployment[] = {
        {"appId", "primary ad network: app id"},
        {"adBannerId", "primary ad network: banner unit id"},
        {"adInterstitialId", "primary ad network: interstitial unit id"},
        {"adRewardBasedVideoId", "primary ad network: rewarded video unit id"},
        {"adHalvoBannerId", "house ads: banner unit id"},
        {"adHalvoInterstitialId", "house ads: interstitial unit id"},
        {"adHalvoRewardBasedVideoId", "house ads: rewarded video unit id"},
        {"videoNetGameID", "video ad network: game id"},
        {"leaderboardId", "leaderboard of a run's total damage"},
        {"otherGamesUrl", "the maker's page of other games, opened from the lobby"},
        {"startPageUrl", "start-up page server"},
        {"storePrefixAndroid", "page addresses with this prefix open outside the web view"},
        {"storePrefixIos", "page addresses with this prefix open outside the web view"},
    };
    // Each row becomes a text setting with an empty default, and its description is the only hint
    // of the expected format. The array goes away when the function returns, but the keys and
    // descriptions are string literals, so pointers to them stay valid for the whole run.
    for (const auto& [key, about] : deployment) DeclareSetting(SettingDecl::Text(key, "", about));
    // The tables are read from this resource when the game starts.
    RequireResource("DataManager", "DataManager");
}
}  // namespace hf
