/*
 * Drives the weapon window: browsing weapons, buying them and raising their four parts, with a
 * live preview on the lobby's gun. Awake gathers the widgets of each slot and the full scales of
 * the gauges; after that MakeUI is the one place that redraws the window for a weapon. selArm is
 * the weapon on view and selPart the part being upgraded, and the handlers and routines share
 * both. PlayerRules decides prices and purchases, while UserData holds the gold and levels shown
 * here. The routines animate the gauges, blink the preview and redraw after an upgrade effect.
 */
#include "game/ui/ArmoryWin.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "engine/anim/ParticleSystem.h"
#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "engine/ui/RectTransform.h"
#include "game/data/DataManager.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"
#include "game/ui/ShopWin.h"
#include "game/ui/UIGamePanel.h"
#include "game/ui/Util.h"

namespace hf {

namespace {
constexpr const char* kGuideKey = "ArmoryGuideChk";
// The number of presses of Next before the guide goes for good; the remaining count is stored
// under kGuideKey.
constexpr int kGuideDefault = 5;
// Levels run from 0 to 4, so the per-level arrays of the weapon table are read at indexes 0 to 4.
constexpr int kMaxLevel = 4;
constexpr float kPreviewInterval = 1;
constexpr float kRefreshDelay = 1;

// An object whose destruction was requested can still be reached through its Ref for a while; here
// it already counts as gone.
GameObject* Live(const Ref<GameObject>& r) {
    GameObject* g = r.Get();
    return g && !g->destroyRequested() ? g : nullptr;
}
void Show(const Ref<GameObject>& r, bool on) {
    if (GameObject* g = Live(r)) g->SetActive(on);
}
// Looks at the whole chain of parents, so a window also counts as hidden when the armory around it
// is closed.
bool Shows(const Ref<GameObject>& r) {
    GameObject* g = Live(r);
    return g && g->activeInHierarchy();
}
std::string Decimal(float v, int places) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(places);
    o << v;
    return o.str();
}

// The numbers part k changes from level `from` to the next, as the player reads them.
std::string UpgradeStat(const ArmoryData& a, int k, int from) {
    // Held to 0 to 3 because the next level is read at L + 1: a part at level 4 would otherwise
    // read past the end.
    const auto L = static_cast<size_t>(std::clamp(from, 0, 3));
    const std::string arrow = "  \u2192  ";
    switch (k) {
        case 0:
            // Damage is cut to whole numbers, not rounded: 12.9 shows as 12.
            return "DAMAGE " + std::to_string(static_cast<int>(a.damageMin[L])) + "-" +
                   std::to_string(static_cast<int>(a.damageMax[L])) + arrow +
                   std::to_string(static_cast<int>(a.damageMin[L + 1])) + "-" +
                   std::to_string(static_cast<int>(a.damageMax[L + 1]));
        case 1: return "CRITICAL \u00d7" + Decimal(a.critical[L], 1) + arrow + "\u00d7" + Decimal(a.critical[L + 1], 1);
        // The sway's speed (smaller is steadier), as the in-game controller draws it.
        case 2: return "SWAY " + Decimal(100 * a.control[L], 2) + arrow + Decimal(100 * a.control[L + 1], 2);
        default: return "BULLETS " + std::to_string(a.bullet[L]) + arrow + std::to_string(a.bullet[L + 1]);
    }
}

void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* p = t.Get()) p->text = s;
}
// The end marker takes segment `seg`'s place (its anchors too: a gauge may stretch with its slot);
// both lie in the same gauge.
void PlaceAt(Transform& marker, const GameObject& seg) {
    RectTransform* to = marker.gameObject().GetComponent<RectTransform>();
    RectTransform* from = seg.GetComponent<RectTransform>();
    if (to && from) {
        to->anchorMin = from->anchorMin;
        to->anchorMax = from->anchorMax;
        to->SetAnchoredPosition(from->anchoredPosition());
    } else {
        // Without a RectTransform on both sides there are no anchors to copy, so the plain
        // position is used.
        marker.SetPosition(seg.transform().Position());
    }
}
// The lobby's field that holds the displayed part of key k.
Ref<GameObject>& PartField(MainUI& lobby, int k) {
    // Returns the lobby's own field by reference, so that BuyUpgrade can pass the field itself to
    // Util::ChangeObject. Keys other than 0 to 2 give the bullet part.
    switch (k) {
        case 0:
            return lobby.Gun_Damage;
        case 1:
            return lobby.Gun_Critical;
        case 2:
            return lobby.Gun_Control;
        default:
            return lobby.Gun_Bullet;
    }
}
}  // namespace

