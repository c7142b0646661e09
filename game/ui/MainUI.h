#pragma once
// The lobby. Keeps what the lobby and play share: the assembled lobby gun (a body and its four
// visible parts, siblings under one holder), the in-game copy of it, the target stand with the
// current monster, and the monsters already shown in the present run.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace hf {

class MainUI : public Component {
public:
    Ref<GameObject> Gun_Main;
    Ref<GameObject> Gun_Damage;
    Ref<GameObject> Gun_Critical;
    Ref<GameObject> Gun_Control;
    Ref<GameObject> Gun_Bullet;
    Ref<GameObject> Gun_Ingame;
    Ref<GameObject> Gun_UpgradeEff;
    Ref<Button> Btn_Armory;
    Ref<Button> Btn_Shop;
    Ref<Button> Btn_Go;
    Ref<Button> Btn_AdView;
    Ref<Button> Btn_Rank;
    Ref<Button> Btn_MoreGames;
    Ref<GameObject> TargetObj;
    Ref<GameObject> g_monster;
    Ref<Text> text_gold;
    Ref<Text> text_RewardWinGold;
    Ref<Text> text_Best_Stage;
    Ref<GameObject> g_GuideWin;
    Ref<GameObject> g_NotADWin;
    // Monster templates already shown in the present run; a start of a run empties it.
    std::vector<Prefab> SelMon;
    int monsterIndex = 0;

    // The World's cached lobby, else the first live one in it, shown or hidden (null when there is
    // none).
    static MainUI* I(World& world);

    // Assembles the displayed gun of weapon `sel` at the player's part levels.
    void MakeGun(int sel);
    // Replaces one displayed part by a copy of `newG` placed like the body; none leaves it empty.
    void PartChange(Ref<GameObject>& g_part, const Prefab& newG);
    // 0 damage, 1 critical, 2 control, anything else bullet.
    GameObject* GunPart(int key) const;
    // Draws the current stage's monster and stands it on TargetObj.
    void MakeMonster();
    void DestroyMonster();

    // Listens to the profile: its gold and best stage in the lobby's texts (shown at once when a
    // profile is there already), and the gun of the weapon it loads as selected.
    void Awake() override;
    void OnDestroy() override;
    // Attaches the handlers of the start, video, leaderboard and other-games buttons.
    void Start() override;
    // Counts a gain of gold up in the pill (see kGainShownSeconds).
    void Update() override;
    // The lobby video's completion action: AdRewardGold into the profile, shown in the reward popup.
    void Reward();
    // The start button's handler, the start of a run: stage 1, the in-game gun made a copy of the
    // lobby gun (on layer 8), the in-game music, a fresh monster list and the first monster, the
    // in-game controller set up with no run gold, the result window's continue re-armed, score 0.
    void StartRun();

    static void Describe(Fields<MainUI>& f);

    // Gold gained while the lobby was away (a run's gold, the result's video) or while it shows (its
    // own video) is seen arriving: the pill says "+N" for a moment, then counts up to the new gold.
    // Spent gold shows at once.
    static constexpr float kGainShownSeconds = 0.7f, kCountSeconds = 0.8f;
    // The gold the pill shows now (-1 before the profile has said any).
    int ShownGold() const { return shownGold_; }

private:
    void OnAdView();
    void OnRank();
    void OnMoreGames();
    void ShowGold();
    int goldListener_ = 0, bestStageListener_ = 0, armoryListener_ = 0;
    int shownGold_ = -1, targetGold_ = 0, countFrom_ = 0;
    bool counting_ = false;
    float countTime_ = 0;
};

}  // namespace hf
