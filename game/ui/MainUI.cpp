/*
 * Runs the lobby and the handover into a run. Profile events drive the display: a loaded armory
 * rebuilds the gun, and a gold event sets a target that Update moves the shown number towards. The
 * start button copies the finished lobby gun into play, so MakeGun has to have built it before
 * StartRun. Monsters are drawn against a list of those already shown, which StartRun empties
 * before the first draw. Spawned objects are checked for a pending destruction before reuse,
 * because their references can still reach them within the same frame.
 */
#include "game/ui/MainUI.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Services.h"
#include "game/ads/AdControll.h"
#include "game/data/DataManager.h"
#include "game/data/PlayerRules.h"
#include "game/data/ProfileEvents.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/sound/SoundManager.h"
#include "game/ui/ResultWin.h"
#include "game/ui/UIGamePanel.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
// A reference whose object has been destroyed this frame counts as empty already.
GameObject* Live(const Ref<GameObject>& r) {
    GameObject* g = r.Get();
    return g && !g->destroyRequested() ? g : nullptr;
}

// Limit on random draws for one monster. Once a stage's monsters have all been shown, waiting for
// a new one would never end, so the tenth draw is kept even when it repeats.
constexpr int kMonsterDraws = 10;
// The layer that only the in-game gun's camera draws.
constexpr int kIngameGunLayer = 8;
}  // namespace

MainUI* MainUI::I(World& w) {
    // The lobby is hidden during play and still the one lobby: found whether it shows or not.
    Ref<Component>& slot = w.SingletonSlot(typeid(MainUI));
    if (Component* c = slot.Get()) return static_cast<MainUI*>(c);
    MainUI* found = w.FindObjectOfType<MainUI>(true);
    // A failed search stores null, which leaves the slot empty, so the next call searches again
    // and can find a lobby created later.
    slot.Reset(found);
    return found;
}

void MainUI::MakeGun(int sel) {
    DataManager* dm = DataManager::I(world());
    UserData* ud = UserData::I(world());
    if (!dm || !ud) return;
    // The index must fit both the weapon table and the player's own list, as both are read below.
    // With five weapons but four entries in the player's list, 4 is refused. Nothing has been
    // replaced at this point, so the old gun stays on display.
    if (sel < 0 || sel >= static_cast<int>(dm->ArmoryDB.size()) || sel >= static_cast<int>(ud->myArmoryList.size())) {
        log::Write("MakeGun: weapon " + std::to_string(sel) + " is not in the weapon table");
        return;
    }
    const ArmoryData& arm = dm->ArmoryDB[static_cast<size_t>(sel)];
    const auto& mine = ud->myArmoryList[static_cast<size_t>(sel)];

    // The body is replaced before the parts, because PartChange takes their parent and placement
    // from Gun_Main.
    Util::ChangeObjectIns(Gun_Main, arm.g_Main);

    // A level outside the template list (a stale or hand-edited profile) shows no part.
    auto at = [sel](const std::vector<Prefab>& list, int level, const char* part) {
        // Levels count from 0: three templates serve levels 0 to 2. For any other level the empty
        // Prefab makes PartChange take the old part away and put nothing in its place.
        if (level >= 0 && level < static_cast<int>(list.size())) return list[static_cast<size_t>(level)];
        log::Write("MakeGun: weapon " + std::to_string(sel) + " has no " + part + " part for level " + std::to_string(level));
        return Prefab();
    };
    PartChange(Gun_Damage, at(arm.g_DamageSub, mine.damageLv, "damage"));
    PartChange(Gun_Critical, at(arm.g_CriticalSub, mine.criticalLv, "critical"));
    PartChange(Gun_Control, at(arm.g_ControlSub, mine.controlLv, "control"));
    PartChange(Gun_Bullet, at(arm.g_BulletSub, mine.bulletLv, "bullet"));
}

void MainUI::PartChange(Ref<GameObject>& g_part, const Prefab& newG) {
    if (GameObject* old = Live(g_part)) world().Destroy(old);
    // Cleared before the template is checked, so a part without a template does not keep pointing
    // at the object being destroyed. g_part is the lobby's own field, passed by reference.
    g_part.Reset();
    GameObject* templ = newG.Get();
    if (!templ) return;
    GameObject& copy = world().Instantiate(*templ);
    if (GameObject* body = Live(Gun_Main)) {
        Transform& bt = body->transform();
        // The parent is set first: the scale and rotation copied below are local values and match
        // the body only under the same parent.
        copy.transform().SetParent(bt.Parent(), false);
        copy.transform().SetPosition(bt.Position());
        copy.transform().SetLocalScale(bt.LocalScale());
        copy.transform().SetLocalRotation(bt.LocalRotation());
    }
    g_part.Reset(&copy);
}