void ArmoryWin::Awake() {
    btnGuide_count = world().prefs().GetInt(kGuideKey, kGuideDefault);

    // Stops at the shorter of the two lists, so each slot has a record to fill.
    for (size_t i = 0; i < g_Slot.size() && i < SlopList.size(); ++i) {
        GameObject* slot = Need(*this, g_Slot[i], "g_Slot[" + std::to_string(i) + "]");
        if (!slot) continue;
        Slop& rec = SlopList[i];
        if (Transform* gauge = slot->transform().Find("Gauge")) {
            // The last child is left out, as it is the end marker: 15 children give 14 segments.
            // End_pos must therefore stay last in the gauge.
            for (int c = 0; c + 1 < gauge->ChildCount(); ++c)
                rec.g_gauge.emplace_back(&gauge->GetChild(c)->gameObject());
            rec.t_End_pos.Reset(gauge->Find("End_pos"));
        }
        if (Transform* lv = slot->transform().Find("Lv"))
            rec.text_Lv.Reset(lv->gameObject().GetComponent<Text>());
        if (Transform* tap = slot->transform().Find("Tap")) rec.text_Price.Reset(tap->gameObject().GetComponent<Text>());
        if (Transform* value = slot->transform().Find("Value")) rec.text_Value.Reset(value->gameObject().GetComponent<Text>());
        // Tap and Value are not demanded here; a slot without them just shows no price or no
        // value.
        if (rec.g_gauge.empty() || !rec.t_End_pos || !rec.text_Lv)
            LogOnce(world(), "ArmoryWin: slot " + slot->Path() +
                                 " needs the children Gauge (segments, then End_pos) and Lv");
        if (auto* b = slot->GetComponent<CustomButton>())
            b->onCustomClick.AddListener([this](CustomButton* c) { Click_Slot(c); });
        else
            LogOnce(world(), "ArmoryWin: slot " + slot->Path() + " has no CustomButton");
    }

    // The member function is captured by value with this, so one helper can wire buttons to
    // different handlers.
    auto on = [this](const Ref<Button>& ref, const char* field, void (ArmoryWin::*fn)()) {
        if (Button* b = Need(*this, ref, field)) b->onClick.AddListener([this, fn] { (this->*fn)(); });
    };
    on(Btn_Prev, "Btn_Prev", &ArmoryWin::Prev);
    on(Btn_Next, "Btn_Next", &ArmoryWin::Next);
    on(Btn_Buy, "Btn_Buy", &ArmoryWin::OpenBuyPopup);
    on(Btn_BuyPopupClose, "Btn_BuyPopupClose", &ArmoryWin::CloseBuyPopup);
    on(Btn_BuyPopupBuy, "Btn_BuyPopupBuy", &ArmoryWin::BuyWeapon);
    on(Btn_UpgradeBuy, "Btn_UpgradeBuy", &ArmoryWin::BuyUpgrade);
    // The three looks must be read before ShowAffordable first changes a button, since they are
    // what it puts back when the player has enough gold.
    upgradeLook_ = LookOf(Btn_UpgradeBuy);
    buyLook_ = LookOf(Btn_Buy);
    popupLook_ = LookOf(Btn_BuyPopupBuy);
    on(Btn_UpgradeClose, "Btn_UpgradeClose", &ArmoryWin::CloseUpgrade);

    // Missing scales are filled with 1, never 0, because GaugeCount divides by them.
    if (GaugeMax.size() < kParts) GaugeMax.resize(kParts, 1);
    for (const ArmoryData& a : DataManager::I(world())->ArmoryDB) {
        // The scene's value is only a lower limit: a scale of 100 with a top damage of 140 in the
        // table becomes 140. One scale serves all weapons, so their gauges can be compared.
        for (float v : a.damageMax) GaugeMax[0] = std::max(GaugeMax[0], v);
        for (float v : a.critical) GaugeMax[1] = std::max(GaugeMax[1], v);
        for (float v : a.control) GaugeMax[2] = std::max(GaugeMax[2], v);
        for (int v : a.bullet) GaugeMax[3] = std::max(GaugeMax[3], static_cast<float>(v));
    }
}

