#pragma once
// The armory: steps through the weapon table, buys the shown weapon and shows how far each of its
// four parts is upgraded, as gauges that fill one segment a frame. While it is open the lobby gun
// shows the armory's weapon; leaving on an owned weapon selects it. A click on a part slot opens
// the upgrade window of that part, which previews the next-level part on the lobby gun (swapping
// it with the current one every second) and buys the upgrade.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "game/data/ArmoryData.h"

namespace hf {

class CustomButton;

class ArmoryWin : public Component {
public:
    static constexpr int kParts = 4;
    // A part value equal to its full scale lights this many segments (the end marker included).
    static constexpr float kGaugeScale = 14;

    // One part slot, read from its object: "Gauge" holds the segments and, last, "End_pos".
    struct Slop {
        std::vector<Ref<GameObject>> g_gauge;
        Ref<Transform> t_End_pos;
        Ref<Text> text_Lv;
        Ref<Text> text_Price;  // the child "Tap": the next level's price, or MAX LEVEL
        Ref<Text> text_Value;  // the child "Value": the part's value now, what its gauge measures
    };
    // What part k of weapon a is worth at level L, as the card shows it beside the level.
    static std::string PartValue(const ArmoryData& a, int k, int level);

    Ref<Text> text_Gold;
    Ref<Text> text_GunName;
    Ref<Button> Btn_Close;
    Ref<Button> Btn_Prev;
    Ref<Button> Btn_Next;
    Ref<GameObject> btnGuide_info;
    // Presses of the next button the hint stays for; stored under "ArmoryGuideChk".
    int btnGuide_count = 0;
    std::vector<Ref<GameObject>> g_Slot = std::vector<Ref<GameObject>>(kParts);
    // Full scale of each part's gauge base (the weapon's level-0 value); raised at creation to the
    // largest value in the weapon table. For control, smaller is steadier: the base is full - value.
    std::vector<float> GaugeMax{30, 2, 4, 6};
    // Segments a level-0 value at full scale lights beyond the first one, which every gauge lights.
    float GaugeBaseSegments = 4;
    // Segments each level bought adds.
    int GaugeLevelSegments = 2;
    Ref<GameObject> g_UpgradeWin;
    Ref<Text> Text_UpgradeTitle;
    // Its parent carries the level box coloured per part.
    Ref<Text> Text_UpgradeLv1;
    Ref<Text> Text_UpgradeLv2;
    Ref<Text> Text_UpgradePrice;
    // What the next level changes, in numbers ("DAMAGE 8-12 → 11-16"); optional.
    Ref<Text> Text_UpgradeStat;
    Ref<Button> Btn_UpgradeBuy;
    Ref<Button> Btn_UpgradeClose;
    Ref<GameObject> g_BuyPopupWin;
    Ref<Button> Btn_BuyPopupClose;
    Ref<Button> Btn_BuyPopupBuy;
    Ref<Text> Text_PriceCount;
    Ref<GameObject> g_Lock;
    Ref<Button> Btn_Buy;
    // The shown weapon's price on the lock cover, before BUY is pressed; optional.
    Ref<Text> Text_LockPrice;
    std::vector<Slop> SlopList = std::vector<Slop>(kParts);
    std::vector<std::string> slotName{"DAMAGE", "CRITICAL", "CONTROL", "BULLET"};
    std::vector<Color> slotLvColor{{0.19921875f, 0.59765625f, 0.99609375f, 1},
                                   {0.99609375f, 0.32421875f, 0.65625f, 1},
                                   {0.9921875f, 0.87109375f, 0.203125f, 1},
                                   {0.796875f, 0.3984375f, 0.99609375f, 1}};
    int selArm = 0;
    int selPart = 0;
    // The preview copy of the next-level part on the lobby gun; empty when none.
    Ref<GameObject> g_part;

    // Loads the hint counter, reads the slots, attaches the handlers, raises the full scales.
    void Awake() override;
    // Shows the player's selected weapon.
    void OnEnable() override;
    void Start() override;
    // Leaving on an owned weapon selects it; otherwise the lobby gun goes back to the selected one.
    void OnDisable() override;

    // Refreshes the window for weapon `sel` and starts the gauges' fill.
    void MakeUI(int sel);
    Routine ChangeEff();
    // Segments of part k's gauge to light for the shown weapon, the end marker's place included:
    // 2 + GaugeBaseSegments x base / GaugeMax (truncated) + GaugeLevelSegments x level: one segment
    // at the least, whatever the weapon's base.
    int GaugeCount(int sel, int k) const;

    void Click_Slot(CustomButton* button);
    // Swaps the current part and the next-level preview on the lobby gun every second while the
    // upgrade window is open.
    Routine UpgradeEff();
    // Refreshes the window once the upgrade effect has played out.
    Routine UpgradeMakeUI(int sel);

    void Prev();
    void Next();
    void OpenBuyPopup();
    void CloseBuyPopup();
    void BuyWeapon();
    void BuyUpgrade();
    void CloseUpgrade();

    static void Describe(Fields<ArmoryWin>& f);
    static void Validate(const ArmoryWin& a, LoadContext& ctx);

    // Shown for a moment over the name plate once a weapon is bought ("UNLOCKED!").
    Ref<GameObject> g_Unlocked;
    static constexpr float kUnlockedSeconds = 1.6f;

private:
    // A buy button's look, as the scene gave it, so that a short purse can grey it and say how much
    // is missing and a full one give it back.
    struct BuyLook {
        Ref<Text> label;
        Ref<Image> image;
        std::string text;
        int fontSize = 0;
        Color color;
    };
    BuyLook LookOf(const Ref<Button>& button) const;
    // The price against the gold: the scene's look when it is affordable, else grey and
    // "NEED N MORE" (a tap still leads to the shop).
    void ShowAffordable(BuyLook& look, int price);
    Routine ShowUnlocked();
    BuyLook upgradeLook_, buyLook_, popupLook_;
    void StepWeapon(int delta);
    bool Owned(int sel) const;
    // Out of gold for `price`: the armory's own close action, then the shop, which says how much
    // is missing.
    void ToShop(int price);
    void RemovePreview();
};

}  // namespace hf