GameObject* MainUI::GunPart(int key) const {
    switch (key) {
        case 0: return Gun_Damage.Get();
        case 1: return Gun_Critical.Get();
        case 2: return Gun_Control.Get();
        default: return Gun_Bullet.Get();
    }
}

void MainUI::MakeMonster() {
    // The old monster goes before anything is checked, so each early return below leaves the stand
    // empty instead of showing a monster from another stage.
    if (GameObject* old = Live(g_monster)) world().Destroy(old);
    g_monster.Reset();

    DataManager* dm = DataManager::I(world());
    UserData* ud = UserData::I(world());
    if (!dm || !ud) return;
    const int stage = ud->stage;
    // Stages count from 1 and the table from 0. With three stages, stage 3 reads entry 2, while 0
    // and 4 are refused.
    if (stage < 1 || stage > static_cast<int>(dm->StageDB.size())) {
        log::Write("MakeMonster: stage " + std::to_string(stage) + " is not in the stage table");
        return;
    }
    const auto& list = dm->StageDB[static_cast<size_t>(stage - 1)].Monster;
    if (list.empty()) {
        log::Write("몬스터 데이터 없음");
        return;
    }

    const int n = static_cast<int>(list.size());
    // Draws until a template not yet in SelMon turns up. With monsters A and B and A already
    // shown, the draws A, A, B stop at the third; with both shown, whatever the tenth draw gives
    // is kept.
    for (int draw = 1;; ++draw) {
        monsterIndex = world().random().Range(0, n);
        const Prefab& pick = list[static_cast<size_t>(monsterIndex)].g_Main;
        if (draw == kMonsterDraws || std::find(SelMon.begin(), SelMon.end(), pick) == SelMon.end()) break;
    }
    const Prefab& chosen = list[static_cast<size_t>(monsterIndex)].g_Main;
    // Recorded before the model is looked up, so an entry without a model also counts as shown. A
    // repeat from the tenth draw is added again, so the list can hold duplicates.
    SelMon.push_back(chosen);
    GameObject* templ = chosen.Get();
    if (!templ) {
        log::Write("MakeMonster: monster " + std::to_string(monsterIndex) + " of stage " + std::to_string(stage) +
                   " has no model");
        return;
    }
    GameObject& copy = world().Instantiate(*templ);
    g_monster.Reset(&copy);
    if (GameObject* stand = Need(*this, TargetObj, "TargetObj")) {
        copy.transform().SetParent(&stand->transform(), true);
        // Set after parenting, so that zero and one are relative to the stand and the monster
        // takes its position and scale. The rotation is not reset here.
        copy.transform().SetLocalPosition(Vec3(0, 0, 0));
        copy.transform().SetLocalScale(Vec3(1, 1, 1));
    }
}

// The reference is emptied even when the object is already on its way out, so a second call does
// nothing.
void MainUI::DestroyMonster() {
    if (GameObject* g = Live(g_monster)) world().Destroy(g);
    g_monster.Reset();
}

void MainUI::Awake() {
    ProfileEvents& profile = ProfileEvents::Of(world());
    goldListener_ = profile.goldChanged.AddListener([this](int gold) {
        // With 100 shown, a new total of 150 only moves the target, and Update does the counting.
        // A following 80 is below the shown number, so it appears at once and ends the count. A
        // fall to 120 instead would only lower the target.
        targetGold_ = gold;
        // The profile's first word, and gold spent, show at once; a gain counts up in Update.
        if (shownGold_ < 0 || gold < shownGold_) {
            shownGold_ = gold;
            counting_ = false;
        }
        ShowGold();
    });
    bestStageListener_ = profile.bestStageChanged.AddListener([this](int stage) {
        if (Text* t = Need(*this, text_Best_Stage, "text_Best_Stage")) t->text = FormatN0(stage);
    });
    armoryListener_ = profile.armoryLoaded.AddListener([this](int selArm) { MakeGun(selArm); });
    // A profile that woke first has announced its values already; found, not made, here.
    if (const UserData* user = world().FindObjectOfType<UserData>(true)) {
        // The text is written directly and shownGold_ stays at -1, so the first gold event is
        // still treated as the profile's first word and does not count up from zero.
        if (Text* t = text_gold.Get()) t->text = FormatN0(user->gold());
        if (Text* t = text_Best_Stage.Get()) t->text = FormatN0(user->best_stage());
    }
}