void ArmoryWin::OnEnable() {
    // Starts again from the stored choice each time the window opens, dropping a weapon that was
    // only looked at.
    selArm = UserData::I(world())->selArm;
    MakeUI(selArm);
    if (MainUI* lobby = MainUI::I(world())) lobby->MakeGun(selArm);
    Show(g_BuyPopupWin, false);
}

void ArmoryWin::Start() {
    MakeUI(selArm);
    if (MainUI* lobby = MainUI::I(world())) lobby->MakeGun(selArm);
    // The count was used up in an earlier session, so the guide stays hidden from the start.
    if (btnGuide_count <= 0) Show(btnGuide_info, false);
}

void ArmoryWin::OnDisable() {
    // When the whole World is going down there is no lobby gun left to put right.
    if (world().tearingDown()) return;
    // A preview left on the gun (the armory closed with the upgrade window open) is not the
    // player's part: it goes, and the current part shows again.
    RemovePreview();
    MainUI* lobby = MainUI::I(world());
    if (lobby)
        if (GameObject* part = lobby->GunPart(selPart); part && !part->destroyRequested())
            part->SetActive(true);
    // When the rules refuse the weapon on view, the lobby's gun goes back to the stored one.
    if (!PlayerRules::Of(world()).Select(selArm) && lobby) lobby->MakeGun(UserData::I(world())->selArm);
}

// The text beside a slot's gauge. The level is held to 0 to 4; for instance damage from 10.7 to
// 15.2 reads "10-15", and a single bullet gets the singular word.
std::string ArmoryWin::PartValue(const ArmoryData& a, int k, int level) {
    const auto L = static_cast<size_t>(std::clamp(level, 0, kMaxLevel));
    switch (k) {
        case 0: return std::to_string(static_cast<int>(a.damageMin[L])) + "-" + std::to_string(static_cast<int>(a.damageMax[L]));
        case 1: return "\u00d7" + Decimal(a.critical[L], 1);
        case 2: return "SWAY " + Decimal(100 * a.control[L], 2);
        default: return std::to_string(a.bullet[L]) + (a.bullet[L] == 1 ? " BULLET" : " BULLETS");
    }
}

bool ArmoryWin::Owned(int sel) const { return PlayerRules::Of(world()).Owned(sel); }

// Returns the lit segments plus one for the marker, so callers light one fewer than the result.
// With a full scale of 100, a start value of 50, GaugeBaseSegments 4, GaugeLevelSegments 2 and
// level 3 it is 2 + 2 + 6 = 10: nine lit segments and the marker in the tenth place. The weapon
// index is not checked here, so it must be valid already.
int ArmoryWin::GaugeCount(int sel, int k) const {
    const ArmoryData& a = DataManager::I(world())->ArmoryDB[static_cast<size_t>(sel)];
    const UserData::myArmory& rec = UserData::I(world())->myArmoryList[static_cast<size_t>(sel)];
    const int level = std::clamp(rec[k], 0, kMaxLevel);
    // The gauge has two parts: where the weapon starts (its level-0 value on the table-wide full
    // scale, so a better weapon starts longer) and what the player bought on it (a fixed step per
    // level, so every purchase shows, however little the table moves the value, even not at all).
    const float full = GaugeMax[static_cast<size_t>(k)];
    float base = 0;
    switch (k) {
        case 0: base = a.damageMax[0]; break;
        case 1: base = a.critical[0]; break;
        // A steadier aim (a smaller control value) gives a longer gauge.
        case 2: base = full - a.control[0]; break;
        default: base = static_cast<float>(a.bullet[0]); break;
    }
    // Keeps the base part between 0 and GaugeBaseSegments whatever the table holds. The cast below
    // drops any fraction, so 2.9 segments light 2.
    base = std::clamp(base, 0.0f, full);
    // One segment lit at the least, so that no part reads as empty; then the marker.
    return 2 + static_cast<int>(GaugeBaseSegments / full * base) + GaugeLevelSegments * level;
}

// Remembers how a buy button was designed. A missing button, label or image leaves its reference
// empty, and ShowAffordable then skips that piece.
ArmoryWin::BuyLook ArmoryWin::LookOf(const Ref<Button>& button) const {
    BuyLook look;
    Button* b = button.Get();
    if (!b) return look;
    if (Transform* t = b->transform().Find("Label")) look.label.Reset(t->gameObject().GetComponent<Text>());
    look.image.Reset(b->GetComponent<Image>());
    if (Text* t = look.label.Get()) {
        look.text = t->text;
        look.fontSize = t->fontSize;
    }
    if (Image* img = look.image.Get()) look.color = img->color;
    return look;
}

