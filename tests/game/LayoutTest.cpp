// The windows' layout on the real scene at a wide, a tall and a small landscape screen: while the
// banner strip shows, every window lays itself out above it (no button of any window, shown or not,
// meets the strip). Every window at the sizes and densities of real phones: tests/layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Json.h"
#include "engine/core/StateDump.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/Services.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UISystem.h"
#include "game/ui/ResultWin.h"
#include "IngameFixture.h"
#include "game/ads/AdControll.h"
#include "sdk/StandIns.h"

namespace hf::testing {
namespace {

struct ScreenCase {
    const char* name;
    int width, height;
};

// The lobby with the ad stand-ins, so that the banner shows.
class LayoutScene : public IngameScene {
public:
    bool StartsInPlay() const override { return false; }
    void Configure() override {
        RegisterAdStandIns(w);
        LoadSettings(w, Content(w).Directory());
        w.SetSetting("adLatencyFrames", "2");
    }
};

constexpr float kDpi = 160;
float Mm(float px) { return px * 25.4f / kDpi; }

class BannerLayout : public LayoutScene, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(BannerLayout, NoButtonOfAnyWindowMeetsTheBannerStrip) {
    w.input().SetScreen(GetParam().width, GetParam().height, 160);
    GameObject* banner = Obj("AdOverlay/Banner");
    ASSERT_NE(banner, nullptr);
    for (int i = 0; i < 120 && !banner->activeInHierarchy(); ++i) runner.Step();
    ASSERT_TRUE(banner->activeInHierarchy()) << "the lobby shows a banner";
    runner.Step();
    const Rect strip = *ScreenRect(*banner);
    ASSERT_GT(strip.height(), 0);
    int checked = 0;
    for (Button* b : w.FindObjectsOfType<Button>(true)) {
        GameObject& go = b->gameObject();
        Canvas* root = RootCanvas(go);
        if (!root || root->coversReservedStrip) continue;
        std::optional<Rect> r = ScreenRect(go);
        if (!r) continue;
        ++checked;
        std::string path = go.name();
        for (Transform* t = go.transform().Parent(); t; t = t->Parent()) path = t->gameObject().name() + "/" + path;
        EXPECT_GE(r->min.y, strip.max().y - 0.5f) << path << " reaches into the banner strip";
    }
    EXPECT_GT(checked, 30) << "every window's buttons";

    // Without the banner the windows take the whole screen again.
    GameObject* go = Obj("MainUI/Btn_Go");
    ASSERT_NE(go, nullptr);
    const float withBanner = ScreenRect(*go)->min.y;
    w.GetSystem<UISystem>().reservedBottom = 0;
    EXPECT_NEAR(ScreenRect(*go)->min.y, withBanner - strip.height(), 0.5f);
}

// The lobby's buttons stand clear of each other at every shape: on a short landscape screen the
// side columns reach down to where corner buttons of the bottom row would stand.
TEST_P(BannerLayout, NoTwoLobbyButtonsOverlap) {
    w.input().SetScreen(GetParam().width, GetParam().height, 160);
    GameObject* banner = Obj("AdOverlay/Banner");
    ASSERT_NE(banner, nullptr);
    for (int i = 0; i < 120 && !banner->activeInHierarchy(); ++i) runner.Step();
    runner.Step();
    std::vector<std::pair<std::string, Rect>> shown;
    for (const ClickableButton& c : w.GetSystem<UISystem>().ClickableButtons(w)) {
        if (!c.object) continue;
        if (std::optional<Rect> r = ScreenRect(*c.object)) shown.emplace_back(c.object->name(), *r);
    }
    ASSERT_GE(shown.size(), 9u) << "the lobby's buttons";
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Rect& a = shown[i].second;
            const Rect& b = shown[j].second;
            const bool apart = a.max().x <= b.min.x || b.max().x <= a.min.x || a.max().y <= b.min.y ||
                               b.max().y <= a.min.y;
            EXPECT_TRUE(apart) << shown[i].first << " overlaps " << shown[j].first;
        }
}

// The state dump names the strip the player sees (the browser test finds it on the page by this),
// and says null while none is drawn: before the banner has loaded, and once the game hides it.
TEST_P(BannerLayout, TheStateDumpGivesTheBannerStripOnScreen) {
    const ScreenCase& screen = GetParam();
    w.input().SetScreen(screen.width, screen.height, 160);
    EXPECT_TRUE(DumpStatePart(w, "banner")["banner"].is_null()) << "nothing has loaded yet";
    GameObject* banner = Obj("AdOverlay/Banner");
    ASSERT_NE(banner, nullptr);
    for (int i = 0; i < 120 && !banner->activeInHierarchy(); ++i) runner.Step();
    runner.Step();
    const Json got = DumpStatePart(w, "banner")["banner"];
    ASSERT_TRUE(got.is_object()) << got.dump();
    const Rect strip = *ScreenRect(*banner);
    EXPECT_EQ(got["network"], "AD  ·  Primary banner");
    EXPECT_FLOAT_EQ(got["x"].get<float>(), 0);
    EXPECT_FLOAT_EQ(got["y"].get<float>(), 0);
    EXPECT_FLOAT_EQ(got["width"].get<float>(), static_cast<float>(screen.width));
    EXPECT_FLOAT_EQ(got["height"].get<float>(), strip.height());
    EXPECT_GT(strip.height(), 0);

    ASSERT_NE(AdControll::I(w), nullptr);
    AdControll::I(w)->BannerHide();
    runner.Step();
    EXPECT_TRUE(DumpStatePart(w, "banner")["banner"].is_null()) << DumpStatePart(w, "banner").dump();
}

// The in-game hint line reads as a phone's body text does: its letters at least 14 px at 160 dpi
// (2.2 mm), whatever the screen's shape.
TEST_P(BannerLayout, TheInGameHintIsAtLeastBodyTextSize) {
    w.input().SetScreen(GetParam().width, GetParam().height, kDpi);
    runner.Step();
    Tap("Btn_Go");
    StepSeconds(0.5f);
    GameObject* hint = Obj("IngameWin/IngameUI/Hint");
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->activeInHierarchy());
    const Text* text = hint->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    const float px = static_cast<float>(text->fontSize) * RootCanvas(*hint)->Scale();
    EXPECT_GE(Mm(px), 14 * 25.4f / 160 - 0.01f) << "the hint's letters are " << px << " px";
    const Rect r = *ScreenRect(*hint);
    EXPECT_TRUE(r.min.x >= 0 && r.max().x <= static_cast<float>(GetParam().width)) << "the hint line lies on the screen";
}

INSTANTIATE_TEST_SUITE_P(Screens, BannerLayout,
                         ::testing::Values(ScreenCase{"Wide", 1280, 720}, ScreenCase{"Tall", 720, 1280},
                                           ScreenCase{"SmallLandscape", 844, 390}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf::testing
