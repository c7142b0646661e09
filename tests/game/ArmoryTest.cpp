// The armory, its upgrade window, the shop and the bonus offer on the real scene, driven by taps on
// buttons by name. No ad network is connected: every video button takes its no-video path, and a
// completed video is played by calling the completion action the window hands over, as the ad
// controller does when a network reports the reward.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/anim/ParticleSystem.h"
#include "engine/core/Preferences.h"
#include "engine/core/StateDump.h"
#include "engine/platform/KeepData.h"
#include "engine/platform/Services.h"
#include "engine/ui/Format.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/AdViewBounsWin.h"
#include "game/ui/ArmoryWin.h"
#include "game/ui/CustomButton.h"
#include "game/ui/NotADWin.h"
#include "game/ui/ShopWin.h"
#include "game/ui/UIGamePanel.h"
#include "IngameFixture.h"
#include "game/data/PlayerRules.h"

namespace hf::testing {
namespace {

// The lobby, with gold and owned weapons a test sets before the profile loads.
class ArmoryScene : public IngameScene {
public:
    // Tests here begin with taps in the lobby and start a run themselves with Btn_Go.
    bool StartsInPlay() const override { return false; }
    // Ownership is stored as the text "True" under armBuy plus the weapon's index, the form a
    // purchase writes too. The selArm key is written only when a test picks a weapon, because some
    // tests check that it stays absent.
    void Configure() override {
        w.prefs().SetInt("text_gold", startGold);
        for (int i : owned) w.prefs().SetString("armBuy" + std::to_string(i), "True");
        if (selected >= 0) w.prefs().SetInt("selArm", selected);
    }
    void SetUp() override {
        IngameScene::SetUp();
        // Read after the base set-up, so saves made while the scene loads are not counted against
        // a test.
        saves0 = Saves();
    }

    // Tests also use this after the window has closed, to see that its preview is gone. The result
    // is dereferenced unchecked, so the scene must hold the window.
    ArmoryWin& Armory() const { return *w.FindObjectOfType<ArmoryWin>(true); }
    ShopWin& Shop() const { return *w.FindObjectOfType<ShopWin>(true); }
    MainUI& Lobby() { return *MainUI::I(w); }
    // The cast to a reference throws std::bad_cast if the preferences are not the in-memory kind,
    // so a wrong set-up fails loudly instead of giving a wrong count.
    int Saves() { return dynamic_cast<MemoryPreferences&>(w.prefs()).SaveCount(); }
    // The armory opened and its gauges settled.
    void OpenArmory() {
        // A failed ASSERT returns from this helper only, so the calling test runs on and its own
        // checks fail as well.
        Tap("Btn_Armory");
        ASSERT_EQ(Window(), "armory");
        Settle();
    }
    // A gauge lights one segment a frame and has 14 of them, so 20 frames fill it from empty with
    // some to spare.
    void Settle() { Steps(20); }
    // Steps with the next button only and relies on the wrap-around to reach a lower index. An
    // index outside the weapon table would never match and the loop would not end. Each press also
    // counts towards the hint's five.
    void ShowWeapon(int sel) {
        while (Armory().selArm != sel) Tap("Btn_Next");
        Settle();
    }
    std::string GunName() { return Lobby().Gun_Main->name(); }
    // Counts the active segments wherever they stand; that they are the first ones without gaps is
    // checked separately in the Gauge test.
    int Lit(int slot) const {
        int n = 0;
        for (const Ref<GameObject>& g : Armory().SlopList[static_cast<size_t>(slot)].g_gauge)
            n += g->activeSelf() ? 1 : 0;
        return n;
    }
    GameObject& Marker(int slot) const {
        return Armory().SlopList[static_cast<size_t>(slot)].t_End_pos->gameObject();
    }
    // Gives a reference into the live profile, so a test can set levels directly. Nothing on
    // screen follows such a write until the armory is opened or MakeUI is called.
    UserData::myArmory& Record(int sel) const { return ud->myArmoryList[static_cast<size_t>(sel)]; }

