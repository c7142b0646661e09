// The start-up cover on the real scene: the game's start in the first frame, and, when the designer
// asks for it, the start-up page in the stand-in web view with its address rules, callbacks and
// back key.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

#include "app/Boot.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/SceneDriver.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Services.h"
#include "engine/platform/WebView.h"
#include "game/GameTypes.h"
#include "game/platform/WebViewScript.h"
#include "sdk/StandIns.h"
#include "sdk/WebViewStandIn.h"

namespace hf::testing {
namespace {

class StartPage : public ::testing::Test {
public:
    void SetUp() override {
        log::SetEcho(false);
        BootOptions boot;
        boot.dpi = 160;
        boot.loadSettings = false;  // the addresses below, not the shipped ones
        boot.services = false;
        boot.afterSettings = [this](World&) {
            RegisterStandIns(w);
            w.SetSetting("startPageUrl", "https://start.example");
            w.SetSetting("storePrefixAndroid", "https://store.example/android/");
            w.SetSetting("storePrefixIos", "https://store.example/ios/");
            w.SetSetting("webViewNetwork", "on");
            return std::optional<int>();
        };
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a half-booted world or an empty cover handle.
        ASSERT_EQ(Boot(w, boot, std::cerr), boot_status::kOk);
        cover.Reset(w.FindObjectOfType<WebViewScript>(true));
        ASSERT_TRUE(cover);
    }
    // The designer's choice: the page opens in the first frame.
    void OpenWithPage() {
        // Must come before the first step: with the flag unset, that frame starts the game
        // instead.
        cover->b_showStartPage = true;
        runner.Step();
        ASSERT_NE(Page(), nullptr);
        Steps(3);  // the page's load
    }
    WebViewStandIn::Page* Page() { return dynamic_cast<WebViewStandIn&>(Platform(w).Get<WebView>()).Latest(); }
    bool CoverGone() const { return w.Find("StartCover") == nullptr; }
    void Steps(int n) { drive.Steps(n); }
    void Back() { drive.Back(); }