void ArmoryWin::ShowAffordable(BuyLook& look, int price) {
    const int gold = UserData::I(world())->gold();
    // A negative price means that there is no next level to buy; it counts as affordable so that
    // the button keeps its own look.
    const bool affordable = price < 0 || gold >= price;
    if (Text* t = look.label.Get()) {
        // With 300 gold and a price of 1000 the label asks for 700 more.
        t->text = affordable ? look.text : "NEED " + FormatN0(price - gold) + "\nMORE";
        // The longer text gets three fifths of the size but at least 26: 60 becomes 36, and 40
        // becomes 26 rather than 24.
        t->fontSize = affordable ? look.fontSize : std::max(26, look.fontSize * 3 / 5);
    }
    if (Image* img = look.image.Get()) img->color = affordable ? look.color : Color{0.42f, 0.45f, 0.50f, 1};
}

Routine ArmoryWin::ShowUnlocked() {
    GameObject* g = g_Unlocked.Get();
    if (!g) co_return;
    g->SetActive(true);
    co_await Seconds(kUnlockedSeconds);
    // Looked up again, because the object may have gone during the wait.
    if (GameObject* again = g_Unlocked.Get()) again->SetActive(false);
}

// Redraws gold, name, lock, prices, levels and gauges for weapon sel. The routine started at the
// end works with selArm instead, so the two must agree; the callers here all pass selArm.
void ArmoryWin::MakeUI(int sel) {
    DataManager* dm = DataManager::I(world());
    UserData* ud = UserData::I(world());
    // Both tables are indexed with sel below and in GaugeCount, so it must lie inside each of
    // them.
    if (sel < 0 || sel >= static_cast<int>(dm->ArmoryDB.size()) ||
        sel >= static_cast<int>(ud->myArmoryList.size())) {
        log::Write("ArmoryWin: weapon " + std::to_string(sel) + " is not in the weapon table");
        return;
    }
    const bool owned = Owned(sel);
    SetText(text_Gold, FormatN0(ud->gold()));
    SetText(text_GunName, dm->ArmoryDB[static_cast<size_t>(sel)].Name);
    log::Write(std::to_string(sel) + (owned ? " True" : " False"));
    Show(g_Lock, !owned);
    const PlayerRules& rules = PlayerRules::Of(world());
    SetText(Text_LockPrice, FormatN0(rules.WeaponPrice(sel)));
    // The buy button belongs to a locked weapon, so its look is refreshed only then.
    if (!owned) ShowAffordable(buyLook_, rules.WeaponPrice(sel));

    for (int k = 0; k < kParts && k < static_cast<int>(SlopList.size()); ++k) {
        Slop& slot = SlopList[static_cast<size_t>(k)];
        const int level = ud->myArmoryList[static_cast<size_t>(sel)][k];
        // Levels are stored from 0 and shown from 1: 0 reads "Lv. 1", 3 reads "Lv. 4" and 4 reads
        // "Max".
        SetText(slot.text_Lv, level <= 3 ? "Lv. " + std::to_string(level + 1) : "Max");
        SetText(slot.text_Value, PartValue(dm->ArmoryDB[static_cast<size_t>(sel)], k, level));
        const int price = rules.UpgradePrice(sel, static_cast<PartKey>(k));
        SetText(slot.text_Price, price < 0 ? std::string("MAX LEVEL") : "UPGRADE  " + FormatN0(price));
        const int c = GaugeCount(sel, k);
        Transform* marker = slot.t_End_pos.Get();
        if (marker) marker->gameObject().SetActive(true);
        for (int i = 0; i < static_cast<int>(slot.g_gauge.size()); ++i) {
            GameObject* seg = slot.g_gauge[static_cast<size_t>(i)].Get();
            if (!seg) continue;
            // With a count of 10, segments 0 to 8 are lit and the marker takes the place of
            // segment 9.
            if (i == c - 1 && marker) PlaceAt(*marker, *seg);
            seg->SetActive(i < c - 1);
        }
    }
    // ChangeEff only turns segments and marker on and off, so the marker's place has to be settled
    // above.
    StartRoutine(ChangeEff());
}