    // A subclass must set these three before it calls ArmoryScene::Configure, since that call is
    // what stores them.
    int startGold = 1000;
    std::vector<int> owned;
    // -1 stores no selection, which leaves the player on weapon 0.
    int selected = -1;
    int saves0 = 0;
};

TEST_F(ArmoryScene, OpensOnTheSelectedWeaponWithItsGoldNameAndLevels) {
    OpenArmory();
    EXPECT_EQ(Armory().text_Gold->text, "1,000");
    EXPECT_EQ(Armory().text_GunName->text, dm->ArmoryDB[0].Name);
    EXPECT_FALSE(Shown("ArmoryWin/Slots/Lock")) << "the first weapon is owned";
    EXPECT_FALSE(Shown("ArmoryWin/BuyPopup"));
    EXPECT_FALSE(Shown("ArmoryWin/UpgradeWin"));
    EXPECT_FALSE(Shown("MainUI"));
    EXPECT_EQ(DumpState(w)["window"], "armory");
    // The gauge cases below depend on this number: a fill that would pass 14 segments stops there
    // and has no place left for its end marker.
    EXPECT_EQ(Armory().SlopList[0].g_gauge.size(), 14u);
    EXPECT_EQ(Obj("GunStand")->GetComponent<Animator>()->CurrentState(), "Stand_Turn")
        << "the gun turns on its stand";
    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
    EXPECT_EQ(Obj("GunStand")->GetComponent<Animator>()->CurrentState(), "Stand_Idle");
}

// From weapon 0 one step back lands on the last index, and one step forward from there returns to
// 0. The lobby gun is rebuilt with each step, even for a weapon that is not owned.
TEST_F(ArmoryScene, StepsWrapAroundBothWaysAndTheLobbyGunFollows) {
    OpenArmory();
    const int last = static_cast<int>(dm->ArmoryDB.size()) - 1;
    Tap("Btn_Prev");
    EXPECT_EQ(Armory().selArm, last);
    EXPECT_EQ(Armory().text_GunName->text, dm->ArmoryDB[static_cast<size_t>(last)].Name);
    EXPECT_EQ(GunName(), dm->ArmoryDB[static_cast<size_t>(last)].g_Main->name());
    EXPECT_TRUE(Shown("ArmoryWin/Slots/Lock")) << "not owned";
    Tap("Btn_Next");
    EXPECT_EQ(Armory().selArm, 0);
    EXPECT_EQ(GunName(), "Gun1_Main");
    EXPECT_FALSE(Shown("ArmoryWin/Slots/Lock"));
}

TEST_F(ArmoryScene, TheHintStaysForFivePressesOfNextThenHidesForGood) {
    OpenArmory();
    // The key must be absent at first, so that the count seen below starts from its built-in five
    // and not from a stored value.
    ASSERT_FALSE(w.prefs().HasKey("ArmoryGuideChk"));
    for (int press = 1; press <= 4; ++press) {
        Tap("Btn_Next");
        EXPECT_TRUE(Shown("ArmoryWin/TopRight/GuideInfo")) << press;
        // The stored number is the presses left: 4 after the first press, 1 after the fourth. The
        // default of -1 tells a missing key from a stored 0.
        EXPECT_EQ(w.prefs().GetInt("ArmoryGuideChk", -1), 5 - press);
    }
    Tap("Btn_Prev");
    EXPECT_TRUE(Shown("ArmoryWin/TopRight/GuideInfo")) << "only next counts";
    Tap("Btn_Next");
    EXPECT_FALSE(Shown("ArmoryWin/TopRight/GuideInfo"));
    EXPECT_EQ(w.prefs().GetInt("ArmoryGuideChk", -1), 0);
    // Measured from the end of the set-up, so this also shows that opening the armory and stepping
    // back do not save.
    EXPECT_EQ(Saves() - saves0, 5) << "saved at each counted press";
    Tap("Btn_Next");
    EXPECT_EQ(w.prefs().GetInt("ArmoryGuideChk", -1), 0) << "never below 0";

    Tap("Btn_Close");
    Tap("Btn_Armory");
    Settle();
    EXPECT_FALSE(Shown("ArmoryWin/TopRight/GuideInfo")) << "hidden on later visits";
}

// Stores the count as already used up, the state that five presses in an earlier session would
// leave.
class Returning : public ArmoryScene {
    void Configure() override {
        ArmoryScene::Configure();
        w.prefs().SetInt("ArmoryGuideChk", 0);
    }
};
TEST_F(Returning, APlayerWhoStepsThroughNoLongerSeesTheHint) {
    OpenArmory();
    EXPECT_FALSE(Shown("ArmoryWin/TopRight/GuideInfo"));
}

struct LevelCase {
    int level;
    const char* text;
};
class LevelText : public ArmoryScene, public ::testing::WithParamInterface<LevelCase> {};
TEST_P(LevelText, ShowsTheNextLevelsNumberOrMax) {
    // Indexing a record by part reaches its level: 0 is damage, 1 critical and 3 bullets. The
    // levels are set before the armory opens, because opening is what draws the texts.
    for (int k = 0; k < 4; ++k) Record(0)[k] = GetParam().level;
    OpenArmory();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Armory().SlopList[static_cast<size_t>(k)].text_Lv->text, GetParam().text) << k;
}
// Levels count from 0 and the card names the next one, so level 2 reads "Lv. 3". Level 4 is the
// top and has no next.
INSTANTIATE_TEST_SUITE_P(Levels, LevelText,
                         ::testing::Values(LevelCase{0, "Lv. 1"}, LevelCase{1, "Lv. 2"},
                                           LevelCase{2, "Lv. 3"}, LevelCase{3, "Lv. 4"}, LevelCase{4, "Max"}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

// The damage gauge at full scale 30, 4 base segments and 2 a level: segments lit (one at the least)
// and where the end marker stands (-1: hidden).
struct GaugeCase {
    const char* name;
    float damage;  // at level 0
    int level;
    int levelSegments;
    int lit;
    // Index of the segment where the marker stands, which is the first unlit one: with 13 lit,
    // segments 0 to 12, it is 13.
    int marker;
};
class Gauge : public ArmoryScene, public ::testing::WithParamInterface<GaugeCase> {};
// The armory is opened and settled with its own numbers first; the scale, segment counts, damage
// and level are then replaced and MakeUI draws them. Setting them earlier would let the opening
// draw start the fill.
TEST_P(Gauge, LightsOneSegmentAFrameUpToTheEndMarker) {
    OpenArmory();
    const GaugeCase& c = GetParam();
    Armory().GaugeMax[0] = 30;
    Armory().GaugeBaseSegments = 4;
    Armory().GaugeLevelSegments = c.levelSegments;
    dm->ArmoryDB[0].damageMax[0] = c.damage;
    Record(0).damageLv = c.level;
    Armory().MakeUI(0);
    // The fill starts from nothing in the frame of the refresh and grows a segment a frame.
    EXPECT_LE(Lit(0), 1);
    // The limits of 1 and then 2 are upper bounds: they catch a gauge that jumps to its full
    // length, without fixing the exact frame in which the first segment lights.
    runner.Step();
    EXPECT_LE(Lit(0), 2);
    Settle();
    EXPECT_EQ(Lit(0), c.lit);
    const ArmoryWin::Slop& slot = Armory().SlopList[0];
    // The count alone would also accept gaps, so each of the first segments is checked by itself.
    for (int i = 0; i < c.lit; ++i) EXPECT_TRUE(slot.g_gauge[static_cast<size_t>(i)]->activeSelf()) << i;
    EXPECT_EQ(Marker(0).activeSelf(), c.marker >= 0);
    if (c.marker >= 0) {
        // The marker is placed on a segment's own position, so both coordinates are compared with
        // that segment and not with fixed numbers.
        Vec2 at = Marker(0).GetComponent<RectTransform>()->anchoredPosition();
        Vec2 seg =
            slot.g_gauge[static_cast<size_t>(c.marker)]->GetComponent<RectTransform>()->anchoredPosition();
        EXPECT_FLOAT_EQ(at.x, seg.x);
        EXPECT_FLOAT_EQ(at.y, seg.y);
    }
}
// HalfAtLevelOne: 15 of 30 gives 2 of the 4 base segments, one level adds 2, and one more makes 5
// lit, with the marker at index 5. AboveFullScaleCountsAsFull takes 40 as 30, so 4 + 0 + 1 = 5.
// BeyondTheSegments would come to 4 + 12 + 1 = 17, is cut to the 14 there are, and hides its
// marker.
INSTANTIATE_TEST_SUITE_P(Counts, Gauge,
                         ::testing::Values(GaugeCase{"FullScaleAtTheTop", 30, 4, 2, 13, 13},
                                           GaugeCase{"HalfAtLevelOne", 15, 1, 2, 5, 5},
                                           GaugeCase{"OneSegmentAtTheLeast", 3, 0, 2, 1, 1},
                                           GaugeCase{"AboveFullScaleCountsAsFull", 40, 0, 2, 5, 5},
                                           GaugeCase{"BeyondTheSegments", 30, 4, 3, 14, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every level bought moves each gauge by two segments or more, on every weapon of the shipped
// tables, and the marker still shows at the top level (the move is seen).
TEST_F(ArmoryScene, EveryLevelOfEveryWeaponMovesEachGaugeByTwoSegmentsOrMore) {
    OpenArmory();
    // The marker counts as one visible step, so a marker that vanished at a higher level would
    // reduce the measured move.
    auto shown = [&](int k) { return Lit(k) + (Marker(k).activeSelf() ? 1 : 0); };
    for (int sel = 0; sel < static_cast<int>(dm->ArmoryDB.size()); ++sel) {
        ShowWeapon(sel);
        // Starts again for each weapon, so levels are compared only within one weapon; level 0
        // just fills it in.
        std::array<int, ArmoryWin::kParts> before{};
        for (int level = 0; level <= 4; ++level) {
            // All parts get the same level in one pass, and the write works whether or not the
            // weapon is owned, so nothing has to be bought to walk the tables.
            for (int k = 0; k < ArmoryWin::kParts; ++k) Record(sel)[k] = level;
            Armory().MakeUI(sel);
            Settle();
            for (int k = 0; k < ArmoryWin::kParts; ++k) {
                const std::string at = dm->ArmoryDB[static_cast<size_t>(sel)].Name + " part " + std::to_string(k) +
                                       " level " + std::to_string(level);
                EXPECT_TRUE(Marker(k).activeSelf()) << at;
                EXPECT_GE(Lit(k), 1) << at << ": no part reads as empty";
                // The text is compared with the shared formatting function, so card and gauge are
                // checked for the same weapon, part and level.
                EXPECT_EQ(Armory().SlopList[static_cast<size_t>(k)].text_Value->text,
                          ArmoryWin::PartValue(dm->ArmoryDB[static_cast<size_t>(sel)], k, level))
                    << at << ": the card says what its gauge measures";
                if (level > 0) {
                    EXPECT_GE(shown(k) - before[static_cast<size_t>(k)], 2) << at;
                }
                before[static_cast<size_t>(k)] = shown(k);
            }
        }
    }
}

// On a short screen the armory frames the gun above the cards and the lobby between its side
// columns (the picture scaled and moved), each its own way; once a run starts the picture is the
// plain one again, exactly, before the first shot can be aimed, so play never aims through a framing.
TEST_F(ArmoryScene, TheGunsFramingIsUndoneWhenARunStarts) {
    w.input().SetScreen(844, 390, 160);
    StepSeconds(2.5f);  // the lobby laid out for the screen, its framing reached
    ASSERT_EQ(Window(), "lobby");
    // The lobby's framing is remembered here, to compare it with the armory's and with the one
    // reached after coming back.
    const float lobbyScale = MainCam().frameScale;
    const Vec2 lobbyShift = MainCam().frameShift;
    EXPECT_LT(lobbyScale, 1.0f) << "the lobby's gun made smaller to fit above the PLAY row";
    OpenArmory();
    StepSeconds(0.6f);
    EXPECT_LT(MainCam().frameScale, 0.9f) << "the gun made smaller to fit between the plate and the cards";
    EXPECT_NE(MainCam().frameShift, lobbyShift) << "the armory frames the gun its own way";
    Tap("Btn_Close");
    ASSERT_EQ(Window(), "lobby");
    StepSeconds(2.5f);
    // A small tolerance is enough here because the framing is reached again through a blend. The
    // checks after the run starts ask for exactly 1 and exactly (0, 0).
    EXPECT_NEAR(MainCam().frameScale, lobbyScale, 1e-3f) << "back in the lobby, its framing again";
    EXPECT_NEAR(glm::length(MainCam().frameShift - lobbyShift), 0, 1e-3f);
    Tap("Btn_Go");
    // The framing is read only once the run accepts input, the earliest moment at which a shot
    // could be aimed.
    WaitForInput();
    EXPECT_EQ(MainCam().frameScale, 1.0f);
    EXPECT_EQ(MainCam().frameShift, Vec2(0, 0));
}

// A new screen (as at the start) has no watched picture to blend from: the lobby's framing is taken
// at once, in the frames where the layout settles, and no frames of a blend follow (each would be
// drawn: a start that keeps the page busy).
TEST_F(ArmoryScene, ANewScreenTakesTheLobbysFramingAtOnce) {
    w.input().SetScreen(844, 390, 160);
    // Read after the screen changes but before a frame runs, so the first jump to the lobby's
    // framing counts as a change too.
    float scale = MainCam().frameScale;
    Vec2 shift = MainCam().frameShift;
    int changes = 0;
    // 150 frames are 2.5 s at 60 frames a second, the time the test above gives the framing to
    // settle. A blend over that time would show as many changes.
    for (int i = 0; i < 150; ++i) {
        runner.Step();
        // The comparison is exact on purpose, so even a tiny blend step counts as a frame that
        // moved the picture.
        if (MainCam().frameScale != scale || MainCam().frameShift != shift) ++changes;
        scale = MainCam().frameScale;
        shift = MainCam().frameShift;
    }
    EXPECT_LT(scale, 1.0f) << "the lobby frames the gun at 844x390";
    EXPECT_LE(changes, 3) << "frames that moved the picture after the new screen";
}

// The gun turns on its stand while the armory is up; the framing widens at most while the first
// turn shows it wider, then holds still: through a whole second turn the picture does not move.
TEST_F(ArmoryScene, TheArmorysFramingHoldsStillWhileTheGunTurns) {
    w.input().SetScreen(844, 390, 160);
    Steps(2);
    OpenArmory();
    StepSeconds(12.5f);  // one whole turn of the stand (12 s) and the blend
    ASSERT_LT(MainCam().frameScale, 1.0f) << "the armory frames the gun at 844x390";
    const float scale = MainCam().frameScale;
    const Vec2 shift = MainCam().frameShift;
    // 720 frames, one further whole turn of 12 s. ASSERT ends the test at the first frame that
    // moves instead of reporting every later one.
    for (int i = 0; i < 12 * 60; ++i) {
        runner.Step();
        ASSERT_EQ(MainCam().frameScale, scale) << "frame " << i << " of the second turn";
        ASSERT_EQ(MainCam().frameShift, shift) << "frame " << i << " of the second turn";
    }
}

TEST_F(ArmoryScene, BuyingShortOfGoldClosesTheArmoryOpensTheShopAndStoresNothing) {
    OpenArmory();
    ShowWeapon(1);
    // The whole test rests on weapon 1 costing more than the 1,000 gold of the default start; a
    // cheaper table entry stops it here.
    ASSERT_GT(dm->ArmoryDB[1].price, 1000);
    EXPECT_EQ(Armory().Text_LockPrice->text, FormatN0(dm->ArmoryDB[1].price)) << "before BUY is pressed";
    Tap("Btn_Buy");
    EXPECT_TRUE(Shown("ArmoryWin/BuyPopup"));
    EXPECT_EQ(Armory().Text_PriceCount->text, FormatN0(dm->ArmoryDB[1].price));
    // Only the missing part is named: at a price of 1,500 it would read "NEED 500".
    const std::string need = "NEED " + FormatN0(dm->ArmoryDB[1].price - 1000);
    EXPECT_EQ(Armory().Btn_BuyPopupBuy->transform().Find("Label")->GetComponent<Text>()->text, need + "\nMORE")
        << "short of gold, BUY says how much is missing";
    Tap("Btn_BuyPopupBuy");
    EXPECT_EQ(Window(), "shop") << "and a tap still leads to the shop";
    EXPECT_EQ(Shop().text_Title->text, need + " MORE GOLD") << "the shop says why it opened";
    EXPECT_FALSE(Shown("ArmoryWin"));
    // The failed purchase must leave both the profile and the preferences as they were: gold,
    // ownership, the stored key and the selection are each checked.
    EXPECT_EQ(ud->gold(), 1000);
    EXPECT_FALSE(Record(1).b_buyed);
    EXPECT_FALSE(w.prefs().HasKey("armBuy1"));
    EXPECT_EQ(ud->selArm, 0);
    // One frame runs before the gun is read, as in the other tests that leave the armory on a
    // weapon the player has not selected.
    Steps(1);
    EXPECT_EQ(GunName(), "Gun1_Main") << "the lobby gun is the player's own again";
    // The shop is closed and opened again from the lobby, to show that the title of the short
    // purchase does not stick.
    Key(hf::Key::Escape);
    Tap("Btn_Shop");
    EXPECT_EQ(Shop().text_Title->text, "SHOP") << "opened by the player";
}

TEST_F(ArmoryScene, MoreGunsStepsToTheNextWeapon) {
    OpenArmory();
    // The hint panel is a button as well, and a tap on it does the same step as Btn_Next.
    ASSERT_TRUE(Clickable("GuideInfo"));
    Tap("GuideInfo");
    EXPECT_EQ(Armory().selArm, 1);
    EXPECT_EQ(Armory().text_GunName->text, dm->ArmoryDB[1].Name);
}

// The gold is set before the base call, which writes it to the preferences.
class Rich : public ArmoryScene {
    void Configure() override {
        startGold = 50000;
        ArmoryScene::Configure();
    }
};

TEST_F(Rich, BuyingWeaponThreeStoresItAndLeavingOnItSelectsIt) {
    OpenArmory();
    ShowWeapon(3);
    Tap("Btn_Buy");
    // Counted after the buy question is up, so that only saves made by the purchase itself are
    // seen below.
    const int saves = Saves();
    Tap("Btn_BuyPopupBuy");
    EXPECT_FALSE(Shown("ArmoryWin/BuyPopup"));
    EXPECT_FALSE(Shown("ArmoryWin/Slots/Lock"));
    EXPECT_EQ(w.prefs().GetString("armBuy3"), "True");
    EXPECT_TRUE(Record(3).b_buyed);
    EXPECT_EQ(ud->gold(), 50000 - dm->ArmoryDB[3].price);
    EXPECT_EQ(Armory().text_Gold->text, FormatN0(ud->gold()));
    EXPECT_GT(Saves(), saves);
    // Buying and selecting are separate steps: the selection changes when the armory is closed on
    // an owned weapon, which the end of this test checks in the profile and in the preferences.
    EXPECT_EQ(ud->selArm, 0) << "bought, not yet selected";
    EXPECT_TRUE(Shown("ArmoryWin/Unlocked")) << "the purchase is seen";
    for (int k = 0; k < ArmoryWin::kParts; ++k)
        EXPECT_EQ(Armory().SlopList[static_cast<size_t>(k)].text_Price->text,
                  "UPGRADE  " + FormatN0(PlayerRules::Of(w).UpgradePrice(3, k)))
            << "the cards say their prices, part " << k;
    // The extra tenth of a second keeps the check clear of the exact frame in which the notice
    // goes.
    StepSeconds(ArmoryWin::kUnlockedSeconds + 0.1f);
    EXPECT_FALSE(Shown("ArmoryWin/Unlocked")) << "for a moment";

    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
    EXPECT_EQ(ud->selArm, 3);
    EXPECT_EQ(w.prefs().GetInt("selArm", -1), 3);
    // Object names count weapons from 1 while indexes count from 0, so index 3 is Gun4.
    EXPECT_EQ(GunName(), "Gun4_Main");
}

// The platform is asked to keep the stored data at the first purchase, and only then: not for
// looking round the armory or for a purchase short of gold, and not again once the profile says it
// asked (stored in the purchase's own save).
class CountedKeepData : public KeepData {
public:
    // Holds a reference and not a count of its own, so the test can still read the number after
    // the service has been handed over. The counter must exist as long as asks can come.
    explicit CountedKeepData(int& asks) : asks_(asks) {}
    void Ask() override { ++asks_; }

private:
    int& asks_;
};
struct KeepDataCase {
    const char* name;
    int gold;
    bool askedBefore;  // stored by an earlier purchase
    // Both are running totals since the start, so 1 and 1 means that the upgrade added no second
    // ask.
    int asksAfterBuy, asksAfterUpgrade;
};
class KeepDataAsk : public ArmoryScene, public ::testing::WithParamInterface<KeepDataCase> {
    // The counting service is registered with the settings, before the test makes its first tap,
    // so no ask can slip past it.
    void Configure() override {
        startGold = GetParam().gold;
        if (GetParam().askedBefore) w.prefs().SetInt("keepDataAsked", 1);
        Platform(w).Register<KeepData>(std::make_unique<CountedKeepData>(asks));
        ArmoryScene::Configure();
    }

public:
    int asks = 0;
};
TEST_P(KeepDataAsk, AtTheFirstPurchaseOnce) {
    const KeepDataCase& c = GetParam();
    OpenArmory();
    ShowWeapon(1);
    Tap("Btn_Buy");
    EXPECT_EQ(asks, 0) << "looking and the buy question ask nothing";
    // Taken just before the confirming tap, so the difference below belongs to the purchase alone.
    const int saves = Saves();
    Tap("Btn_BuyPopupBuy");
    EXPECT_EQ(asks, c.asksAfterBuy) << "the weapon's purchase";
    // The branch follows what really happened: after a purchase the armory is still up and an
    // upgrade can be tried, while a purchase short of gold has led to the shop, where there is no
    // slot to tap.
    if (Record(1).b_buyed) {
        // Exactly one save means that gold, weapon and asked flag are stored together; a second
        // save for the flag would fail here.
        EXPECT_EQ(Saves() - saves, 1) << "asked, and remembered in the purchase's one save";
        EXPECT_EQ(w.prefs().GetInt("keepDataAsked", 0), 1);
        Tap("Slot_Damage");
        Tap("Btn_UpgradeBuy");
        EXPECT_EQ(Record(1).damageLv, 1);
    } else {
        EXPECT_FALSE(w.prefs().HasKey("keepDataAsked")) << "nothing bought, nothing to remember";
    }
    EXPECT_EQ(asks, c.asksAfterUpgrade) << "after an upgrade too";
}
// 5,000 gold pays for weapon 1 and its first damage level, while 1,000 does not reach the weapon's
// price. Only the first case starts without the flag and completes a purchase, so only it asks.
const KeepDataCase kKeepData[] = {
    {"FirstPurchase", 5000, false, 1, 1},
    {"AskedBefore", 5000, true, 0, 0},
    {"ShortOfGold", 1000, false, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Armory, KeepDataAsk, ::testing::ValuesIn(kKeepData),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArmoryScene, LeavingOnAWeaponNotOwnedRebuildsTheLobbyGunForTheSelectedOne) {
    OpenArmory();
    ShowWeapon(2);
    // While browsing, the lobby gun shows the weapon looked at, so closing has to put the selected
    // one back.
    EXPECT_EQ(GunName(), "Gun3_Main");
    Tap("Btn_Close");
    Steps(1);
    EXPECT_EQ(ud->selArm, 0);
    // The key was never stored in this test, so its absence shows that leaving on a weapon not
    // owned writes no selection at all.
    EXPECT_FALSE(w.prefs().HasKey("selArm"));
    EXPECT_EQ(GunName(), "Gun1_Main");
}

TEST_F(ArmoryScene, SlotsOfAWeaponNotOwnedDoNotOpen) {
    OpenArmory();
    ShowWeapon(1);
    auto* slot = Obj("ArmoryWin/Slots/Slot_Damage")->GetComponent<CustomButton>();
    Armory().Click_Slot(slot);  // the lock cover keeps taps off it; a click from code is ignored too
    EXPECT_FALSE(Shown("ArmoryWin/UpgradeWin"));
    // No preview part may be made either, since it would be left hanging on the lobby gun with no
    // window to remove it.
    EXPECT_FALSE(Armory().g_part);
}

// The critical slot's upgrade window at a level.
struct WindowCase {
    int level;
    const char* lv1;
    const char* lv2;
};
class UpgradeTexts : public ArmoryScene, public ::testing::WithParamInterface<WindowCase> {};
TEST_P(UpgradeTexts, NameThePartItsLevelsAndThePriceOfTheNext) {
    // Set before the armory opens. The window counts from 1, so level 3 reads LV.04 going to
    // LV.05.
    Record(0).criticalLv = GetParam().level;
    OpenArmory();
    Tap("Slot_Critical");
    EXPECT_EQ(Window(), "upgrade");
    EXPECT_EQ(DumpState(w)["window"], "upgrade");
    EXPECT_EQ(Armory().Text_UpgradeTitle->text, "CRITICAL");
    EXPECT_EQ(Armory().Text_UpgradeLv1->text, GetParam().lv1);
    EXPECT_EQ(Armory().Text_UpgradeLv2->text, GetParam().lv2);
    // The price table is indexed by the level being bought: from level 0 the price is entry 1,
    // from level 3 entry 4.
    EXPECT_EQ(Armory().Text_UpgradePrice->text,
              FormatN0(dm->ArmoryDB[0].criticalPrice[static_cast<size_t>(GetParam().level + 1)]));
    // The colour sits on the image that is the label's parent, not on the text.
    const Color box =
        Armory().Text_UpgradeLv1->transform().Parent()->gameObject().GetComponent<Image>()->color;
    EXPECT_FLOAT_EQ(box.r, 0.99609375f);
    EXPECT_FLOAT_EQ(box.g, 0.32421875f);
    EXPECT_FLOAT_EQ(box.b, 0.65625f);
    // The selected part uses the same index as the slot list, where critical is 1.
    EXPECT_EQ(Armory().selPart, 1);
}
INSTANTIATE_TEST_SUITE_P(Levels, UpgradeTexts,
                         ::testing::Values(WindowCase{0, "LV.01", "LV.02"}, WindowCase{3, "LV.04", "LV.05"}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

// The upgrade window says what the level changes, in numbers, for each part.
TEST_F(ArmoryScene, TheUpgradeWindowShowsTheNumbersTheLevelChanges) {
    OpenArmory();
    const ArmoryData& a = dm->ArmoryDB[0];
    // The cast drops any fraction, so damage is shown in whole numbers.
    auto i = [](float v) { return std::to_string(static_cast<int>(v)); };
    // Entry 0 of each array is the value at the present level and entry 1 the value after the
    // purchase, for a weapon still at level 0.
    const std::pair<const char*, std::string> slots[] = {
        {"Slot_Damage", "DAMAGE " + i(a.damageMin[0]) + "-" + i(a.damageMax[0]) + "  \u2192  " + i(a.damageMin[1]) + "-" + i(a.damageMax[1])},
        {"Slot_Bullet", "BULLETS " + std::to_string(a.bullet[0]) + "  \u2192  " + std::to_string(a.bullet[1])},
    };
    for (const auto& [slot, text] : slots) {
        Tap(slot);
        EXPECT_EQ(Armory().Text_UpgradeStat->text, text) << slot;
        // The window is closed each time, so that the next tap reaches a slot again and opens the
        // window for that part.
        Tap("Btn_UpgradeClose");
    }
    Tap("Slot_Critical");
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // prefix; the numbers after it are left open.
    EXPECT_EQ(Armory().Text_UpgradeStat->text.rfind("CRITICAL \u00d7", 0), 0u) << Armory().Text_UpgradeStat->text;
}

// Weapon 2 is owned and selected from the start, so the armory opens on it and the tests can go
// straight to its slots.
class OwnsWeaponTwo : public ArmoryScene {
    void Configure() override {
        startGold = 5000;
        owned = {2};
        selected = 2;
        ArmoryScene::Configure();
    }
};

TEST_F(OwnsWeaponTwo, UpgradingPartOneStoresItsLevelAndTakesExactlyItsPrice) {
    OpenArmory();
    ASSERT_EQ(Armory().selArm, 2);
    Tap("Slot_Critical");
    const int saves = Saves();
    Tap("Btn_UpgradeBuy");
    // The key is arm, the weapon's index, a space and the part's index, so this is weapon 2, part
    // 1. It holds the level.
    EXPECT_EQ(w.prefs().GetInt("arm2 1", -1), 1);
    EXPECT_EQ(Record(2).criticalLv, 1);
    EXPECT_EQ(ud->gold(), 5000 - dm->ArmoryDB[2].criticalPrice[1]);
    EXPECT_EQ(Saves() - saves, 1) << "the gold and the level, saved together at once";
    EXPECT_FALSE(Shown("ArmoryWin/UpgradeWin"));
    EXPECT_EQ(Window(), "armory");
    // The gun's part is read one frame after the purchase, when the preview has taken the old
    // part's place.
    Steps(1);
    ASSERT_TRUE(Lobby().Gun_Critical);
    // A part's name gives the weapon counted from 1, the part and its level: index 2, critical,
    // level 1.
    EXPECT_EQ(Lobby().Gun_Critical->name(), "Gun3_Critical_1") << "the preview became the gun's part";
    EXPECT_TRUE(Lobby().Gun_Critical->activeSelf());
    EXPECT_FALSE(Armory().g_part);
    EXPECT_TRUE(Lobby().Gun_UpgradeEff->activeSelf()) << "the effect replays";
}

TEST_F(OwnsWeaponTwo, AnUpgradeShortOfGoldClosesTheArmoryOpensTheShopAndStoresNothing) {
    // Sets the gold to the highest amount that must still be refused: for a price of 800 it would
    // be 799.
    ud->gold(dm->ArmoryDB[2].bulletPrice[1] - 1);
    OpenArmory();
    Tap("Slot_Bullet");
    Text* label = Armory().Btn_UpgradeBuy->transform().Find("Label")->GetComponent<Text>();
    // The button breaks the sentence over two lines, while the shop's title puts the same amount
    // on one line and adds GOLD.
    EXPECT_EQ(label->text, "NEED 1\nMORE") << "one gold short";
    Tap("Btn_UpgradeBuy");
    EXPECT_EQ(Window(), "shop");
    EXPECT_EQ(Shop().text_Title->text, "NEED 1 MORE GOLD");
    EXPECT_EQ(Record(2).bulletLv, 0);
    EXPECT_FALSE(w.prefs().HasKey("arm2 3"));
    EXPECT_EQ(ud->gold(), dm->ArmoryDB[2].bulletPrice[1] - 1);
    Steps(1);
    // The part at level 0 must be back and visible, because the preview may have hidden it while
    // the two took turns.
    EXPECT_EQ(Lobby().Gun_Bullet->name(), "Gun3_Bullet_0") << "no preview left on the gun";
    EXPECT_TRUE(Lobby().Gun_Bullet->activeSelf());
}

// Weapon 0 starts with its damage part at level 3, one purchase below the top, so a single buy
// reaches Max.
class TopPart : public ArmoryScene {
    void Configure() override {
        startGold = 50000;
        ArmoryScene::Configure();
        w.prefs().SetInt("arm0 0", 3);
    }
};

TEST_F(TopPart, ALevelThreeUpgradeShowsMaxAfterTheEffectAndTheSlotNoLongerOpens) {
    OpenArmory();
    Tap("Slot_Damage");
    Tap("Btn_UpgradeBuy");
    EXPECT_EQ(Armory().SlopList[0].text_Lv->text, "Max") << "with the purchase";
    // Three seconds cover the delayed refresh after the effect, which must not put an older text
    // back.
    StepSeconds(3);
    EXPECT_EQ(Armory().SlopList[0].text_Lv->text, "Max");
    // At the top level there is nothing left to buy, so the tap may open neither the window nor a
    // preview.
    Tap("Slot_Damage");
    EXPECT_FALSE(Shown("ArmoryWin/UpgradeWin"));
    EXPECT_FALSE(Armory().g_part);
}

TEST_F(ArmoryScene, ThePreviewAlternatesEachSecondAndClosingRestoresTheCurrentPart) {
    OpenArmory();
    Tap("Slot_Control");
    // Plain pointers are kept for the comparison over time. The preview's may not be used after
    // the window closes, since that object is then gone; the current part stays on the gun.
    GameObject* current = Lobby().Gun_Control.Get();
    GameObject* preview = Armory().g_part.Get();
    ASSERT_TRUE(current && preview);
    EXPECT_EQ(preview->name(), "Gun1_Control_1");
    EXPECT_EQ(preview->transform().Parent(), current->transform().Parent()) << "on the lobby gun";
    // The checks fall in the middle of each second, at 0.5, 1.5 and 2.5 s, away from the moments
    // of change: both parts, then only the current one, then only the preview.
    StepSeconds(0.5f);
    EXPECT_TRUE(current->activeSelf() && preview->activeSelf()) << "both in the first second";
    StepSeconds(1.0f);
    EXPECT_TRUE(current->activeSelf());
    EXPECT_FALSE(preview->activeSelf());
    StepSeconds(1.0f);
    EXPECT_FALSE(current->activeSelf());
    EXPECT_TRUE(preview->activeSelf());

    Armory().CloseUpgrade();
    EXPECT_FALSE(Armory().g_part) << "the preview is gone at once";
    EXPECT_FALSE(Shown("ArmoryWin/UpgradeWin"));
    // Removing the preview takes effect at once, but showing the current part again needs one more
    // frame.
    runner.Step();
    EXPECT_TRUE(current->activeSelf()) << "the current part shows again in the next frame";
}

TEST_F(ArmoryScene, ClosingTheArmoryDuringAPreviewLeavesTheGunWithItsOwnPart) {
    OpenArmory();
    Tap("Slot_Control");
    // At 2.5 s the preview is the one showing and the current part is hidden, which the ASSERT
    // below makes sure of. Closing at another moment would not prove that the part is brought
    // back.
    StepSeconds(2.5f);
    GameObject* current = Lobby().Gun_Control.Get();
    ASSERT_FALSE(current->activeSelf());
    Tap("Btn_Close");
    EXPECT_TRUE(current->activeSelf());
    EXPECT_FALSE(Armory().g_part);
}

TEST_F(ArmoryScene, StepsToAnotherWeaponCloseTheUpgradeWindowAndDropThePreview) {
    OpenArmory();
    Tap("Slot_Damage");
    ASSERT_TRUE(Armory().g_part);
    // Called from code, so the step is made while the upgrade window is still up.
    Armory().Next();
    EXPECT_FALSE(Shown("ArmoryWin/UpgradeWin"));
    EXPECT_FALSE(Armory().g_part);
}

// How long the upgrade effect's one-shot particles last, and when the window may refresh.
struct RefreshCase {
    const char* name;
    float lifetime;
    // Together with the next field this brackets the moment of the refresh; both count from the
    // purchase.
    float unchangedAt;  // seconds after the buy
    float changedBy;
};
class Refresh : public ArmoryScene, public ::testing::WithParamInterface<RefreshCase> {
    void Configure() override {
        startGold = 50000;
        ArmoryScene::Configure();
    }
};
TEST_P(Refresh, TextsChangeWithThePurchaseGaugesAfterTheEffectsParticles) {
    const RefreshCase& c = GetParam();
    OpenArmory();
    // Every particle system of the effect gets the same short duration, the inactive ones too, so
    // that the lifetime of the case alone decides how long the effect lasts.
    for (ParticleSystem* ps : Lobby().Gun_UpgradeEff->GetComponentsInChildren<ParticleSystem>(true)) {
        ps->duration = 0.05f;
        ps->startLifetime = c.lifetime;
    }
    Tap("Slot_Damage");
    // The count before the purchase, which the gauge must keep until the effect is over.
    const int lit = Lit(0);
    Tap("Btn_UpgradeBuy");
    // The gold paid and the level bought show in the frame of the store.
    EXPECT_EQ(Armory().text_Gold->text, FormatN0(ud->gold()));
    EXPECT_EQ(Armory().SlopList[0].text_Lv->text, "Lv. 2");
    StepSeconds(c.unchangedAt);
    EXPECT_EQ(Lit(0), lit) << "the gauge refills once the effect has played";
    // Steps only the rest of the time, since both moments count from the purchase: 1.2 - 0.9
    // leaves 0.3 s.
    StepSeconds(c.changedBy - c.unchangedAt);
    EXPECT_EQ(Lit(0), lit + Armory().GaugeLevelSegments);
    EXPECT_EQ(Armory().SlopList[0].text_Lv->text, "Lv. 2");
}
// The bullet part bought by taps, Lv. 1 to Lv. 2: its gauge moves and its card says the new clip.
TEST_F(ArmoryScene, BuyingTheBulletsSecondLevelByTapsMovesItsGauge) {
    OpenArmory();
    const int lit = Lit(3);
    Tap("Slot_Bullet");
    Tap("Btn_UpgradeBuy");
    // Stops at the first frame in which the gauge changes, which may be the start of a refill from
    // nothing, so it settles afterwards. The limit of 600 frames makes a gauge that never moves
    // fail the check below instead of hanging the test.
    for (int i = 0; i < 600 && Lit(3) == lit; ++i) runner.Step();  // the gauge refills after the effect
    Settle();
    EXPECT_EQ(Armory().SlopList[3].text_Lv->text, "Lv. 2");
    EXPECT_EQ(Lit(3), lit + Armory().GaugeLevelSegments);
    EXPECT_EQ(Armory().SlopList[3].text_Value->text, std::to_string(dm->ArmoryDB[0].bullet[1]) + " BULLETS");
}
INSTANTIATE_TEST_SUITE_P(Effects, Refresh,
                         ::testing::Values(RefreshCase{"ShortParticles", 0.1f, 0.9f, 1.2f},
                                           RefreshCase{"LongParticles", 2.5f, 2.3f, 2.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TopPart, AStepToAnotherWeaponDuringTheEffectKeepsTheWindowOnTheShownWeapon) {
    OpenArmory();
    Tap("Slot_Damage");
    Tap("Btn_UpgradeBuy");
    // The step comes while the refresh for weapon 0 is still waiting. When it runs it has to draw
    // weapon 1, which is now shown.
    Tap("Btn_Next");
    StepSeconds(3);
    EXPECT_EQ(Armory().selArm, 1);
    EXPECT_EQ(Armory().text_GunName->text, dm->ArmoryDB[1].Name);
    EXPECT_TRUE(Shown("ArmoryWin/Slots/Lock"));
    // Weapon 1 has no levels bought, so a refresh for the wrong weapon would show "Max" here.
    EXPECT_EQ(Armory().SlopList[0].text_Lv->text, "Lv. 1");
    EXPECT_EQ(Armory().text_Gold->text, FormatN0(ud->gold())) << "the spent gold shows";
}

TEST_F(ArmoryScene, TheBackKeyClosesThePopupFirstThenTheArmory) {
    OpenArmory();
    Tap("Slot_Damage");
    // Each press closes one layer only: first the upgrade window or the buy question, and the
    // armory itself with the next press.
    Key(hf::Key::Escape);
    Steps(1);
    EXPECT_EQ(Window(), "armory") << "the upgrade window closed";
    EXPECT_FALSE(Armory().g_part);
    ShowWeapon(1);
    Tap("Btn_Buy");
    Key(hf::Key::Escape);
    EXPECT_FALSE(Shown("ArmoryWin/BuyPopup"));
    EXPECT_EQ(Window(), "armory");
    Key(hf::Key::Escape);
    EXPECT_EQ(Window(), "lobby");
}

// ---- the shop ----

TEST_F(ArmoryScene, TheShopOffersTheVideosGold) {
    Tap("Btn_Shop");
    EXPECT_EQ(Window(), "shop");
    EXPECT_EQ(DumpState(w)["window"], "shop");
    EXPECT_EQ(Obj("ShopWin/Panel/Btn_Item/Gold")->GetComponent<Text>()->text,
              "+" + FormatN0(dm->AdRewardGold));
    EXPECT_EQ(Shop().text_gold->text, "1,000");
    // The lobby's gun is hidden while the shop is up and must come back when it closes.
    EXPECT_FALSE(Shown("GunStand/MainGun"));
    Tap("Btn_Close");
    EXPECT_EQ(Window(), "lobby");
    EXPECT_TRUE(Shown("GunStand/MainGun"));
}

TEST_F(ArmoryScene, TwoTapsOnTheOfferWithinASecondAskForOneVideo) {
    Tap("Btn_Shop");
    Steps(5);
    NotADWin* noad = Lobby().g_NotADWin->GetComponent<NotADWin>();
    ASSERT_NE(noad, nullptr);
    Tap("Btn_Item");
    EXPECT_EQ(Window(), "noad") << "no video ready";
    EXPECT_EQ(DumpState(w)["window"], "noad");
    // The tap sets the delay to -1 and one frame has been added since, so it takes about a second
    // to climb back to 0. Taps before that are dropped.
    EXPECT_FLOAT_EQ(Shop().keydelay, -1 + kFrame) << "the delay restarts";
    Tap("Btn_Close");  // the no-video window's own button
    EXPECT_EQ(Window(), "shop");
    Tap("Btn_Item");
    // The shop stays in front although the no-video window was closed in between: the delay runs
    // from the accepted tap, not from the closing.
    EXPECT_EQ(Window(), "shop") << "within a second: ignored";
    StepSeconds(1);
    Tap("Btn_Item");
    EXPECT_EQ(Window(), "noad");
    // Closes the window from code, with the same result as its button: the shop is in front again.
    noad->End();
    EXPECT_EQ(Window(), "shop");
}

TEST_F(ArmoryScene, ACompletedShopVideoPaysTheGoldAndShowsTheRewardPopup) {
    Tap("Btn_Shop");
    Shop().Reward();  // what the ad controller runs when the network reports the reward
    // The gold is checked in the profile, in the preferences and on the shop's label, because a
    // reward that reached only one of them would be lost or would not be seen.
    EXPECT_EQ(ud->gold(), 1000 + dm->AdRewardGold);
    EXPECT_EQ(w.prefs().GetInt("text_gold", 0), 1000 + dm->AdRewardGold);
    EXPECT_EQ(Shop().text_gold->text, FormatN0(1000 + dm->AdRewardGold));
    EXPECT_EQ(Lobby().text_RewardWinGold->text, FormatN0(dm->AdRewardGold));
    EXPECT_EQ(Window(), "reward");
}

// Gold of exactly the price is enough: a weapon, then an upgrade of it, each leave 0 gold and no shop.
TEST_F(ArmoryScene, AWeaponAndAnUpgradeBoughtWithExactlyTheirPriceLeaveNoGold) {
    // The setter replaces the starting gold, so the balance is exactly the price and a comparison
    // that wanted more than the price would open the shop.
    ud->gold(dm->ArmoryDB[1].price);
    OpenArmory();
    ShowWeapon(1);
    Tap("Btn_Buy");
    Tap("Btn_BuyPopupBuy");
    ASSERT_EQ(Window(), "armory") << "bought, not sent to the shop";
    EXPECT_TRUE(Record(1).b_buyed);
    EXPECT_EQ(ud->gold(), 0);
    EXPECT_EQ(w.prefs().GetString("armBuy1"), "True");
    // The first purchase left 0, so the gold is set again, now to exactly the price of the first
    // bullet level.
    ud->gold(dm->ArmoryDB[1].bulletPrice[1]);
    Tap("Slot_Bullet");
    Tap("Btn_UpgradeBuy");
    EXPECT_EQ(Window(), "armory") << "bought, not sent to the shop";
    EXPECT_EQ(Record(1).bulletLv, 1);
    EXPECT_EQ(ud->gold(), 0);
    // The default of -1 is what makes this prove a stored 0; a missing key would fail.
    EXPECT_EQ(w.prefs().GetInt("text_gold", -1), 0);
    EXPECT_EQ(w.prefs().GetInt("arm1 3", -1), 1);
}

// ---- the whole way: a weapon bought and upgraded, then played ----

class Saver : public ArmoryScene {
    void Configure() override {
        startGold = 5000;
        ArmoryScene::Configure();
    }
};
TEST_F(Saver, TapsFromTheLobbyBuyAndUpgradeAWeaponThatTheRunThenUses) {
    // The order matters: the slots open only for an owned weapon, so the purchase has to come
    // before the slot, and the slot before the upgrade's own button.
    for (const char* name :
         {"Btn_Armory", "Btn_Next", "Btn_Buy", "Btn_BuyPopupBuy", "Slot_Bullet", "Btn_UpgradeBuy"}) {
        Tap(name);
        Steps(10);
    }
    // Lets the upgrade effect and the refresh after it finish before the card is read and the
    // armory closed.
    StepSeconds(2);
    EXPECT_EQ(Armory().SlopList[3].text_Lv->text, "Lv. 2");
    Tap("Btn_Close");
    // Closing the armory on the weapon just bought selects it, and the run takes the selected
    // weapon.
    EXPECT_EQ(ud->selArm, 1);
    Tap("Btn_Go");
    EXPECT_EQ(Window(), "ingame");
    EXPECT_EQ(ud->gold(), 5000 - dm->ArmoryDB[1].price - dm->ArmoryDB[1].bulletPrice[1]);
    // The clip comes from entry 1 of the weapon's bullet table, the level just bought, and not
    // from entry 0.
    EXPECT_EQ(igm->bullet, dm->ArmoryDB[1].bullet[1]) << "the upgraded bullet part";
    GameObject* gun = Gun();
    ASSERT_NE(gun, nullptr);
    // The loop goes through all children and remembers each find, so the order of the gun's parts
    // does not matter.
    bool upgradedPart = false, body = false;
    for (Transform* c : gun->transform().Children()) {
        upgradedPart |= c->gameObject().name() == "Gun2_Bullet_1";
        body |= c->gameObject().name() == "Gun2_Main";
    }
    EXPECT_TRUE(body && upgradedPart) << "the in-game gun is the bought, upgraded one";
}

// ---- the bonus-bullet offer ----

class Bonus : public IngameScene {
public:
    void SetUp() override {
        IngameScene::SetUp();
        WaitForInput();
        // Stages count from 1 and the table from 0, so stage 5 is entry 4. The stage has to be set
        // before Init, which sets the run up for it.
        ud->stage = 5;
        ASSERT_TRUE(dm->StageDB[4].b_BonusBullet);
        igm->Init();
        runner.Step();
        offer = igm->AdViewBounsWin->GetComponent<AdViewBounsWin>();
        ASSERT_TRUE(offer->gameObject().activeSelf());
        // This flag stays set as long as the offer is up, and clears when the reward closes it.
        ASSERT_TRUE(igm->onUI);
    }
    AdViewBounsWin* offer = nullptr;
};

TEST_F(Bonus, TheVideoButtonWithNoVideoShowsTheNoVideoWindowAndKeepsTheOffer) {
    EXPECT_EQ(UIGamePanel::instance(w)->FrontWindow(), "bonus");
    EXPECT_EQ(DumpState(w)["window"], "bonus");
    Tap("AdBtn");
    EXPECT_EQ(UIGamePanel::instance(w)->FrontWindow(), "noad");
    Tap("Btn_Close");
    // Closing the no-video window returns to the offer and not to play, so the player can still
    // try again or decline.
    EXPECT_EQ(UIGamePanel::instance(w)->FrontWindow(), "bonus");
    EXPECT_TRUE(igm->onUI);
}

TEST_F(Bonus, TheRewardPutsTheIconOnTopAndTheNextShotSpendsItFirst) {
    // The regular count before the reward. The bonus bullet is not part of it, so it must read the
    // same after the reward's shot.
    const int bullets = igm->bullet;
    offer->Reward();
    // Icon 6 is the bonus bullet's, kept apart from the regular ones.
    GameObject* icon = igm->g_bullet[6].Get();
    EXPECT_TRUE(icon->activeSelf());
    // Icons are stacked 90 units apart, so the bonus lies directly above the regular ones: with 6
    // bullets its height is 540.
    EXPECT_FLOAT_EQ(icon->transform().LocalPosition().y, 90.0f * static_cast<float>(bullets));
    EXPECT_FALSE(offer->gameObject().activeSelf());
    EXPECT_FALSE(igm->onUI);
    // The offer has just closed, so the test waits until the run takes input again; the shot is
    // made only then.
    WaitForInput();
    Shoot();
    EXPECT_EQ(igm->bullet, bullets) << "the regular bullets are untouched";
    // The hidden icon shows that the shot used the bonus bullet, the counterpart of the unchanged
    // count above.
    EXPECT_FALSE(icon->activeSelf());
}

}  // namespace
}  // namespace hf::testing