    // Declared before the runner and the driver, which are built from it; members are constructed
    // in this order and destroyed in reverse.
    World w{5};
    HeadlessRunner runner{w};
    SceneDriver drive{w, runner};
    // A weak handle: the cover takes itself out once the game starts.
    Ref<WebViewScript> cover;
    // The game has started: the cover says so, or has already gone.
    bool Started() const { return !cover || cover->b_end; }
    // Constructed with the fixture, before SetUp, so the counts include what is logged during
    // boot.
    LogCapture logs;
};

TEST_F(StartPage, WithoutThePageTheFirstFrameLoadsTheBannerOnceAndRemovesTheCover) {
    runner.Step();
    EXPECT_TRUE(Started());
    EXPECT_EQ(logs.Count("BannerLoad"), 1u);
    runner.Step();
    EXPECT_TRUE(CoverGone());
    cover.Reset();
    Steps(10);
    // Ten more frames would expose a request repeated from a later frame.
    EXPECT_EQ(logs.Count("BannerLoad"), 1u) << "requested exactly once";
}

TEST_F(StartPage, ThePageOpensFullScreenAtTheHttpsAddressWithTheQuery) {
    OpenWithPage();
    WebViewStandIn::Page* p = Page();
    EXPECT_TRUE(p->Initialised());
    EXPECT_FALSE(p->Transparent());
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->Margins(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(p->Loads(), std::vector<std::string>{"https://start.example/?os=aos"});
    EXPECT_TRUE(logs.Contains("started [https://start.example/?os=aos]"));
    EXPECT_TRUE(logs.Contains("ld [https://start.example/?os=aos]"));
    EXPECT_FALSE(Started());
    EXPECT_EQ(logs.Count("BannerLoad"), 0u) << "the game waits for the page";
    p->PostMessage("hello");
    EXPECT_TRUE(logs.Contains("cb [hello]"));
}

struct CloseCase {
    const char* address;
    bool closes;
};
class StartPageClose : public StartPage, public ::testing::WithParamInterface<CloseCase> {};

// The word counts as part of any text in the address: in the path, in the query, or inside the
// host name, as in closed.example. The news address is the counter-example that keeps the page and
// requests no banner.
TEST_P(StartPageClose, AnAddressWithCloseAnywhereStartsTheGame) {
    OpenWithPage();
    Page()->FollowLink(GetParam().address);
    Steps(3);
    EXPECT_EQ(CoverGone(), GetParam().closes);
    EXPECT_EQ(logs.Count("BannerLoad"), GetParam().closes ? 1u : 0u);
}
INSTANTIATE_TEST_SUITE_P(Addresses, StartPageClose,
                         ::testing::Values(CloseCase{"https://start.example/close", true},
                                           CloseCase{"https://start.example/page?next=close", true},
                                           CloseCase{"https://closed.example/", true},
                                           CloseCase{"https://start.example/news", false}));

TEST_F(StartPage, AStoreLinkOpensOutsideWhileThePageStays) {
    OpenWithPage();
    for (const char* link : {"https://store.example/android/details?id=1", "https://store.example/ios/app/2"}) {
        SCOPED_TRACE(link);
        Page()->FollowLink(link);
        Steps(3);
        EXPECT_EQ(logs.Count(link), 3u) << "started, the address, and the browser's line";
        // The history still holds just the start page, so the link was diverted before the page
        // went to it. Both store prefixes are honoured in the same run.
        EXPECT_EQ(Page()->History(), std::vector<std::string>{"https://start.example/?os=aos"});
        EXPECT_FALSE(Started());
    }
}

TEST_F(StartPage, TheBackKeyGoesBackAPageAndWithNoneStartsTheGame) {
    OpenWithPage();
    Page()->FollowLink("https://start.example/news");
    Steps(3);
    ASSERT_TRUE(Page()->CanGoBack());
    Back();
    EXPECT_EQ(Page()->History(), std::vector<std::string>{"https://start.example/?os=aos"});
    EXPECT_FALSE(Started());
    // The first press took the history from two entries to one. With nothing left to go back to,
    // this one ends the page.
    Back();
    EXPECT_TRUE(Started());
    EXPECT_EQ(logs.Count("BannerLoad"), 1u);
    runner.Step();
    EXPECT_TRUE(CoverGone());
}

TEST_F(StartPage, AnHttpErrorAfterAGoodPageStartsTheGame) {
    OpenWithPage();
    ASSERT_EQ(Page()->History().size(), 1u);
    // No frame is stepped before the checks below: the error's callback itself starts the game,
    // and only the cover's removal needs another step.
    Page()->AnswerHttpError(500);
    EXPECT_TRUE(logs.Contains("httpErr [500]"));
    EXPECT_TRUE(Started());
    runner.Step();
    EXPECT_TRUE(CoverGone());
}

TEST_F(StartPage, WithNoNetworkTheErrorStartsTheGame) {
    w.SetSetting("webViewNetwork", "off");
    cover->b_showStartPage = true;
    // One frame to open and three to load, the same count as OpenWithPage, by which time the
    // failure has arrived and the cover has left.
    Steps(4);
    EXPECT_TRUE(logs.Contains("err ["));
    EXPECT_TRUE(CoverGone());
    EXPECT_EQ(logs.Count("BannerLoad"), 1u);
}

TEST_F(StartPage, APlainHttpAddressIsNotShownAndTheGameStarts) {
    w.SetSetting("startPageUrl", "http://start.example");
    cover->b_showStartPage = true;
    runner.Step();
    // The address is refused before any page is created, which is why OpenWithPage, with its
    // demand for a page, does not fit here.
    EXPECT_EQ(Page(), nullptr);
    EXPECT_TRUE(Started());
    EXPECT_TRUE(logs.Contains("not an https address"));
}

}  // namespace
}  // namespace hf::testing
