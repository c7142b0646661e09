#include <gtest/gtest.h>

#include <limits>

#include "UiFixture.h"
#include "engine/core/Transform.h"
#include "engine/ui/ColumnLayout.h"
#include "engine/ui/ShapeLayout.h"

namespace hf {
using test::UiWorld;

namespace {
void ExpectRect(const std::optional<Rect>& r, float x, float y, float w, float h) {
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->min.x, x, 1e-3f);
    EXPECT_NEAR(r->min.y, y, 1e-3f);
    EXPECT_NEAR(r->size.x, w, 1e-3f);
    EXPECT_NEAR(r->size.y, h, 1e-3f);
}
}  // namespace

TEST(CanvasScale, ReferenceRectMapsToSmallerScreen) {
    UiWorld ui(1280, 720);
    // Half the reference screen, centred, and a 200x100 box in the bottom-left corner.
    GameObject& half = ui.Element("Half", nullptr, {0, 0}, {960, 540});
    GameObject& corner = ui.Element("Corner", nullptr, {0, 0}, {200, 100}, {0, 0}, {0, 0});
    corner.GetComponent<RectTransform>()->pivot = {0, 0};
    EXPECT_NEAR(ui.canvas->Scale(), 2.0f / 3.0f, 1e-5f);
    ExpectRect(ScreenRect(*ui.canvasObject), 0, 0, 1280, 720);
    ExpectRect(ScreenRect(half), 320, 180, 640, 360);
    ExpectRect(ScreenRect(corner), 0, 0, 200 * 2.0f / 3, 100 * 2.0f / 3);
}

TEST(CanvasScale, MatchModesOnOtherAspects) {
    struct Case {
        int w, h;
        Canvas::MatchMode mode;
        float match;
        float scale;
    } cases[] = {
        {1920, 1080, Canvas::MatchMode::MatchWidthOrHeight, 0.5f, 1.0f},
        {2160, 1080, Canvas::MatchMode::MatchWidthOrHeight, 0.0f, 1.125f},   // width only
        {2160, 1080, Canvas::MatchMode::MatchWidthOrHeight, 1.0f, 1.0f},     // height only
        {2160, 1080, Canvas::MatchMode::MatchWidthOrHeight, 0.5f, 1.06066f}, // geometric blend
        {2160, 1080, Canvas::MatchMode::Fit, 0.5f, 1.0f},
        {2160, 1080, Canvas::MatchMode::Fill, 0.5f, 1.125f},
        {1080, 1920, Canvas::MatchMode::Fit, 0.5f, 0.5625f},                 // a phone held upright
        {0, 0, Canvas::MatchMode::Fit, 0.5f, 1.0f / 1920},                   // minimised: finite
    };
    for (const Case& c : cases) {
        UiWorld ui(c.w, c.h);
        ui.canvas->screenMatchMode = c.mode;
        ui.canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(ui.canvas->Scale(), c.scale, 1e-4f) << c.w << "x" << c.h << " mode " << static_cast<int>(c.mode);
    }
    UiWorld ui(1280, 720);
    ui.canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;
    ui.canvas->scaleFactor = 2;
    EXPECT_EQ(ui.canvas->Scale(), 2);
    ui.canvas->scaleFactor = 0;  // not usable: one pixel per unit
    EXPECT_EQ(ui.canvas->Scale(), 1);
}

