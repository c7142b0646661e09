// Gold at the top of its range: every way the game pays gold holds at the largest int instead of
// wrapping round to a negative number (which the next launch would reset to the first-launch gold).
// (A hit's score at the top: the in-game and the tutorial tests.)
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "game/ingame/InGameManager.h"
#include "game/ui/MainUI.h"
#include "game/ui/ResultWin.h"
#include "game/ui/ShopWin.h"
#include "tests/game/IngameFixture.h"

namespace hf::testing {
namespace {

constexpr int kTop = std::numeric_limits<int>::max();

class EveryGoldSource : public IngameScene {
public:
    void Configure() override { w.SetSetting("devKeys", "true"); }
};

TEST_F(EveryGoldSource, EverySourceOfGoldHoldsAtTheLargestInt) {
    struct Source {
        const char* name;
        std::function<void(EveryGoldSource&)> pay;
    };
    const Source sources[] = {
        {"a kill", [](EveryGoldSource& t) { t.Key(Key::C); }},
        {"the lobby's video", [](EveryGoldSource& t) { MainUI::I(t.w)->Reward(); }},
        {"the shop's video",
         [](EveryGoldSource& t) {
             ShopWin* shop = t.w.FindObjectOfType<ShopWin>(true);
             ASSERT_NE(shop, nullptr);
             shop->Reward();
         }},
        {"the result window's video",
         [](EveryGoldSource& t) {
             ResultWin* win = t.igm->mResultWin.Get();
             ASSERT_NE(win, nullptr);
             win->Reward();
         }},
    };
    ASSERT_GT(dm->AdRewardGold, 1);
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        WaitForInput();
        ud->gold(kTop - 1);
        s.pay(*this);
        EXPECT_EQ(ud->gold(), kTop);
        EXPECT_EQ(w.prefs().GetInt("text_gold"), kTop);
        Steps(200);  // past the next stage's set-up
    }
}

}  // namespace
}  // namespace hf::testing
