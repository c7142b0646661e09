// Every window of the real scene at the sizes and densities of real phones, upright and on their
// side, and at two desktop windows: each window is opened by taps on the smallest phone, then the
// screen turns through every size (as a phone rotates or a window is resized) and at each one:
// - every control that takes a tap lies wholly on the screen and above the banner strip, is at least
//   48 dp tall and wide, and stands at least 8 dp clear of every other one;
// - every text shown on the window's canvases is at least 12 dp tall, fits its rect as the
//   renderer lays it out with the real font (no word wider than its rect, no wrapped lines beyond its
//   height), lies on the screen, and neither overlaps another text nor reaches into a control it is
//   not part of, and stands wholly on a picture under it or wholly beside it, never across its edge;
// - every picture of the window (a panel, a card, a backdrop) lies on the screen, as its controls do;
// - a notice strip over the window (where a shared picture went) covers none of its texts or controls;
// - in the armory the gun, as the camera draws it, stands clear of the part cards, the name plate and
//   PREV and NEXT; in the lobby it stands on the screen clear of every control and text, not a speck;
// - in the lobby the buttons at the sides stand balanced, with no hole where a hidden one was.
// dp: density-independent pixels, 1/160 inch (a CSS pixel on the page).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../game/IngameFixture.h"
#include "backend/gl/Font.h"
#include "engine/content/Content.h"
#include "engine/platform/InstallOffer.h"
#include "engine/platform/Services.h"
#include "engine/platform/Updates.h"
#include "engine/ui/Button.h"
#include "engine/platform/Notices.h"
#include "engine/platform/Services.h"
#include "engine/render/Camera.h"
#include "engine/ui/CameraFraming.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UISystem.h"
#include "game/ads/AdControll.h"
#include "game/ui/ResultWin.h"
#include "sdk/StandIns.h"