// On a small or dense screen the reference scale would make a 100-unit button a few millimetres
// tall; the floor keeps one unit at least its size in density-independent pixels (dp, 1/160 inch),
// and the canvas then has fewer units to lay out in.
TEST(CanvasScale, DpFloorHoldsControlsAtTheirSizeOnSmallScreens) {
    struct Case {
        int w, h;
        float dpi, floorDp;
        float scale;
    } cases[] = {
        {844, 390, 160, 0.48f, 0.48f},                 // short landscape phone: the floor wins
        {844, 390, 160, 0, 0.39842f},                  // no floor: the reference scale
        {2532, 1170, 480, 0.48f, 1.44f},                // the same phone at 3 pixels per dp
        {1080, 1920, 480, 0.48f, 1.44f},                // 360 x 640 dp upright: the floor wins
        {1280, 720, 160, 0.48f, 2.0f / 3.0f},          // above the floor: unchanged
        {720, 1280, 160, 0.48f, 2.0f / 3.0f},
    };
    for (const Case& c : cases) {
        UiWorld ui(c.w, c.h);
        ui.world.input().SetScreen(c.w, c.h, c.dpi);
        ui.canvas->minDpPerUnit = c.floorDp;
        EXPECT_NEAR(ui.canvas->Scale(), c.scale, 1e-4f) << c.w << "x" << c.h << " at " << c.dpi << " dpi";
        // A 100-unit box is what the scale says on screen, and the canvas rect is the screen.
        GameObject& box = ui.Element("Box", nullptr, {0, 0}, {100, 100});
        EXPECT_NEAR(ScreenRect(box)->height(), 100 * c.scale, 1e-2f);
        ExpectRect(ScreenRect(*ui.canvasObject), 0, 0, static_cast<float>(c.w), static_cast<float>(c.h));
    }
    UiWorld ui(844, 390);
    ui.canvas->minDpPerUnit = 0.48f;
    EXPECT_NEAR(ui.canvas->ScaleFor(844, 390, 0), 0.39842f, 1e-4f) << "no dpi: no floor";
}

TEST(RectLayout, AnchorsStretchWithTheParent) {
    UiWorld ui(1920, 1080);
    // A panel filling the screen with a 10-unit margin, and a child stretched across its top strip.
    GameObject& panel = ui.Element("Panel", nullptr, {0, 0}, {-20, -20}, {0, 0}, {1, 1});
    GameObject& strip = ui.Element("Strip", &panel, {0, 0}, {0, 100}, {0, 1}, {1, 1});
    strip.GetComponent<RectTransform>()->pivot = {0.5f, 1};
    // A badge pinned 50 units inside the panel's top-right corner.
    GameObject& badge = ui.Element("Badge", &panel, {-50, -50}, {40, 40}, {1, 1}, {1, 1});

    ExpectRect(ScreenRect(panel), 10, 10, 1900, 1060);
    ExpectRect(ScreenRect(strip), 10, 970, 1900, 100);
    ExpectRect(ScreenRect(badge), 1860 - 20, 1020 - 20, 40, 40);

    // A wider screen at the same height (match height): the panel widens, the badge stays pinned.
    ui.canvas->matchWidthOrHeight = 1;
    ui.world.input().SetScreen(2400, 1080, 160);
    ui.Frame();
    ExpectRect(ScreenRect(panel), 10, 10, 2380, 1060);
    ExpectRect(ScreenRect(strip), 10, 970, 2380, 100);
    ExpectRect(ScreenRect(badge), 2340 - 20, 1020 - 20, 40, 40);

    // A size asked for in the current parent becomes the matching sizeDelta for the anchors.
    GameObject& half = ui.Element("Half", &panel, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1});
    half.GetComponent<RectTransform>()->SetSizeWithCurrentAnchors({300, 100});
    EXPECT_EQ(half.GetComponent<RectTransform>()->sizeDelta, Vec2(300 - 1190, 100 - 1060));
    ExpectRect(ScreenRect(half), 10 + 595 - 150, 540 - 50, 300, 100);
}