// Fills the gauges from empty, one segment a frame in all four slots side by side. The marker
// comes on at the first step past the lit segments.
Routine ArmoryWin::ChangeEff() {
    for (Slop& slot : SlopList) {
        for (Ref<GameObject>& seg : slot.g_gauge)
            if (GameObject* g = seg.Get()) g->SetActive(false);
        if (Transform* m = slot.t_End_pos.Get()) m->gameObject().SetActive(false);
    }
    // The first slot's gauge sets the number of steps; a slot with fewer segments drops out when
    // it runs out.
    const int steps = SlopList.empty() ? 0 : static_cast<int>(SlopList[0].g_gauge.size());
    for (int i = 0; i < steps; ++i) {
        for (int k = 0; k < kParts && k < static_cast<int>(SlopList.size()); ++k) {
            Slop& slot = SlopList[static_cast<size_t>(k)];
            if (i >= static_cast<int>(slot.g_gauge.size())) continue;
            GameObject* seg = slot.g_gauge[static_cast<size_t>(i)].Get();
            if (!seg) continue;
            // Asked anew at each step, so a run still going when the player moves to another
            // weapon follows the new selArm.
            if (i < GaugeCount(selArm, k) - 1) {
                seg->SetActive(true);
            } else {
                seg->SetActive(false);
                if (Transform* m = slot.t_End_pos.Get()) m->gameObject().SetActive(true);
            }
        }
        co_await NextFrame();
    }
}

void ArmoryWin::StepWeapon(int delta) {
    selArm += delta;
    // The index may be one off either end here; it has to be back in range before MakeUI and
    // MakeGun use it.
    Util::MinMax(selArm, 0, static_cast<int>(UserData::I(world())->myArmoryList.size()) - 1);
    MakeUI(selArm);
    if (MainUI* lobby = MainUI::I(world())) lobby->MakeGun(selArm);
    // The preview belongs to the weapon just left. Hiding the upgrade window below also ends
    // UpgradeEff, which runs only while that window shows.
    RemovePreview();
    Show(g_UpgradeWin, false);
}

void ArmoryWin::Prev() {
    StepWeapon(-1);
}

void ArmoryWin::Next() {
    StepWeapon(+1);
    // From a count of 5, four presses store 4, 3, 2 and 1 and leave the guide showing; the fifth
    // stores 0 and falls through to hide it. Prev doesn't count.
    if (btnGuide_count > 0) {
        --btnGuide_count;
        world().prefs().SetInt(kGuideKey, btnGuide_count);
        world().prefs().Save();
        if (btnGuide_count > 0) return;
    }
    Show(btnGuide_info, false);
}

void ArmoryWin::OpenBuyPopup() {
    // Price and look are refreshed at each opening, since the gold may have changed since the last
    // one.
    SetText(Text_PriceCount, FormatN0(PlayerRules::Of(world()).WeaponPrice(selArm)));
    ShowAffordable(popupLook_, PlayerRules::Of(world()).WeaponPrice(selArm));
    Show(g_BuyPopupWin, true);
}

void ArmoryWin::CloseBuyPopup() {
    Show(g_BuyPopupWin, false);
}

void ArmoryWin::ToShop(int price) {
    // What the shop will say is missing: a price of 1000 with 300 gold gives 700. Never negative,
    // even for a price below the gold held.
    const int missing = std::max(0, price - UserData::I(world())->gold());
    // Closes the armory through its own close button, so everything listening to that button runs
    // as if the player had pressed it.
    if (Button* b = Need(*this, Btn_Close, "Btn_Close")) b->onClick.Invoke();
    if (UIGamePanel* panel = UIGamePanel::instance(world())) panel->ShopOn();
    // The shop is told of the shortage only if ShopOn really brought it up, which is why it is
    // opened first.
    if (ShopWin* shop = world().FindObjectOfType<ShopWin>(true); shop && shop->isActiveAndEnabled()) shop->ShortOfGold(missing);
}

void ArmoryWin::BuyWeapon() {
    switch (PlayerRules::Of(world()).BuyWeapon(selArm)) {
        case PlayerRules::Purchase::ShortOfGold: ToShop(PlayerRules::Of(world()).WeaponPrice(selArm)); return;
        case PlayerRules::Purchase::Bought:
            Show(g_BuyPopupWin, false);
            // Takes the lock off and shows the gold that is left.
            MakeUI(selArm);
            StartRoutine(ShowUnlocked());
            return;
        default: Show(g_BuyPopupWin, false); return;
    }
}