void MainUI::OnDestroy() {
    // The events outlive this lobby (they belong to the World).
    if (ProfileEvents* profile = world().FindSystem<ProfileEvents>()) {
        // The listeners captured this lobby, so any left behind would be called on a destroyed
        // object. The ids are those returned in Awake.
        profile->goldChanged.RemoveListener(goldListener_);
        profile->bestStageChanged.RemoveListener(bestStageListener_);
        profile->armoryLoaded.RemoveListener(armoryListener_);
    }
}

void MainUI::Start() {
    if (Button* b = Btn_MoreGames.Get()) b->onClick.AddListener([this] { OnMoreGames(); });
    if (Button* b = Btn_Go.Get()) b->onClick.AddListener([this] { StartRun(); });
    if (Button* b = Btn_AdView.Get()) b->onClick.AddListener([this] { OnAdView(); });
    if (Button* b = Btn_Rank.Get()) b->onClick.AddListener([this] { OnRank(); });
}

// Plays a gain in two phases. Going from 200 to 300, the pill reads "+100" for 0.7 seconds, then
// counts for 0.8: at 1.1 seconds the fraction is 0.5 and it shows about 250, and at 1.5 it ends on
// 300.
void MainUI::Update() {
    // A count starts here and not in the listener, so a gain made while the lobby was not updating
    // is played when it does. The test against -1 holds it back until the profile has given a
    // value.
    if (!counting_ && targetGold_ > shownGold_ && shownGold_ >= 0) {
        counting_ = true;
        countFrom_ = shownGold_;
        countTime_ = 0;
    }
    if (!counting_) return;
    // Unscaled time keeps the count running at its own pace when the game's time is slowed or
    // stopped.
    countTime_ += world().time().unscaledDeltaTime;
    if (countTime_ >= kGainShownSeconds + kCountSeconds) {
        counting_ = false;
        // Takes the target itself, so rounding in the steps cannot leave the final number short.
        shownGold_ = targetGold_;
    } else if (countTime_ >= kGainShownSeconds) {
        const float f = (countTime_ - kGainShownSeconds) / kCountSeconds;
        // The target is read afresh each frame, so gold arriving during a count is included
        // without restarting the clock.
        shownGold_ = countFrom_ + static_cast<int>(static_cast<float>(targetGold_ - countFrom_) * f);
    }
    ShowGold();
}

void MainUI::ShowGold() {
    Text* t = Need(*this, text_gold, "text_gold");
    if (!t) return;
    // The gain is measured from the start of the count: a further 30 during "+50" turns it into
    // "+80". Outside this phase the -1 of an unset amount is shown as 0.
    if (counting_ && countTime_ < kGainShownSeconds) t->text = "+" + FormatN0(targetGold_ - countFrom_);
    else t->text = FormatN0(std::max(shownGold_, 0));
}

void MainUI::OnAdView() {
    AdControll* ads = AdControll::I(world());
    // The reward is handed over as the video's completion action and is not given here. Without a
    // ready video the notice window opens instead.
    if (ads && ads->IsRewardBasedVide()) ads->RewardBasedVideoShow([this] { Reward(); });
    else if (GameObject* g = Live(g_NotADWin)) g->SetActive(true);
}

void MainUI::Reward() {
    const int gold = PlayerRules::Of(world()).Reward(PlayerRules::RewardKind::LobbyVideo);
    // The amount is written before the popup is switched on, so it does not open with an earlier
    // reward's number.
    if (Text* t = text_RewardWinGold.Get()) t->text = FormatN0(gold);
    if (UIGamePanel* panel = UIGamePanel::instance(world())) panel->RewardOn();
}

