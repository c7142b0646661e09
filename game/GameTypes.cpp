#include "game/GameTypes.h"

#include "engine/core/Registry.h"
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
#include "game/ingame/CamLink.h"
#include "game/ui/AdViewBounsWin.h"
#include "game/ui/UIGamePanel.h"
#include "game/ui/OptionWin.h"
#include "game/ui/PauseWin.h"
#include "game/ui/GuideWin.h"
#include "game/ads/AdControll.h"
#include "game/ui/ResultWin.h"
#include "engine/core/StateDump.h"

namespace hf {
void RegisterGameTypes() {
    Registry& r = Registry::Get();
    r.Register<DataManager>("DataManager");
    r.Register<Target>("Target");
    r.Register<UserData>("UserData");
    r.Register<InGameManager>("InGameManager");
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
    r.Register<OptionWin>("OptionWin");
    r.Register<PauseWin>("PauseWin");
    r.Register<GuideWin>("GuideWin");
    RegisterStateDumper("ingame", &InGameManager::DumpState);
    RegisterStateDumper("window", &UIGamePanel::DumpState);
}
}  // namespace hf