// Opens the upgrade window for the tapped slot. A weapon that isn't owned can't be upgraded, so
// the tap is ignored.
void ArmoryWin::Click_Slot(CustomButton* button) {
    if (!Owned(selArm) || !button) return;
    int k = -1;
    // The slot's place in g_Slot is the part's key, in the order damage, critical, control,
    // bullet. A button outside that list leaves k at -1 and is ignored.
    for (int i = 0; i < static_cast<int>(g_Slot.size()); ++i)
        if (g_Slot[static_cast<size_t>(i)].Get() == &button->gameObject()) {
            k = i;
            break;
        }
    if (k < 0 || k >= kParts) return;
    UserData::myArmory& rec = UserData::I(world())->myArmoryList[static_cast<size_t>(selArm)];
    const int level = rec[k];
    // At level 4 there is nothing more to buy; a window still open for another part is closed.
    if (level > 3) {
        Show(g_UpgradeWin, false);
        return;
    }
    if (Text* lv1 = Text_UpgradeLv1.Get()) {
        // The colour goes on the box around the first level label, which is that label's parent.
        if (Transform* box = lv1->transform().Parent())
            if (Image* img = box->gameObject().GetComponent<Image>())
                img->color = slotLvColor[static_cast<size_t>(k)];
    }
    SetText(Text_UpgradeTitle, slotName[static_cast<size_t>(k)]);
    // Shown from 1, so stored level 0 is offered as 1 to 2.
    SetText(Text_UpgradeLv1, "LV." + Format00(level + 1));
    SetText(Text_UpgradeLv2, "LV." + Format00(level + 2));
    SetText(Text_UpgradePrice, FormatN0(PlayerRules::Of(world()).UpgradePrice(selArm, k)));
    ShowAffordable(upgradeLook_, PlayerRules::Of(world()).UpgradePrice(selArm, k));
    SetText(Text_UpgradeStat, UpgradeStat(DataManager::I(world())->ArmoryDB[static_cast<size_t>(selArm)], k, level));
    // Must be set before the routine starts: UpgradeEff chooses the model by selPart, and
    // BuyUpgrade later buys that part.
    selPart = k;
    // Shown before the routine starts, because UpgradeEff ends as soon as it finds this window
    // hidden.
    Show(g_UpgradeWin, true);
    StartRoutine(UpgradeEff());
}

// Places the next level's model on the lobby's gun and, once a second, swaps it with the part now
// fitted, until the upgrade window is hidden.
Routine ArmoryWin::UpgradeEff() {
    MainUI* lobby = MainUI::I(world());
    {
        const ArmoryData& a = DataManager::I(world())->ArmoryDB[static_cast<size_t>(selArm)];
        const int next = UserData::I(world())->myArmoryList[static_cast<size_t>(selArm)][selPart] + 1;
        const std::vector<Prefab>* models = a.g_part(selPart);
        // Models are listed by level. If there is none for the next level, no preview is made and
        // the fitted part simply stays on.
        GameObject* templ = models && next >= 0 && next < static_cast<int>(models->size())
                                ? (*models)[static_cast<size_t>(next)].Get()
                                : nullptr;
        GameObject* body = lobby ? Live(lobby->Gun_Main) : nullptr;
        if (templ && body) {
            GameObject& copy = world().Instantiate(*templ);
            // Lined up with the gun's body, so the new part sits where the gun stands.
            Util::SameTransform(body->transform(), copy.transform());
            g_part.Reset(&copy);
        }
    }
    float counted = 0;
    for (;;) {
        // Fetched each frame, since the gun may be rebuilt while the window is open.
        GameObject* current = lobby ? lobby->GunPart(selPart) : nullptr;
        if (current && current->destroyRequested()) current = nullptr;
        if (!Shows(g_UpgradeWin)) {
            // The blink may have stopped with the fitted part hidden, so it is turned on before
            // leaving.
            if (current) current->SetActive(true);
            co_return;
        }
        counted += world().time().deltaTime;
        if (counted >= kPreviewInterval) {
            counted = 0;
            GameObject* preview = Live(g_part);
            if (preview) preview->SetActive(!preview->activeSelf());
            // Always the opposite of the preview, so that exactly one of the two shows after a
            // swap; without a preview the part is kept on.
            if (current) current->SetActive(!(preview && preview->activeSelf()));
        }
        co_await NextFrame();
    }
}