namespace hf::testing {
namespace {

struct Screen {
    std::string name;
    int width, height;  // pixels
    float dppx;         // pixels per dp
    float Dp(float px) const { return px / dppx; }
};

std::vector<Screen> Screens() {
    struct Phone {
        float w, h, dppx;
    };
    const Phone phones[] = {{320, 568, 2}, {360, 640, 2}, {360, 640, 3},   {360, 640, 4},
                            {360, 780, 3}, {390, 844, 3}, {412, 915, 2.625f}, {480, 1040, 3}};
    std::vector<Screen> out;
    for (const Phone& p : phones) {
        const int w = static_cast<int>(std::lround(p.w * p.dppx)), h = static_cast<int>(std::lround(p.h * p.dppx));
        std::ostringstream name;
        name << p.w << "x" << p.h << "dp@" << p.dppx;
        out.push_back({name.str() + " upright", w, h, p.dppx});
        out.push_back({name.str() + " on its side", h, w, p.dppx});
    }
    out.push_back({"1280x720@1", 1280, 720, 1});
    out.push_back({"1920x1080@1", 1920, 1080, 1});
    return out;
}

// Glyph textures that are never made: only the layout of lines is wanted.
class NoTextures : public GlyphTextures {
public:
    GLuint Create(int, int, const unsigned char*) override { return ++last_; }
    void Update(GLuint, int, int, int, int, const unsigned char*) override {}
    void Destroy(GLuint) override {}

private:
    GLuint last_ = 0;
};

// The renderer's line layout with the game's font, in canvas units (glyphs scale with the text's
// size, so one layout per text, size and width serves every screen).
class TextMeasure {
public:
    TextMeasure() : fonts_(std::make_unique<NoTextures>()) {
        std::string error;
        loaded_ = fonts_.Load(kDefaultFont, kDefaultBoldFont, error);
    }
    bool Loaded() const { return loaded_; }
    struct Block {
        std::vector<float> lineWidths;
        float lineHeight = 0, ascent = 0, descent = 0;
    };
    const Block& Measure(const std::string& text, int size, bool bold, float width) {
        auto key = std::make_tuple(text, size, bold, static_cast<int>(std::lround(width)));
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        fonts_.BeginFrame();
        Fonts::Layout l = fonts_.LayoutText(text, static_cast<float>(size), bold, width);
        Block b;
        for (const TextLine& line : l.lines) b.lineWidths.push_back(line.width);
        b.lineHeight = l.lineHeight;
        b.ascent = l.ascent;
        b.descent = l.descent;
        return cache_.emplace(key, std::move(b)).first->second;
    }

private:
    Fonts fonts_;
    bool loaded_ = false;
    std::map<std::tuple<std::string, int, bool, int>, Block> cache_;
};

TextMeasure& Measure() {
    static TextMeasure m;
    return m;
}

// A newer build downloaded and waiting, as the page's platform reports one.
class WaitingBuild : public Updates {
public:
    bool Ready() const override { return true; }
    void Restart() override {}
};

// A browser that offers to install the page: the options then show INSTALL.
class OfferedInstall : public InstallOffer {
public:
    bool Offered() const override { return true; }
    void Prompt() override {}
};

// The lobby with the ad stand-ins, so that the banner shows.
class PhoneLayout;
struct WindowCase {
    const char* name;
    std::function<void(PhoneLayout&)> open;  // taps from the lobby to the window
};

class PhoneLayout : public IngameScene, public ::testing::WithParamInterface<WindowCase> {
public:
    bool StartsInPlay() const override { return false; }
    void Configure() override {
        RegisterStandIns(w);
        LoadSettings(w, Content(w).Directory());
        w.SetSetting("adLatencyFrames", "2");
    }
    ResultWin* Result() const { return igm->mResultWin.Get(); }
    // Taps, then time for the window's opening animation to settle.
    void TapAndSettle(const std::string& name) {
        Tap(name);
        StepSeconds(0.6f);
    }
    void ToResult() {
        TapAndSettle("Btn_Go");
        SpendEveryBullet();
        StepSeconds(2.6f);
        ASSERT_TRUE(Result()->gameObject().activeSelf());
    }
    // Watches a rewarded video to its end (the close button shows after the countdown).
    void WatchVideo(const std::string& from) {
        Tap(from);
        for (int i = 0; i < 1200 && !Clickable("Btn_VideoClose"); ++i) runner.Step();
        ASSERT_TRUE(Clickable("Btn_VideoClose"));
    }
    void CheckScreen(const Screen& screen);
};

std::string PathOf(const GameObject& go) {
    std::string path = go.name();
    for (Transform* t = go.transform().Parent(); t; t = t->Parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

bool OnScreen(const Rect& r, const Screen& s) {
    return r.min.x >= -0.5f && r.min.y >= -0.5f && r.max().x <= static_cast<float>(s.width) + 0.5f &&
           r.max().y <= static_cast<float>(s.height) + 0.5f;
}

// How far apart two rects are (negative: they overlap by that much in both directions).
float Gap(const Rect& a, const Rect& b) {
    return std::max({b.min.x - a.max().x, a.min.x - b.max().x, b.min.y - a.max().y, a.min.y - b.max().y});
}

void PhoneLayout::CheckScreen(const Screen& screen) {
    const std::string where = " at " + screen.name;
    GameObject* banner = Obj("AdOverlay/Banner");
    ASSERT_NE(banner, nullptr);
    std::vector<std::pair<GameObject*, Rect>> controls;
    for (const ClickableButton& c : w.GetSystem<UISystem>().ClickableButtons(w)) {
        if (!c.object || c.object->transform().IsChildOf(&banner->transform())) continue;
        if (std::optional<Rect> r = ScreenRect(*c.object)) controls.emplace_back(c.object, *r);
    }
    ASSERT_FALSE(controls.empty()) << "the window has controls to tap" << where;
    const std::vector<UiDrawItem> drawn = w.GetSystem<UISystem>().DrawList(w);
    // A control that a later picture covers in part (not one of its own) is cut for the eye.
    for (const auto& [go, r] : controls) {
        size_t at = drawn.size();
        for (size_t k = 0; k < drawn.size(); ++k)
            if (&drawn[k].graphic->gameObject() == go) at = k;
        for (size_t k = at + 1; k < drawn.size(); ++k) {
            const Image* img = dynamic_cast<const Image*>(drawn[k].graphic);
            if (!img || img->DrawColor().a < 0.5f || img->gameObject().transform().IsChildOf(&go->transform())) continue;
            if (Gap(drawn[k].rect, r) < -0.5f)
                ADD_FAILURE() << PathOf(*go) << " is partly covered by " << PathOf(img->gameObject()) << where;
        }
    }
    std::optional<Rect> strip;
    if (banner->activeInHierarchy()) strip = ScreenRect(*banner);
    for (size_t i = 0; i < controls.size(); ++i) {
        const auto& [go, r] = controls[i];
        const std::string name = PathOf(*go);
        EXPECT_GE(screen.Dp(r.height()), 48 - 0.05f) << name << " is " << screen.Dp(r.height()) << " dp tall" << where;
        EXPECT_GE(screen.Dp(r.width()), 48 - 0.05f) << name << " is " << screen.Dp(r.width()) << " dp wide" << where;
        EXPECT_TRUE(OnScreen(r, screen)) << name << " lies partly off the screen" << where;
        if (strip) {
            EXPECT_GE(r.min.y, strip->max().y - 0.5f) << name << " reaches into the banner strip" << where;
        }
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const float gap = screen.Dp(Gap(r, controls[j].second));
            EXPECT_GE(gap, 8 - 0.05f) << name << " and " << PathOf(*controls[j].first) << " are " << gap << " dp apart" << where;
        }
    }

    // The texts of the canvases whose controls take taps (the window in front).
    std::vector<Canvas*> front;
    for (const auto& [go, r] : controls) {
        (void)r;
        Canvas* c = RootCanvas(*go);
        if (c && std::find(front.begin(), front.end(), c) == front.end()) front.push_back(c);
    }
    // A notice showing over the window is read with it.
    if (GameObject* strip = Obj("Notices/Strip"); strip && strip->activeInHierarchy())
        if (Canvas* c = RootCanvas(*strip)) front.push_back(c);
    struct Shown {
        Text* text;
        Rect ink;   // the whole block of lines on screen
        Rect body;  // from the first line's capitals to the last line's baseline
    };
    std::vector<Shown> texts;
    // In draw order: a text under a later, mostly opaque picture that covers it (a popup's panel
    // over the window) is not seen.
    // Whether a later picture covers the text wholly (it is hidden) or in part (it is cut: the
    // picture named).
    auto covered = [&](size_t at, const Rect& ink, std::string& cutBy) {
        for (size_t k = at + 1; k < drawn.size(); ++k) {
            const Image* img = dynamic_cast<const Image*>(drawn[k].graphic);
            if (!img || img->DrawColor().a < 0.5f) continue;
            const Rect& r = drawn[k].rect;
            if (r.min.x <= ink.min.x + 0.5f && r.min.y <= ink.min.y + 0.5f && r.max().x >= ink.max().x - 0.5f &&
                r.max().y >= ink.max().y - 0.5f)
                return true;
            if (cutBy.empty() && Gap(r, ink) < -0.5f) cutBy = PathOf(img->gameObject());
        }
        return false;
    };
    for (size_t at = 0; at < drawn.size(); ++at) {
        Text* t = dynamic_cast<Text*>(drawn[at].graphic);
        if (!t || t->text.empty() || t->DrawColor().a < 0.05f) continue;
        GameObject& go = t->gameObject();
        if (std::find(front.begin(), front.end(), drawn[at].canvas) == front.end()) continue;
        if (go.transform().IsChildOf(&banner->transform())) continue;
        const std::optional<Rect> local = LocalRect(go);
        const std::optional<Rect> onScreen = ScreenRect(go);
        if (!local || !onScreen || !(local->width() > 0) || !(local->height() > 0)) continue;
        const float unitPx = std::min(onScreen->width() / local->width(), onScreen->height() / local->height());
        const std::string name = PathOf(go) + " (\"" + t->text + "\")";
        const float px = static_cast<float>(t->fontSize) * unitPx;

        const TextMeasure::Block& b = Measure().Measure(t->text, t->fontSize, t->bold, local->width());
        if (b.lineWidths.empty()) continue;
        const float widest = *std::max_element(b.lineWidths.begin(), b.lineWidths.end());
        const float n = static_cast<float>(b.lineWidths.size());
        // As the renderer places the block (see UiRenderer): in canvas units about the rect's centre.
        const float total = b.lineHeight * n, w2 = local->width() * 0.5f, h2 = local->height() * 0.5f;
        const float va = t->VerticalAlign(), ha = t->HorizontalAlign();
        const float top = va >= 1 ? h2 : va <= 0 ? -h2 + total : total * 0.5f;
        const float shift = va > 0 && va < 1 ? (b.lineHeight - (b.ascent - b.descent)) * 0.5f : 0;
        const float inkTop = top - shift, inkBottom = top - shift - b.ascent - b.lineHeight * (n - 1) + b.descent;
        const float left = -w2 + (local->width() - widest) * ha;
        const Vec2 centre = onScreen->center();
        auto toScreen = [&](float x0, float y0, float x1, float y1) {
            return Rect{centre + Vec2(x0, y0) * unitPx, Vec2(x1 - x0, y1 - y0) * unitPx};
        };
        const float baseline0 = top - shift - b.ascent;
        const float lastBaseline = baseline0 - b.lineHeight * (n - 1);
        const float cap = 0.72f * static_cast<float>(t->fontSize);
        const Shown shown{t, toScreen(left, inkBottom, left + widest, inkTop), toScreen(left, lastBaseline, left + widest, baseline0 + cap)};
        std::string cutBy;
        if (covered(at, shown.body, cutBy)) continue;
        EXPECT_EQ(cutBy, "") << name << " is partly covered by " << cutBy << where;
        EXPECT_GE(screen.Dp(px), 12 - 0.05f) << name << " is " << screen.Dp(px) << " dp" << where;
        EXPECT_LE(widest, local->width() + 0.5f) << name << " is wider than its rect" << where;
        EXPECT_LE(inkTop - inkBottom, local->height() + b.lineHeight * 0.5f)
            << name << " wraps to " << n << " lines, more than its rect holds" << where;
        texts.push_back(shown);
        EXPECT_TRUE(OnScreen(shown.ink, screen)) << name << " lies partly off the screen" << where;
    }
    // The window's pictures (panels, backdrops, cards) lie on the screen like its controls, unless a
    // later picture hides them wholly.
    for (size_t at = 0; at < drawn.size(); ++at) {
        const Image* img = dynamic_cast<const Image*>(drawn[at].graphic);
        if (!img || img->DrawColor().a < 0.05f) continue;
        if (std::find(front.begin(), front.end(), drawn[at].canvas) == front.end()) continue;
        if (img->gameObject().transform().IsChildOf(&banner->transform())) continue;
        std::string cutBy;
        if (covered(at, drawn[at].rect, cutBy)) continue;
        EXPECT_TRUE(OnScreen(drawn[at].rect, screen)) << PathOf(img->gameObject()) << " lies partly off the screen" << where;
    }
    // A text stands wholly on a picture under it or wholly beside it, never across its edge (a label
    // run into the border of its panel or button, a text too large for its panel): the pictures it is
    // part of, and the panels of its own group (its parent's other parts, larger than the text, not
    // the whole screen).
    for (const Shown& a : texts) {
        size_t at = 0;
        while (at < drawn.size() && drawn[at].graphic != a.text) ++at;
        const Transform* group = a.text->transform().Parent();
        const Rect& b = a.body;
        for (size_t k = 0; k < at; ++k) {
            const Image* img = dynamic_cast<const Image*>(drawn[k].graphic);
            if (!img || drawn[k].canvas != drawn[at].canvas) continue;
            const Rect& r = drawn[k].rect;
            if (a.text->transform().IsChildOf(&img->transform())) {
                if (img->DrawColor().a < 0.05f) continue;
            } else {
                if (img->DrawColor().a < 0.5f || !group || !img->transform().IsChildOf(group)) continue;
                if (r.width() >= static_cast<float>(screen.width) - 1 && r.height() >= static_cast<float>(screen.height) - 1) continue;
                if (!(r.width() > b.width() && r.height() > b.height())) continue;  // a mark beside the text, not a panel
            }
            const bool inside = b.min.x >= r.min.x - 0.5f && b.min.y >= r.min.y - 0.5f && b.max().x <= r.max().x + 0.5f &&
                                b.max().y <= r.max().y + 0.5f;
            EXPECT_TRUE(inside || Gap(b, r) > -0.5f) << PathOf(a.text->gameObject()) << " (\"" << a.text->text
                                                      << "\") stands across the edge of " << PathOf(img->gameObject()) << where;
        }
    }
    // A notice strip over the window hides nothing of it.
    if (GameObject* strip = Obj("Notices/Strip"); strip && strip->activeInHierarchy())
        if (std::optional<Rect> n = ScreenRect(*strip)) {
            for (const Shown& a : texts)
                if (!a.text->transform().IsChildOf(&strip->transform()))
                    EXPECT_GT(Gap(a.body, *n), 0) << "the notice covers " << PathOf(a.text->gameObject()) << " (\"" << a.text->text << "\")" << where;
            for (const auto& [go, r] : controls) EXPECT_GT(Gap(r, *n), 0) << "the notice covers " << PathOf(*go) << where;
        }
    for (size_t i = 0; i < texts.size(); ++i) {
        const Shown& a = texts[i];
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Shown& b = texts[j];
            EXPECT_GT(Gap(a.body, b.body), 0) << PathOf(a.text->gameObject()) << " (\"" << a.text->text << "\") and "
                                              << PathOf(b.text->gameObject()) << " (\"" << b.text->text << "\") overlap" << where;
        }
        for (const auto& [go, r] : controls) {
            if (a.text->gameObject().transform().IsChildOf(&go->transform())) continue;
            EXPECT_GT(Gap(a.body, r), 0) << PathOf(a.text->gameObject()) << " (\"" << a.text->text << "\") reaches into "
                                         << PathOf(*go) << where;
        }
    }

    // The armory's gun (its parts' boxes as the camera draws them) clear of the cards, the name plate
    // and PREV and NEXT, and of the upgrade window where that leaves room above it (the preview of the
    // part is on the gun); not under the buy popup.
    GameObject* upgrade = Obj("ArmoryWin/UpgradeWin");
    const std::optional<Rect> upgradeRect = upgrade->activeInHierarchy() ? ScreenRect(*upgrade) : std::nullopt;
    const bool upgradeLeavesRoom = !upgradeRect || upgradeRect->height() < 0.6f * static_cast<float>(screen.height);
    if (IngameScene::Shown("ArmoryWin/Slots") && upgradeLeavesRoom && !IngameScene::Shown("ArmoryWin/BuyPopup")) {
        std::optional<Rect> gun = CameraFraming::SubjectRect(MainCam(), *Obj("GunStand/MainGun"), screen.width, screen.height);
        ASSERT_TRUE(gun.has_value()) << "the gun is in front of the camera" << where;
        EXPECT_TRUE(OnScreen(*gun, screen)) << "the gun lies partly off the screen" << where;
        for (const char* part : {"ArmoryWin/Slots/Slot_Damage", "ArmoryWin/Slots/Slot_Critical", "ArmoryWin/Slots/Slot_Control",
                                 "ArmoryWin/Slots/Slot_Bullet", "ArmoryWin/NamePlate", "ArmoryWin/Btn_Prev", "ArmoryWin/Btn_Next"})
            if (std::optional<Rect> r = ScreenRect(*Obj(part)))
                EXPECT_GT(Gap(*gun, *r), 0) << "the gun is behind " << part << where;
        if (upgradeRect) EXPECT_GT(Gap(*gun, *upgradeRect), 0) << "the gun is behind the upgrade window" << where;
    }
    // The lobby's gun, what the lobby shows: on the screen, above the banner, clear of every control
    // and every text of the window (in the band between the button grid and the bottom row on an
    // upright phone, between the side columns on one on its side).
    if (Window() == "lobby") {
        std::optional<Rect> gun = CameraFraming::SubjectRect(MainCam(), *Obj("GunStand/MainGun"), screen.width, screen.height);
        ASSERT_TRUE(gun.has_value()) << "the gun is in front of the camera" << where;
        EXPECT_TRUE(OnScreen(*gun, screen)) << "the gun lies partly off the screen" << where;
        if (strip) EXPECT_GT(gun->min.y, strip->max().y) << "the gun reaches into the banner strip" << where;
        const float side = static_cast<float>(std::min(screen.width, screen.height));
        EXPECT_GE(gun->width(), 0.3f * side) << "the gun is drawn " << gun->width() << " px wide, a speck" << where;
        for (const auto& [go, r] : controls) EXPECT_GT(Gap(*gun, r), 0) << "the gun is behind " << PathOf(*go) << " by " << -Gap(*gun, r) << where;
        for (const Shown& t : texts)
            EXPECT_GT(Gap(*gun, t.body), 0) << "the gun is behind " << PathOf(t.text->gameObject()) << " (\"" << t.text->text << "\") by " << -Gap(*gun, t.body) << where;
    }
    // The lobby's side buttons: the left group (OPTIONS, GUIDE, TUTORIAL while it is offered) stands
    // centred on the right one (FREE GOLD, RANKING, MORE GAMES), beside it or above it, each group
    // evenly spaced: no hole where a hidden button was.
    if (Window() == "lobby") {
        auto group = [&](std::initializer_list<const char*> names) {
            std::vector<Rect> out;
            for (const char* n : names)
                if (GameObject* g = Obj(n); g && g->activeInHierarchy())
                    if (std::optional<Rect> r = ScreenRect(*g)) out.push_back(*r);
            return out;
        };
        const std::vector<Rect> left = group({"MainUI/LeftButtons/Btn_Option", "MainUI/LeftButtons/Btn_Guide", "MainUI/LeftButtons/Btn_Tutorial"});
        const std::vector<Rect> right = group({"MainUI/Btn_AdView", "MainUI/Btn_Rank", "MainUI/Btn_MoreGames"});
        ASSERT_GE(left.size(), 2u);
        ASSERT_EQ(right.size(), 3u);
        auto box = [](const std::vector<Rect>& rs) {
            Vec2 lo = rs[0].min, hi = rs[0].max();
            for (const Rect& r : rs) lo = glm::min(lo, r.min), hi = glm::max(hi, r.max());
            return Rect{lo, hi - lo};
        };
        const Rect l = box(left), r = box(right);
        const bool beside = l.max().x < r.min.x;
        const int axis = beside ? 1 : 0;  // the axis the groups are centred on each other along
        EXPECT_NEAR(l.center()[axis], r.center()[axis], 1.0f) << "the side buttons stand unbalanced" << where;
        auto gaps = [&](const std::vector<Rect>& rs) {
            std::vector<float> g;
            for (size_t i = 0; i + 1 < rs.size(); ++i) g.push_back(Gap(rs[i], rs[i + 1]));
            return g;
        };
        const std::vector<float> lg = gaps(left), rg = gaps(right);
        for (float g : lg) EXPECT_NEAR(g, rg[0], 1.0f) << "the left buttons are not evenly spaced" << where;
    }
}

const WindowCase kWindows[] = {
    {"Lobby", [](PhoneLayout&) {}},
    // The lobby with its "Update ready" chip.
    {"LobbyUpdateReady", [](PhoneLayout& f) {
         Platform(f.w).Register<Updates>(std::make_unique<WaitingBuild>());
         f.StepSeconds(0.1f);
         ASSERT_TRUE(f.Clickable("Btn_Update"));
     }},
    {"Armory", [](PhoneLayout& f) { f.TapAndSettle("Btn_Armory"); }},
    {"LockedWeapon", [](PhoneLayout& f) { f.TapAndSettle("Btn_Armory"); f.TapAndSettle("Btn_Next"); }},
    {"BuyPopup", [](PhoneLayout& f) { f.TapAndSettle("Btn_Armory"); f.TapAndSettle("Btn_Next"); f.TapAndSettle("Btn_Buy"); }},
    {"Upgrade", [](PhoneLayout& f) { f.TapAndSettle("Btn_Armory"); f.TapAndSettle("Slot_Damage"); }},
    {"Shop", [](PhoneLayout& f) { f.TapAndSettle("Btn_Shop"); }},
    {"ShopShortOfGold", [](PhoneLayout& f) {
         f.TapAndSettle("Btn_Armory");
         f.TapAndSettle("Btn_Next");
         f.TapAndSettle("Btn_Buy");
         f.TapAndSettle("Btn_BuyPopupBuy");
     }},
    {"Options", [](PhoneLayout& f) { f.TapAndSettle("Btn_Option"); }},
    {"OptionsWithInstall", [](PhoneLayout& f) {
         Platform(f.w).Register<InstallOffer>(std::make_unique<OfferedInstall>());
         f.TapAndSettle("Btn_Option");
         ASSERT_TRUE(f.Clickable("btn_Install"));
     }},
    {"Guide", [](PhoneLayout& f) { f.TapAndSettle("Btn_Guide"); }},
    {"GuideSecondPage", [](PhoneLayout& f) { f.TapAndSettle("Btn_Guide"); f.TapAndSettle("Btn_Next"); }},
    {"Leaderboard", [](PhoneLayout& f) { f.TapAndSettle("Btn_Rank"); }},
    // After a run: the player's rows below the top rows (a first run ranks below the samples').
    {"LeaderboardAfterARun", [](PhoneLayout& f) {
         f.ToResult();
         f.TapAndSettle("btn_AdClose");
         f.TapAndSettle("btn_Home");
         f.TapAndSettle("Btn_Rank");
     }},
    {"Tutorial", [](PhoneLayout& f) { f.TapAndSettle("Btn_Tutorial"); }},
    // The tutorial used up: TUTORIAL is no longer offered.
    {"LobbyAfterTheTutorial", [](PhoneLayout& f) { f.TapAndSettle("Btn_Tutorial"); f.TapAndSettle("Btn_TutorialClose"); }},
    {"LeaveQuestion", [](PhoneLayout& f) { f.drive.Back(); f.StepSeconds(0.6f); }},
    {"InGame", [](PhoneLayout& f) { f.TapAndSettle("Btn_Go"); f.WaitForInput(); }},
    {"Pause", [](PhoneLayout& f) { f.TapAndSettle("Btn_Go"); f.WaitForInput(); f.TapAndSettle("btn_Pause"); }},
    {"ContinueOffer", [](PhoneLayout& f) { f.ToResult(); }},
    {"ResultFace", [](PhoneLayout& f) { f.ToResult(); f.TapAndSettle("btn_AdClose"); }},
    // The strip that says where the shared picture went (as the window's share says it), over the result.
    {"ResultWithANotice", [](PhoneLayout& f) {
         f.ToResult();
         f.TapAndSettle("btn_AdClose");
         Platform(f.w).Get<Notices>().Show("Screenshot saved to Pictures/holdfire-ShareImage-1.png", 60);
         f.runner.Step();
         ASSERT_TRUE(f.Shown("Notices/Strip"));
     }},
    // A kill: STAGE CLEAR with the gold won, over the stand until the next stage comes in.
    {"StageClear", [](PhoneLayout& f) {
         f.TapAndSettle("Btn_Go");
         f.WaitForInput();
         f.igm->hp = 1;
         const float x = static_cast<float>(f.w.input().ScreenWidth()) / 2, y = static_cast<float>(f.w.input().ScreenHeight()) / 2;
         f.Press(x, y);
         f.runner.Step();
         f.Release(x, y);
         f.runner.Step();
         ASSERT_TRUE(f.igm->b_NextStage) << "the shot killed";
         f.StepSeconds(1.1f);
         ASSERT_TRUE(f.Shown("IngameWin/StageClear"));
     }},
    // SHARE with storage access refused, and with no picture to share (nothing captures the screen here).
    {"SharePermissionDenied", [](PhoneLayout& f) {
         f.w.SetSetting("sharePermission", "deniedForGood");
         f.ToResult();
         f.TapAndSettle("btn_AdClose");
         f.TapAndSettle("btn_Share");
         ASSERT_TRUE(f.Shown("SharePopUps/PerPopUp"));
     }},
    {"ShareWithoutAPicture", [](PhoneLayout& f) {
         f.ToResult();
         f.TapAndSettle("btn_AdClose");
         f.TapAndSettle("btn_Share");
         ASSERT_TRUE(f.Shown("SharePopUps/SharePopUp"));
     }},
    {"VideoOverlay", [](PhoneLayout& f) { f.WatchVideo("Btn_AdView"); }},
    {"LeaveTheGame", [](PhoneLayout& f) {
         f.Key(hf::Key::Escape);  // the back key in the lobby
         f.StepSeconds(0.6f);
     }},
    {"NoVideo", [](PhoneLayout& f) {
         f.Obj("NotADWin")->SetActive(true);  // as a video button does with no video ready
         f.StepSeconds(0.6f);
     }},
    {"RewardPopup", [](PhoneLayout& f) { f.WatchVideo("Btn_AdView"); f.TapAndSettle("Btn_VideoClose"); }},
    // The house network's point window: its sample offers, from the options' FREE REWARDS.
    {"FreeRewards", [](PhoneLayout& f) { f.TapAndSettle("Btn_Option"); f.TapAndSettle("btn_ADSet"); }},
    {"NoVideoStillLoading", [](PhoneLayout& f) {
         f.w.SetSetting("adLatencyFrames", "3600");  // a load that stays on its way while the screen turns
         AdControll::I(f.w)->RewardBasedVideoLoad();
         f.Obj("NotADWin")->SetActive(true);
         EXPECT_EQ(f.Obj("NotADWin/Panel/Title")->GetComponent<Text>()->text, "VIDEO LOADING");
         f.StepSeconds(0.6f);
     }},
};

TEST_P(PhoneLayout, EveryControlAndTextFitsEveryScreen) {
    ASSERT_TRUE(Measure().Loaded()) << "the game's font " << kDefaultFont;
    const std::vector<Screen> screens = Screens();
    const Screen& first = screens.front();
    w.input().SetScreen(first.width, first.height, 160 * first.dppx);
    GameObject* banner = Obj("AdOverlay/Banner");
    ASSERT_NE(banner, nullptr);
    for (int i = 0; i < 120 && !banner->activeInHierarchy(); ++i) runner.Step();
    ASSERT_TRUE(banner->activeInHierarchy()) << "the lobby shows a banner";
    // The camera's framing reaches its picture in the frame it is worked out.
    if (CameraFraming* framing = MainCam().GetComponent<CameraFraming>()) framing->seconds = 0;
    runner.Step();
    GetParam().open(*this);
    if (HasFatalFailure()) return;
    const std::string window = Window();
    const bool lobby = std::string(GetParam().name).rfind("Lobby", 0) == 0;
    EXPECT_NE(window, lobby ? "" : "lobby") << "the window opened";
    for (const Screen& s : screens) {
        w.input().SetScreen(s.width, s.height, 160 * s.dppx);
        // The windows lay out in the frame the screen turns, above the banner's strip as it stood;
        // the strip follows in that frame, and the camera's framing, which reads where the windows
        // are, in the next.
        runner.Step();
        runner.Step();
        ASSERT_EQ(Window(), window) << "turning the screen keeps the window";
        CheckScreen(s);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PhoneLayout, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf::testing