// A banner strip reserved at the bottom (200 px of a 1920x1080 screen): a window's controls lay out
// above it, while its dimmed backdrop (directly under the canvas, or under a window object that fills
// it) reaches down over the strip and takes the presses there; a backdrop whose parent stands above
// the strip is left as it is.
TEST(RectLayout, ABackdropCoversTheReservedStripAndTheControlsStayAbove) {
    UiWorld ui(1920, 1080);
    ui.world.GetSystem<UISystem>().reservedBottom = 200;
    auto backdrop = [&](const std::string& name, GameObject* parent) -> GameObject& {
        GameObject& go = ui.Element(name, parent, {0, 0}, {0, 0}, {0, 0}, {1, 1});
        go.GetComponent<RectTransform>()->coversReservedStrip = true;
        go.AddComponent<Image>().raycastTarget = true;
        return go;
    };
    GameObject& dim = backdrop("Dim", nullptr);
    GameObject& window = ui.Element("Window", nullptr, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    GameObject& nested = backdrop("NestedDim", &window);
    GameObject& panel = ui.Element("Panel", nullptr, {0, 0}, {0, 0}, {0, 0.5f}, {1, 1});
    GameObject& high = backdrop("HighDim", &panel);
    GameObject& button = ui.Element("Button", nullptr, {0, 0}, {300, 100}, {0.5f, 0}, {0.5f, 0});
    button.GetComponent<RectTransform>()->pivot = {0.5f, 0};

    ui.Frame();
    ExpectRect(ScreenRect(dim), 0, 0, 1920, 1080);
    ExpectRect(ScreenRect(window), 0, 200, 1920, 880);
    ExpectRect(ScreenRect(nested), 0, 0, 1920, 1080);
    ExpectRect(ScreenRect(high), 0, 640, 1920, 440);
    ExpectRect(ScreenRect(button), 810, 200, 300, 100);
    EXPECT_EQ(ui.world.GetSystem<UISystem>().Raycast(ui.world, {960, 100}), &nested);

    // No strip: the same rects as without the flag; on a canvas that covers the strip itself, too.
    ui.world.GetSystem<UISystem>().reservedBottom = 0;
    ui.Frame();
    ExpectRect(ScreenRect(window), 0, 0, 1920, 1080);
    ExpectRect(ScreenRect(nested), 0, 0, 1920, 1080);
    ExpectRect(ScreenRect(high), 0, 540, 1920, 540);
    ui.world.GetSystem<UISystem>().reservedBottom = 200;
    ui.canvas->coversReservedStrip = true;
    ui.Frame();
    ExpectRect(ScreenRect(high), 0, 540, 1920, 540);
    ExpectRect(ScreenRect(button), 810, 0, 300, 100);
}

TEST(RectLayout, TransformAndAnchoredPositionAgree) {
    UiWorld ui(1920, 1080);
    GameObject& box = ui.Element("Box", nullptr, {100, 50}, {200, 100});
    auto* rt = box.GetComponent<RectTransform>();

    // The local position is the pivot's offset from the parent's pivot; world is screen pixels.
    EXPECT_EQ(box.transform().LocalPosition(), Vec3(100, 50, 0));
    EXPECT_EQ(box.transform().Position(), Vec3(1060, 590, 0));

    // Code that moves the Transform moves the rect, and anchoredPosition follows.
    box.transform().SetLocalPosition({-300, 0, 5});
    ExpectRect(ScreenRect(box), 960 - 300 - 100, 540 - 50, 200, 100);
    EXPECT_EQ(rt->anchoredPosition(), Vec2(-300, 0));
    EXPECT_EQ(box.transform().LocalPosition().z, 5);  // z is not the layout's

    box.transform().SetPosition({200, 300, 0});  // world placement, as copying a placement does
    ui.Frame();
    ExpectRect(ScreenRect(box), 100, 250, 200, 100);

    // Setting anchoredPosition wins over an earlier move of the Transform.
    box.transform().SetLocalPosition({1, 1, 0});
    rt->SetAnchoredPosition({0, 0});
    EXPECT_EQ(box.transform().LocalPosition(), Vec3(0, 0, 0));

    // Scale on the Transform scales the drawn and pressable rect around the pivot.
    box.transform().SetLocalScale({2, 0.5f, 1});
    ExpectRect(ScreenRect(box), 760, 515, 400, 50);
}

// The frame's layout leaves hidden objects alone; shown again, they take their place in the screen
// as it is now, before anything reads their Transform, and keep a move made while they were hidden.
TEST(RectLayout, HiddenObjectsTakeTheirPlaceWhenShownAgain) {
    UiWorld ui(1920, 1080);
    ui.canvas->matchWidthOrHeight = 1;
    GameObject& window = ui.Element("Window", nullptr, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    GameObject& badge = ui.Element("Badge", &window, {-50, -50}, {40, 40}, {1, 1}, {1, 1});
    GameObject& moved = ui.Element("Moved", &window, {0, 0}, {40, 40});
    ui.Frame();
    EXPECT_EQ(badge.transform().Position(), Vec3(1870, 1030, 0));

    window.SetActive(false);
    ui.world.input().SetScreen(2400, 1080, 160);
    moved.transform().SetLocalPosition({100, 0, 0});  // code moves a hidden object
    ui.Frame();
    ui.Frame();

    window.SetActive(true);
    EXPECT_EQ(badge.transform().Position(), Vec3(2350, 1030, 0));  // Transform read before any frame
    EXPECT_EQ(moved.transform().Position(), Vec3(1300, 540, 0));
    EXPECT_EQ(moved.GetComponent<RectTransform>()->anchoredPosition(), Vec2(100, 0));
    ui.Frame();
    EXPECT_EQ(badge.transform().Position(), Vec3(2350, 1030, 0));
    ExpectRect(ScreenRect(badge), 2330, 1010, 40, 40);
}

TEST(RectLayout, CopyKeepsItsPlaceAndObjectsOutsideACanvasHaveNoRect) {
    UiWorld ui(1280, 720);
    GameObject& box = ui.Element("Box", nullptr, {300, 0}, {100, 100});
    GameObject& copy = ui.world.Instantiate(box, &ui.canvasObject->transform());
    ui.Frame();
    // The copy goes where its Transform was put; given the original's position it matches it.
    auto* crt = copy.GetComponent<RectTransform>();
    Vec3 local = copy.transform().LocalPosition();
    EXPECT_EQ(crt->anchoredPosition(), Vec2(local.x, local.y));
    crt->SetAnchoredPosition(box.GetComponent<RectTransform>()->anchoredPosition());
    EXPECT_EQ(ScreenRect(copy), ScreenRect(box));

    GameObject& loose = ui.world.CreateObject("Loose");
    loose.AddComponent<RectTransform>();
    EXPECT_FALSE(ScreenRect(loose).has_value());
    EXPECT_EQ(RootCanvas(loose), nullptr);

    // A plain object under a canvas fills its parent's rect.
    GameObject& plain = ui.world.CreateObject("Plain", &box.transform());
    Rect b = *ScreenRect(box);
    ExpectRect(ScreenRect(plain), b.min.x, b.min.y, b.size.x, b.size.y);
}

TEST(ImageFill, ClampedAndShaped) {
    Image img;
    struct Case {
        float set, read;
    } cases[] = {{0.25f, 0.25f}, {-0.05f, 0}, {1.5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        img.SetFillAmount(c.set);
        EXPECT_EQ(img.fillAmount(), c.read) << c.set;
    }

    Rect r{{10, 20}, {100, 50}};
    img.SetFillAmount(0.25f);
    img.fillMethod = Image::FillMethod::Horizontal;
    img.fillOrigin = 1;
    EXPECT_EQ(img.FilledRect(r), (Rect{{85, 20}, {25, 50}}));
    img.fillMethod = Image::FillMethod::Vertical;
    img.fillOrigin = 0;
    EXPECT_EQ(img.FilledRect(r), (Rect{{10, 20}, {100, 12.5f}}));

    // A quarter turn clockwise from the top of a square: centre, top middle, top-right corner, right middle.
    img.fillMethod = Image::FillMethod::Radial360;
    img.fillOrigin = 2;
    img.fillClockwise = true;
    auto fan = img.RadialFan({{0, 0}, {2, 2}}, false, 4);
    ASSERT_EQ(fan.size(), 4u);
    const Vec2 expect[] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(fan[i].x, expect[i].x, 1e-4f) << i;
        EXPECT_NEAR(fan[i].y, expect[i].y, 1e-4f) << i;
    }
    img.SetFillAmount(0);
    EXPECT_TRUE(img.RadialFan(r, true).empty());
}

}  // namespace hf

namespace hf {
// A panel of four 100-unit rows: one column where the parent is tall, two side by side where it is
// short; the panel is sized round its rows, the kept corner badge and a hidden row are left alone.
TEST(ColumnLayout, OneColumnWhereTallTwoWhereShortAndThePanelHoldsThem) {
    struct Case {
        float parentHeight;
        float fraction;
        int columns;
        Vec2 panel;
        Vec2 fourthRowTopLeft;  // in the parent's rect, from its top left corner
        int perColumn = 0;
    } cases[] = {
        {1000, 1, 1, {120, 480}, {10, 370}},    // 10 + 4 x 100 + 3 x 20 + 10
        {300, 1, 2, {250, 240}, {140, 130}},    // room 280: two rows a column, 30 between columns
        {1000, 0.3f, 2, {250, 240}, {140, 130}},  // a third of a tall parent: as short
        {100, 1, 4, {510, 120}, {400, 10}},     // shorter than a row: one row a column
        {1000, 1, 2, {250, 240}, {140, 130}, 2},  // tall, but two a column
        {300, 1, 2, {250, 240}, {140, 130}, 3},   // short: what fits, fewer than the most allowed
    };
    for (const Case& c : cases) {
        UiWorld ui(1920, 1080);
        GameObject& parent = ui.Element("Parent", nullptr, {0, 0}, {1000, c.parentHeight});
        GameObject& panel = ui.Element("Panel", &parent, {0, 0}, {10, 10});
        panel.GetComponent<RectTransform>()->pivot = {0, 1};
        panel.GetComponent<RectTransform>()->anchorMin = panel.GetComponent<RectTransform>()->anchorMax = {0, 1};
        ColumnLayout& cl = panel.AddComponent<ColumnLayout>();
        cl.padding = {10, 10, 10, 10};
        cl.spacing = 20;
        cl.columnSpacing = 30;
        cl.margin = 0;
        cl.maxHeightFraction = c.fraction;
        cl.maxPerColumn = c.perColumn;
        std::vector<GameObject*> rows;
        for (int i = 0; i < 4; ++i) rows.push_back(&ui.Element("Row" + std::to_string(i), &panel, {0, 0}, {100, 100}));
        GameObject& hidden = ui.Element("Hidden", &panel, {0, 0}, {100, 500});
        hidden.SetActive(false);
        GameObject& badge = ui.Element("Badge", &panel, {-5, -5}, {20, 20}, {1, 1}, {1, 1});
        cl.keep.emplace_back(&badge);
        // Made after the panel arranged it as a row: its own place again, now that it is kept.
        RectTransform& brt = *badge.GetComponent<RectTransform>();
        brt.anchorMin = brt.anchorMax = {1, 1};
        brt.pivot = {0.5f, 0.5f};
        brt.SetAnchoredPosition({-5, -5});

        const Rect p = *ScreenRect(panel);
        EXPECT_NEAR(p.size.x, c.panel.x, 1e-3f) << c.parentHeight;
        EXPECT_NEAR(p.size.y, c.panel.y, 1e-3f) << c.parentHeight;
        EXPECT_EQ(cl.Columns(), c.columns);
        const Rect top = *ScreenRect(parent);
        const Rect r = *ScreenRect(*rows[3]);
        EXPECT_NEAR(r.min.x - top.min.x, c.fourthRowTopLeft.x, 1e-3f) << c.parentHeight;
        EXPECT_NEAR(top.max().y - r.max().y, c.fourthRowTopLeft.y, 1e-3f) << c.parentHeight;
        const Rect b = *ScreenRect(badge);
        EXPECT_NEAR(b.max().x, p.max().x + 5, 1e-3f) << "the kept badge keeps its corner";
        for (GameObject* row : rows) {
            const Rect q = *ScreenRect(*row);
            EXPECT_TRUE(q.min.x >= p.min.x && q.max().x <= p.max().x && q.min.y >= p.min.y && q.max().y <= p.max().y)
                << row->name() << " lies inside the panel";
        }
    }
}
// Where the break falls, to the unit: three rows of other widths and heights (50 x 100, 120 x 60,
// 90 x 80) in a panel with a margin and four different paddings. The room for a column is the
// parent's height less two margins, the top and the bottom padding: 250 - 2 x 15 - 30 - 20 = 170,
// so 100 + spacing + 60 fits at a spacing of 10 and breaks at 11; a margin of 16 breaks at 10. Each
// column is as wide as its widest row and each row is centred in it.
TEST(ColumnLayout, MarginsPaddingsAndSpacingDecideTheBreakAndEachColumnIsAsWideAsItsWidestRow) {
    struct Case {
        const char* what;
        float margin, spacing;
        int columns;
        Vec2 panel;
        float firstLeft;                   // from the panel's left edge (its top is the top padding)
        Vec2 secondTopLeft, thirdTopLeft;  // from the panel's top left corner
    } cases[] = {
        // [50 x 100, 120 x 60] then [90 x 80]: 25 + 120 + 30 + 90 + 35 wide, 30 + 170 + 20 tall; the
        // first row centred in the 120 of its column.
        {"spacing 10 fits exactly", 15, 10, 2, {300, 220}, 60, {25, 140}, {175, 30}},
        // [50 x 100] then [120 x 60, 90 x 80]: 25 + 50 + 30 + 120 + 35 wide, 30 + 151 + 20 tall.
        {"spacing 11 breaks", 15, 11, 2, {260, 201}, 25, {105, 30}, {120, 101}},
        {"margin 16 breaks", 16, 10, 2, {260, 200}, 25, {105, 30}, {120, 100}},
        // Room 170 - 2 x 30 = 110 with a margin of 45: every row on its own.
        {"margin 45: one row a column", 45, 10, 3, {25 + 50 + 30 + 120 + 30 + 90 + 35, 150}, 25, {105, 30}, {255, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiWorld ui(1920, 1080);
        GameObject& parent = ui.Element("Parent", nullptr, {0, 0}, {1000, 250});
        GameObject& panel = ui.Element("Panel", &parent, {0, 0}, {10, 10});
        RectTransform& prt = *panel.GetComponent<RectTransform>();
        prt.pivot = {0, 1};
        prt.anchorMin = prt.anchorMax = {0, 1};
        ColumnLayout& cl = panel.AddComponent<ColumnLayout>();
        cl.padding = {25, 30, 35, 20};
        cl.spacing = c.spacing;
        cl.columnSpacing = 30;
        cl.margin = c.margin;
        GameObject& first = ui.Element("First", &panel, {0, 0}, {50, 100});
        GameObject& second = ui.Element("Second", &panel, {0, 0}, {120, 60});
        GameObject& third = ui.Element("Third", &panel, {0, 0}, {90, 80});

        const Rect p = *ScreenRect(panel);
        EXPECT_EQ(cl.Columns(), c.columns);
        EXPECT_NEAR(p.size.x, c.panel.x, 1e-3f);
        EXPECT_NEAR(p.size.y, c.panel.y, 1e-3f);
        auto topLeft = [&](GameObject& row) {
            const Rect r = *ScreenRect(row);
            return Vec2(r.min.x - p.min.x, p.max().y - r.max().y);
        };
        EXPECT_NEAR(topLeft(first).x, c.firstLeft, 1e-3f);
        EXPECT_NEAR(topLeft(first).y, 30, 1e-3f);
        EXPECT_NEAR(topLeft(second).x, c.secondTopLeft.x, 1e-3f);
        EXPECT_NEAR(topLeft(second).y, c.secondTopLeft.y, 1e-3f);
        EXPECT_NEAR(topLeft(third).x, c.thirdTopLeft.x, 1e-3f);
        EXPECT_NEAR(topLeft(third).y, c.thirdTopLeft.y, 1e-3f);
    }
}

// A window's parts placed otherwise where its rect is narrow or short: the first case that holds
// wins, the scene's own placement comes back when none does, and a part hidden or shown by a case
// is put back as it was.
TEST(ShapeLayout, FirstHoldingCaseWinsAndTheSceneComesBack) {
    UiWorld ui(1600, 900);
    ui.canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;  // one unit a pixel
    GameObject& box = ui.Element("Box", nullptr, {0, 0}, {200, 100});
    GameObject& tip = ui.Element("Tip", nullptr, {0, -300}, {300, 50});
    GameObject& narrowTip = ui.Element("NarrowTip", nullptr, {0, -300}, {150, 80});
    narrowTip.SetActive(false);
    ShapeLayout& sl = ui.canvasObject->AddComponent<ShapeLayout>();
    ShapeCase narrow;
    narrow.maxWidth = 1000;
    ShapePlacement corner;
    corner.target = &box;
    corner.anchorMin = corner.anchorMax = corner.pivot = {0, 1};
    corner.anchoredPosition = {10, -10};
    corner.sizeDelta = {120, 100};
    corner.scale = 0.5f;
    ShapePlacement hideTip;
    hideTip.target = &tip;
    hideTip.sizeDelta = {300, 50};
    hideTip.anchoredPosition = {0, -300};
    hideTip.hidden = true;
    ShapePlacement showNarrowTip = hideTip;
    showNarrowTip.target = &narrowTip;
    showNarrowTip.sizeDelta = {150, 80};
    showNarrowTip.hidden = false;
    showNarrowTip.shown = true;
    narrow.placements = {corner, hideTip, showNarrowTip};
    ShapeCase shortCase;
    shortCase.maxHeight = 500;
    ShapePlacement low = corner;
    low.anchorMin = low.anchorMax = low.pivot = {0.5f, 0};
    low.anchoredPosition = {0, 10};
    low.scale = 1;
    shortCase.placements = {low};
    sl.cases = {narrow, shortCase};

    struct Step {
        int w, h;
        int chosen;
        Rect box;  // on screen
        bool tip, narrowTip;
    } steps[] = {
        {1600, 900, -1, {{700, 400}, {200, 100}}, true, false},  // wide and tall: the scene's own
        {800, 900, 0, {{10, 840}, {60, 50}}, false, true},       // narrow: top left, at half size
        {800, 400, 0, {{10, 340}, {60, 50}}, false, true},       // narrow and short: the first case
        {1600, 400, 1, {{740, 10}, {120, 100}}, true, false},    // short only
        {1600, 900, -1, {{700, 400}, {200, 100}}, true, false},  // and back
    };
    for (const Step& s : steps) {
        ui.world.input().SetScreen(s.w, s.h, 160);
        ui.Frame();
        EXPECT_EQ(sl.Current(), s.chosen) << s.w << "x" << s.h;
        const Rect r = *ScreenRect(box);
        EXPECT_NEAR(r.min.x, s.box.min.x, 1e-3f) << s.w << "x" << s.h;
        EXPECT_NEAR(r.min.y, s.box.min.y, 1e-3f) << s.w << "x" << s.h;
        EXPECT_NEAR(r.width(), s.box.width(), 1e-3f) << s.w << "x" << s.h;
        EXPECT_NEAR(r.height(), s.box.height(), 1e-3f) << s.w << "x" << s.h;
        EXPECT_EQ(tip.activeSelf(), s.tip) << s.w << "x" << s.h;
        EXPECT_EQ(narrowTip.activeSelf(), s.narrowTip) << s.w << "x" << s.h;
    }
}
}  // namespace hf

namespace hf {
// A case may stand a column of buttons in a row (at most one a column) and gives the column back when
// it no longer holds; a child switched off closes up in either.
TEST(ShapeLayout, ACaseStandsAColumnInARowAndAHiddenChildClosesUp) {
    UiWorld ui(1600, 900);
    ui.canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;
    GameObject& group = ui.Element("Group", nullptr, {0, 0}, {100, 170});
    ColumnLayout& col = group.AddComponent<ColumnLayout>();
    col.padding = {0, 0, 0, 0};
    col.spacing = 10;
    col.columnSpacing = 20;
    col.margin = 0;
    GameObject* kids[3];
    for (int i = 0; i < 3; ++i) kids[i] = &ui.Element(std::string(1, static_cast<char>('A' + i)), &group, {0, 0}, {100, 50});
    ShapeLayout& sl = ui.canvasObject->AddComponent<ShapeLayout>();
    ShapeCase shortCase;
    shortCase.maxHeight = 500;
    ShapePlacement row;
    row.target = &group;
    row.sizeDelta = {100, 50};
    row.maxPerColumn = 1;
    shortCase.placements = {row};
    sl.cases = {shortCase};
    auto rect = [&](int i) { return *ScreenRect(*kids[i]); };
    struct Step {
        int h;
        bool hideB, inARow;
    } steps[] = {{900, false, false}, {400, false, true}, {400, true, true}, {900, true, false}, {900, false, false}};
    for (const Step& s : steps) {
        kids[1]->SetActive(!s.hideB);
        ui.world.input().SetScreen(1600, s.h, 160);
        ui.Frame();
        const std::string at = std::to_string(s.h) + (s.hideB ? " without B" : "");
        EXPECT_EQ(col.maxPerColumn, s.inARow ? 1 : 0) << at;
        const Rect a = rect(0), c = rect(2);
        if (s.inARow) {
            EXPECT_NEAR(a.min.y, c.min.y, 1e-3f) << at;
            EXPECT_NEAR(c.min.x - a.max().x, s.hideB ? 20 : 140, 1e-3f) << at;
        } else {
            EXPECT_NEAR(a.min.x, c.min.x, 1e-3f) << at;
            EXPECT_NEAR(a.min.y - c.max().y, s.hideB ? 10 : 70, 1e-3f) << at;
        }
    }
}
}  // namespace hf