void ArmoryWin::CloseUpgrade() {
    RemovePreview();
    Show(g_UpgradeWin, false);
}

// The handle is cleared at once, though the object itself lives on until its destruction is
// carried out, so nothing here can blink or fit it meanwhile.
void ArmoryWin::RemovePreview() {
    if (GameObject* g = Live(g_part)) world().Destroy(g);
    g_part.Reset();
}

void ArmoryWin::BuyUpgrade() {
    switch (PlayerRules::Of(world()).Upgrade(selArm, selPart)) {
        case PlayerRules::Purchase::Bought: break;
        case PlayerRules::Purchase::ShortOfGold: ToShop(PlayerRules::Of(world()).UpgradePrice(selArm, selPart)); return;
        default: return;  // not owned, or the part is at the top already
    }
    UserData* ud = UserData::I(world());
    // Read after the purchase, so it is the new level.
    const int level = ud->myArmoryList[static_cast<size_t>(selArm)][selPart];
    // What was paid and what it bought show with the store; the gauges fill after the effect.
    SetText(text_Gold, FormatN0(ud->gold()));
    if (selPart < static_cast<int>(SlopList.size())) {
        SetText(SlopList[static_cast<size_t>(selPart)].text_Lv, level <= 3 ? "Lv. " + std::to_string(level + 1) : "Max");
        SetText(SlopList[static_cast<size_t>(selPart)].text_Value,
                PartValue(DataManager::I(world())->ArmoryDB[static_cast<size_t>(selArm)], selPart, level));
    }

    // The full redraw waits for the effect; until then only the texts set above are up to date.
    StartRoutine(UpgradeMakeUI(selArm));

    MainUI* lobby = MainUI::I(world());
    if (GameObject* preview = Live(g_part)) {
        // The purchase may fall in the half of the blink when the preview is hidden, and it is
        // about to become the gun's part.
        preview->SetActive(true);
        if (lobby) Util::ChangeObject(PartField(*lobby, selPart), preview);
    } else if (lobby) {
        // No preview model for the new level: the gun shows what that level has.
        lobby->MakeGun(selArm);
    }
    // Cleared without destroying: the model now belongs to the gun, and a later RemovePreview
    // would otherwise take the part off it.
    g_part.Reset();
    Show(g_UpgradeWin, false);
    if (lobby) Util::reBirthEff(Live(lobby->Gun_UpgradeEff));
}

// Redraws the window once the upgrade effect has played out, after a fixed first wait of one
// second.
Routine ArmoryWin::UpgradeMakeUI(int sel) {
    co_await Seconds(kRefreshDelay);
    // Held as Refs, because an effect may be destroyed during the waits; a lost one no longer
    // counts as playing.
    std::vector<Ref<ParticleSystem>> effects;
    if (MainUI* lobby = MainUI::I(world()))
        if (GameObject* eff = Live(lobby->Gun_UpgradeEff))
            for (ParticleSystem* ps : eff->GetComponentsInChildren<ParticleSystem>(true))
                effects.emplace_back(ps);
    bool playing = true;
    // Looping effects are left out of the test below, as they would hold the redraw back for ever.
    // With no effects at all the loop ends after a single frame.
    while (playing) {
        playing = false;
        for (const Ref<ParticleSystem>& ps : effects)
            if (ps && !ps->loop && ps->IsPlaying()) playing = true;
        co_await NextFrame();
    }
    // The player may have stepped to another weapon meanwhile: the window shows that one.
    MakeUI(sel == selArm ? sel : selArm);
}