void MainUI::OnRank() {
    // Score and board are copied into the callbacks, so a run started while the service is still
    // answering, which zeroes total_score, does not change what is reported.
    const int score = UserData::I(world())->total_score;
    const std::string board = world().Setting("leaderboardId");
    Leaderboard& service = Platform(world()).Get<Leaderboard>();
    // The service outlives this call; its answers come on the frame thread in a later frame.
    auto report = [&service, score, board](bool allBoards) {
        service.ReportScore(score, board, [&service, board, allBoards](bool ok) {
            if (!ok) {
                log::Write("Failed to report achievement");
                return;
            }
            log::Write("Successfully reported achievement progress");
            if (allBoards) service.ShowLeaderboards();
            else service.ShowLeaderboard(board);
        });
    };
    // A signed-in player gets all boards after the report. Otherwise sign-in comes first, and
    // whatever its answer, the score is then reported and the single board shown if that report
    // succeeds.
    if (service.IsSignedIn()) report(true);
    else service.SignIn([report](bool) { report(false); });
}

void MainUI::OnMoreGames() { Platform(world()).Get<Browser>().OpenAddress(world().Setting("otherGamesUrl")); }

void MainUI::StartRun() {
    UserData* ud = UserData::I(world());
    // Set before MakeMonster, which picks its monster list by this stage.
    ud->stage = 1;

    GameObject* lobbyGun = Live(Gun_Main);
    Transform* holder = lobbyGun ? lobbyGun->transform().Parent() : nullptr;
    // The holder is copied and not the body: the parts are the body's siblings, so one copy of
    // their common parent brings the whole gun.
    if (holder) Util::ChangeObjectIns(Gun_Ingame, &holder->gameObject());
    else log::Write("MainUI: the lobby gun has no holder to copy into play");
    Util::Change_layer(Live(Gun_Ingame), kIngameGunLayer);
    // The start button's bindings may already have hidden the lobby gun, and a copy keeps that.
    if (GameObject* gun = Live(Gun_Ingame)) gun->SetActive(true);

    if (SoundManager* sound = SoundManager::soundManager(world())) sound->IngameBGSoundOn();

    // Emptied before the draw, so the first monster of a run can be any of the stage's.
    SelMon = {};
    MakeMonster();

    if (InGameManager* igm = world().FindObjectOfType<InGameManager>(true)) {
        igm->getgold = 0;
        igm->Init();
    }
    if (ResultWin* result = world().FindObjectOfType<ResultWin>(true)) result->b_ContinueOnOff = true;

    ud->total_score = 0;
}

// The names are plain strings, so renaming a member leaves its described name as it was. The
// counting state is not described and starts from the header's defaults.
void MainUI::Describe(Fields<MainUI>& f) {
    f.Field("Gun_Main", &MainUI::Gun_Main)
        .Field("Gun_Damage", &MainUI::Gun_Damage)
        .Field("Gun_Critical", &MainUI::Gun_Critical)
        .Field("Gun_Control", &MainUI::Gun_Control)
        .Field("Gun_Bullet", &MainUI::Gun_Bullet)
        .Field("Gun_Ingame", &MainUI::Gun_Ingame)
        .Field("Gun_UpgradeEff", &MainUI::Gun_UpgradeEff)
        .Field("Btn_Armory", &MainUI::Btn_Armory)
        .Field("Btn_Shop", &MainUI::Btn_Shop)
        .Field("Btn_Go", &MainUI::Btn_Go)
        .Field("Btn_AdView", &MainUI::Btn_AdView)
        .Field("Btn_Rank", &MainUI::Btn_Rank)
        .Field("Btn_MoreGames", &MainUI::Btn_MoreGames)
        .Field("TargetObj", &MainUI::TargetObj)
        .Field("g_monster", &MainUI::g_monster)
        .Field("text_gold", &MainUI::text_gold)
        .Field("text_RewardWinGold", &MainUI::text_RewardWinGold)
        .Field("text_Best_Stage", &MainUI::text_Best_Stage)
        .Field("g_GuideWin", &MainUI::g_GuideWin)
        .Field("g_NotADWin", &MainUI::g_NotADWin)
        .Field("SelMon", &MainUI::SelMon)
        .Field("monsterIndex", &MainUI::monsterIndex)
        .Method("MakeMonster", &MainUI::MakeMonster)
        .Method("DestroyMonster", &MainUI::DestroyMonster)
        .Method("MakeGun", &MainUI::MakeGun)
        .Method("StartRun", &MainUI::StartRun)
        .Method("Reward", &MainUI::Reward);
}

}  // namespace hf
