// Two games booted in one process, as the score server's verifiers boot them: what is played in one
// reaches only that one's profile, store and screens, whichever of the two was made last.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Boot.h"
#include "backend/headless/SceneDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ui/MainUI.h"

namespace hf {
namespace {

// Each game is booted headless with the same gold, then a weapon is bought in the first by tapping
// through its armory. The checks read both worlds afterwards: the purchase must show in the first
// one's profile, preferences and lobby, while the second still holds its starting values.
constexpr int kGold = 50000;

std::unique_ptr<BootedGame> Game(uint64_t seed) {
    BootOptions boot;
    boot.services = false;
    // Gold goes into the preferences during boot, and the empty optional carries no int back.
    boot.afterStore = [](World& w) {
        w.prefs().SetInt("text_gold", kGold);
        return std::optional<int>();
    };
    auto game = BootHeadless(seed, boot);
    // ASSERT_TRUE needs a void function, so a failed boot is only recorded here; the test body
    // asserts on it.
    EXPECT_TRUE(*game) << game->error;
    game->runner.Step();
    return game;
}

// The reference cast throws std::bad_cast if the world's preferences are not a MemoryPreferences.
int Saves(World& w) { return dynamic_cast<MemoryPreferences&>(w.prefs()).SaveCount(); }
std::string LobbyGun(World& w) { return MainUI::I(w)->Gun_Main->name(); }

TEST(TwoWorlds, AWeaponBoughtInTheFirstLeavesTheSecondUntouched) {
    log::SetEcho(false);
    auto first = Game(1);
    auto second = Game(2);  // the newer of the two
    ASSERT_TRUE(*first && *second);
    World& a = first->world;
    World& b = second->world;
    // Counted after both boots, so saves made while starting up don't matter.
    const int savesB = Saves(b);

    SceneDriver play(a, first->runner);
    for (const char* button : {"Btn_Armory", "Btn_Next", "Btn_Buy", "Btn_BuyPopupBuy", "Btn_Close"}) {
        ASSERT_TRUE(play.Tap(button)) << button << ": " << first->runner.error();
        play.Steps(10);
    }
    // Gives the second game a frame after the purchase, so anything that reached it can show in
    // its lobby.
    second->runner.Step();

    const int price = DataManager::I(a)->ArmoryDB[1].price;
    UserData& ua = *UserData::I(a);
    EXPECT_EQ(ua.gold(), kGold - price);
    EXPECT_TRUE(ua.myArmoryList[1].b_buyed);
    EXPECT_EQ(ua.selArm, 1);
    EXPECT_EQ(a.prefs().GetString("armBuy1"), "True");
    EXPECT_EQ(LobbyGun(a), "Gun2_Main");
    EXPECT_EQ(play.Window(), "lobby");

    UserData& ub = *UserData::I(b);
    EXPECT_EQ(ub.gold(), kGold);
    EXPECT_FALSE(ub.myArmoryList[1].b_buyed);
    EXPECT_EQ(ub.selArm, 0);
    EXPECT_FALSE(b.prefs().HasKey("armBuy1"));
    EXPECT_FALSE(b.prefs().HasKey("selArm"));
    // The -1 default tells a missing key from the seeded amount.
    EXPECT_EQ(b.prefs().GetInt("text_gold", -1), kGold);
    EXPECT_EQ(Saves(b), savesB) << "nothing saved in the other game";
    EXPECT_EQ(LobbyGun(b), "Gun1_Main");
    EXPECT_EQ(SceneDriver(b, second->runner).Window(), "lobby");
}

}  // namespace
}  // namespace hf