void ArmoryWin::Describe(Fields<ArmoryWin>& f) {
    // SlopList is not registered: Awake fills its records from the children of g_Slot.
    f.Field("text_Gold", &ArmoryWin::text_Gold)
        .Field("text_GunName", &ArmoryWin::text_GunName)
        .Field("Btn_Close", &ArmoryWin::Btn_Close)
        .Field("Btn_Prev", &ArmoryWin::Btn_Prev)
        .Field("Btn_Next", &ArmoryWin::Btn_Next)
        .Field("btnGuide_info", &ArmoryWin::btnGuide_info)
        .Field("btnGuide_count", &ArmoryWin::btnGuide_count)
        .Field("g_Slot", &ArmoryWin::g_Slot)
        .Field("GaugeMax", &ArmoryWin::GaugeMax)
        .Field("GaugeBaseSegments", &ArmoryWin::GaugeBaseSegments)
        .Field("GaugeLevelSegments", &ArmoryWin::GaugeLevelSegments)
        .Field("g_UpgradeWin", &ArmoryWin::g_UpgradeWin)
        .Field("Text_UpgradeTitle", &ArmoryWin::Text_UpgradeTitle)
        .Field("Text_UpgradeLv1", &ArmoryWin::Text_UpgradeLv1)
        .Field("Text_UpgradeLv2", &ArmoryWin::Text_UpgradeLv2)
        .Field("Text_UpgradePrice", &ArmoryWin::Text_UpgradePrice)
        .Field("Text_UpgradeStat", &ArmoryWin::Text_UpgradeStat)
        .Field("Btn_UpgradeBuy", &ArmoryWin::Btn_UpgradeBuy)
        .Field("Btn_UpgradeClose", &ArmoryWin::Btn_UpgradeClose)
        .Field("g_BuyPopupWin", &ArmoryWin::g_BuyPopupWin)
        .Field("Btn_BuyPopupClose", &ArmoryWin::Btn_BuyPopupClose)
        .Field("Btn_BuyPopupBuy", &ArmoryWin::Btn_BuyPopupBuy)
        .Field("Text_PriceCount", &ArmoryWin::Text_PriceCount)
        .Field("g_Lock", &ArmoryWin::g_Lock)
        .Field("Btn_Buy", &ArmoryWin::Btn_Buy)
        .Field("Text_LockPrice", &ArmoryWin::Text_LockPrice)
        .Field("g_Unlocked", &ArmoryWin::g_Unlocked)
        .Field("slotName", &ArmoryWin::slotName)
        .Field("slotLvColor", &ArmoryWin::slotLvColor)
        .Field("selArm", &ArmoryWin::selArm)
        .Field("selPart", &ArmoryWin::selPart)
        .Field("g_part", &ArmoryWin::g_part)
        .Method("MakeUI", &ArmoryWin::MakeUI)
        .Method("Prev", &ArmoryWin::Prev)
        .Method("Next", &ArmoryWin::Next)
        .Method("BuyWeapon", &ArmoryWin::BuyWeapon)
        .Method("BuyUpgrade", &ArmoryWin::BuyUpgrade)
        .Method("CloseUpgrade", &ArmoryWin::CloseUpgrade);
}

// Checks the loaded settings that the rest of the code indexes or divides by without looking
// again.
void ArmoryWin::Validate(const ArmoryWin& a, LoadContext& ctx) {
    auto four = [&ctx](size_t n, const char* field) {
        // The lists are read with the part's key, so each needs exactly one entry per part.
        if (n == static_cast<size_t>(kParts)) return;
        JsonPathScope p(ctx, field);
        ctx.Fail("needs 4 entries, one per part (damage, critical, control, bullet), found " +
                 std::to_string(n));
    };
    four(a.g_Slot.size(), "g_Slot");
    four(a.GaugeMax.size(), "GaugeMax");
    four(a.slotName.size(), "slotName");
    four(a.slotLvColor.size(), "slotLvColor");
    // The test is written as "not above 0", so a value that isn't a number fails too, as does a
    // zero that GaugeCount would divide by.
    for (size_t i = 0; i < a.GaugeMax.size(); ++i)
        if (!(a.GaugeMax[i] > 0)) {
            JsonPathScope p(ctx, "GaugeMax");
            JsonPathScope q(ctx, i);
            ctx.Fail("a full scale must be above 0");
        }
    // The first segment, the base, four levels' steps and the marker must fit the gauge.
    if (!(a.GaugeBaseSegments >= 0) || a.GaugeLevelSegments < 1 ||
        2 + a.GaugeBaseSegments + 4.0f * static_cast<float>(a.GaugeLevelSegments) > kGaugeScale) {
        // For example a base of 4 with steps of 2 needs 2 + 4 + 8 = 14 segments and fits; steps of
        // 3 would need 18.
        JsonPathScope p(ctx, "GaugeLevelSegments");
        ctx.Fail("2 + GaugeBaseSegments + 4 x GaugeLevelSegments (at least 1) must fit in 14 segments");
    }
}

}  // namespace hf
