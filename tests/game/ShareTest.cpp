// Sharing a screenshot on the real scene, through the Java bridge's simulated permission and share
// plug-ins: the permission as it stands or as the request answers, the capture at the end of the
// frame into "ShareImage.png", which target apps are installed, the popups, and the result
// window's share button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/StateDump.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "engine/render/ScreenCapture.h"
#include "game/platform/ShareMain.h"
#include "game/ui/ResultWin.h"
#include "game/ui/UIGamePanel.h"
#include "IngameFixture.h"
#include "sdk/ImageShareStandIn.h"
#include "sdk/SharePlugins.h"
#include "sdk/StandIns.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;

// Keeps the content folder it is given while sending the data folder elsewhere, so a test can
// still load the real scene but writes its screenshot into a folder of its own.
class FolderPaths : public Paths {
public:
    FolderPaths(std::string content, std::string dir) : content_(std::move(content)), dir_(std::move(dir)) {}
    std::string ContentDirectory() const override { return content_; }
    std::string DataDirectory() const override { return dir_; }

private:
    std::string content_, dir_;
};

// Fixture for a scene whose share sheet and permission plug-in are simulated. Configure wires it
// up, the accessors reach the simulated parts, and a test then calls shareImageWithText and steps
// frames, because the capture happens in a later step and not inside the call.
class Share : public IngameScene {
public:
    bool StartsInPlay() const override { return false; }
    void Configure() override {
        // The test's name keeps tests from sharing a folder. A parameterised test has a slash in
        // its name, which makes a nested path, hence create_directories below.
        dir = fs::temp_directory_path() / ("hf_share_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an aborted run must go, because several tests assert that ShareImage.png
        // does not exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
        RegisterStandIns(w);
        const std::string content = Platform(w).Get<Paths>().ContentDirectory();
        Platform(w).Register<Paths>(std::make_unique<FolderPaths>(content, dir.string()));
        SetScreenCapture(w, std::make_unique<HeadlessScreenCapture>(w));
        w.SetSetting("sharePermission", Permission());
    }
    void TearDown() override { fs::remove_all(dir); }
    // Derived fixtures override this to choose how the permission plug-in answers; Configure
    // stores the value before the test body runs.
    virtual std::string Permission() const { return "granted"; }

    ImageShareStandIn& Sheet() { return dynamic_cast<ImageShareStandIn&>(Platform(w).Get<ImageShare>()); }
    SharePlugins& Plugins() { return *SharePlugins::Of(w); }
    ShareMain& Main() { return *ShareMain::I(w); }
    fs::path File() const { return dir / "ShareImage.png"; }
    std::string Window() { return DumpState(w)["window"]; }
    // Width and height from a PNG file's header.
    static std::pair<int, int> PngSize(const fs::path& f) {
        // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte
        // type, so the width is at byte 16 and the height at byte 20. If the file can't be read
        // the buffer stays zero and the result is {0, 0}, which fails the comparison.
        std::ifstream in(f, std::ios::binary);
        std::vector<unsigned char> h(24);
        in.read(reinterpret_cast<char*>(h.data()), 24);
        // PNG integers are big-endian: 1920 is stored as 00 00 07 80, giving 7 * 256 + 128.
        auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
        return {be(16), be(20)};
    }

    fs::path dir;
};

TEST_F(Share, AGrantedPermissionCapturesAtTheEndOfTheFrameAndHandsTheFileToTheSheet) {
    LogCapture logs;
    Main().shareImageWithText("Share", "Result");
    EXPECT_TRUE(Main().b_CheckPermission);
    EXPECT_EQ(Plugins().Requests(), 0) << "no request when it is granted";
    EXPECT_FALSE(fs::exists(File())) << "not before the frame is drawn";
    runner.Step();
    ASSERT_TRUE(fs::exists(File()));
    EXPECT_EQ(PngSize(File()), std::make_pair(1920, 1080));
    ASSERT_EQ(Sheet().Shared().size(), 1u);
    const ImageShare::Request& r = Sheet().Shared()[0];
    EXPECT_EQ(r.targets, (std::vector<std::string>{"com.facebook.katana", "com.twitter.android"}));
    EXPECT_EQ(r.files, std::vector<std::string>{(dir / "ShareImage.png").string()});
    EXPECT_EQ(r.mimeTypes, std::vector<std::string>{"image/*"});
    EXPECT_EQ(r.subject, "SetSubject");
    EXPECT_EQ(r.text, "Result");
    EXPECT_EQ(r.title, "Share");
    // The lookup stops at the first app found, so a single entry here means the second app was
    // never queried, though both are still targets.
    EXPECT_EQ(Sheet().Asked(), std::vector<std::string>{"com.twitter.android"}) << "the first app is there";

    // A second share asks nothing of the permission plug-in.
    const int queries = Plugins().GrantQueries();
    // The first call left b_CheckPermission true, so this one goes straight to the capture and the
    // query count must not move.
    Main().shareImageWithText("Again", "Text");
    runner.Step();
    EXPECT_EQ(Plugins().GrantQueries(), queries);
    EXPECT_EQ(Sheet().Shared().size(), 2u);
}

TEST_F(Share, ThePngHasTheScreensSizeAtTheTimeOfTheCapture) {
    // A size other than the 1920 by 1080 of the previous test, so a fixed capture size would fail
    // here.
    w.input().SetScreen(720, 1280, 320);
    Main().shareImageWithText("Share", "Result");
    runner.Step();
    EXPECT_EQ(PngSize(File()), std::make_pair(720, 1280));
}

TEST_F(Share, OnlyTheSecondAppInstalledStillSharesToBoth) {
    Sheet().SetInstalled({"com.facebook.katana"});
    Main().shareImageWithText("Share", "Result");
    runner.Step();
    // The first app is missing, so the lookup goes on to the second. One hit is enough, and the
    // target list is the same as when both are installed.
    EXPECT_EQ(Sheet().Asked(), (std::vector<std::string>{"com.twitter.android", "com.facebook.katana"}));
    ASSERT_EQ(Sheet().Shared().size(), 1u);
    EXPECT_EQ(Sheet().Shared()[0].targets, (std::vector<std::string>{"com.facebook.katana", "com.twitter.android"}));
}

TEST_F(Share, NoAppInstalledReplacesTheFileSharesNothingAndShowsThePopupAfterAFifthOfASecond) {
    w.SetSetting("shareApps", "");
    { std::ofstream(File()) << "old"; }
    LogCapture logs;
    Main().shareImageWithText("Share", "Result");
    runner.Step();
    // The old content is 3 bytes long, so a larger file proves it was overwritten even though
    // nothing is shared.
    EXPECT_GT(fs::file_size(File()), 3u) << "replaced by the screenshot";
    EXPECT_TRUE(Sheet().Shared().empty());
    EXPECT_TRUE(logs.Contains("facebook have not"));
    EXPECT_FALSE(Shown("SharePopUps/SharePopUp"));
    // The two waits bracket the 0.2 s delay: after 0.1 s the popup must still be hidden, after
    // 0.25 s in total it must be up.
    StepSeconds(0.1f);
    EXPECT_FALSE(Shown("SharePopUps/SharePopUp"));
    StepSeconds(0.15f);
    EXPECT_TRUE(Shown("SharePopUps/SharePopUp/NoApp"));
    EXPECT_FALSE(Shown("SharePopUps/SharePopUp/NoCapture"));
    EXPECT_EQ(Window(), "share");
    Tap("Btn_Close");
    EXPECT_FALSE(Shown("SharePopUps/SharePopUp"));
}

TEST_F(Share, WithoutAWindowToCaptureThePopupSaysSo) {
    // Removes the capture that Configure installed. Unlike the popup for missing apps, this one is
    // expected right after the first step, with no delay.
    SetScreenCapture(w, nullptr);
    LogCapture logs;
    Main().shareImageWithText("Share", "Result");
    runner.Step();
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(Sheet().Shared().empty());
    EXPECT_TRUE(Shown("SharePopUps/SharePopUp/NoCapture"));
    EXPECT_FALSE(Shown("SharePopUps/SharePopUp/NoApp"));
    EXPECT_TRUE(logs.Contains("no screen to capture"));
}

TEST_F(Share, TheResultWindowsShareButtonSharesTheScreen) {
    Tap("Btn_Go");
    w.FindObjectOfType<ResultWin>(true)->Init(false);
    // Gives the result window time to reach a state where its button takes clicks; the assertion
    // below stops the test early if it hasn't.
    Steps(30);
    ASSERT_TRUE(Clickable("btn_Share"));
    Tap("btn_Share");
    ASSERT_EQ(Sheet().Shared().size(), 1u);
    EXPECT_EQ(Sheet().Shared()[0].title, "Share");
    EXPECT_EQ(Sheet().Shared()[0].text, "Result");
    EXPECT_TRUE(fs::exists(File()));
}

// The permission not yet granted: the request's answer decides.
class ShareAsked : public Share {
public:
    std::string Permission() const override { return "onRequest"; }
};

// The answer arrives some frames after the call, so the title and text wait in titleTemp and
// textTemp until the capture can use them.
TEST_F(ShareAsked, GrantedOnRequestTheCaptureFollowsWithTheTitleAndTextOfTheCall) {
    LogCapture logs;
    Main().shareImageWithText("Title", "Words");
    EXPECT_EQ(Plugins().Requests(), 1);
    EXPECT_FALSE(Main().b_CheckPermission);
    EXPECT_EQ(Main().titleTemp, "Title");
    EXPECT_EQ(Main().textTemp, "Words");
    // Stops on the frame that logs the answer, so the next checks see the moment before the share.
    // The limit of 10 frames turns a missing answer into a failure instead of an endless loop.
    for (int i = 0; i < 10 && !logs.Contains("grantedPermission"); ++i) runner.Step();
    EXPECT_TRUE(logs.Contains("grantedPermission"));
    EXPECT_TRUE(Main().b_CheckPermission);
    EXPECT_TRUE(Sheet().Shared().empty()) << "0.01 s later";
    Steps(3);
    ASSERT_EQ(Sheet().Shared().size(), 1u);
    EXPECT_EQ(Sheet().Shared()[0].title, "Title");
    EXPECT_EQ(Sheet().Shared()[0].text, "Words");

    // The granted answer is remembered in b_CheckPermission, so this call needs just one frame, as
    // with a permission held from the start.
    Main().shareImageWithText("Second", "Share");
    EXPECT_EQ(Plugins().Requests(), 1) << "no second request in the run";
    runner.Step();
    EXPECT_EQ(Sheet().Shared().size(), 2u);
}

// Pairs a value of the sharePermission setting with the log line it must produce. The setting also
// becomes the test's name suffix, so it may hold only letters, digits and underscores.
struct RefusalCase {
    const char* setting;
    const char* line;
};
// Share is already a test fixture, so the parameter comes in through WithParamInterface rather
// than TestWithParam, which would bring in a second Test base.
class ShareRefused : public Share, public ::testing::WithParamInterface<RefusalCase> {
public:
    std::string Permission() const override { return GetParam().setting; }
};

TEST_P(ShareRefused, ARefusedPermissionShowsThePermissionPopupAndCapturesNothing) {
    LogCapture logs;
    Main().shareImageWithText("Share", "Result");
    // Leaves enough frames for the answer to arrive and for a wrongly started capture to show up
    // in the checks below.
    Steps(10);
    EXPECT_EQ(logs.Count(GetParam().line), 1u);
    EXPECT_TRUE(Shown("SharePopUps/PerPopUp/Denied"));
    EXPECT_EQ(Window(), "permission");
    EXPECT_FALSE(Main().b_CheckPermission);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(Sheet().Shared().empty());
    EXPECT_EQ(Main().titleTemp, "Share") << "kept until the next call";
    Key(hf::Key::Escape);
    EXPECT_FALSE(Shown("SharePopUps/PerPopUp")) << "the back key closes it";
}
INSTANTIATE_TEST_SUITE_P(Refusals, ShareRefused,
                         ::testing::Values(RefusalCase{"denied", "deniedPermission"},
                                           RefusalCase{"deniedForGood", "deniedPermissionAndDontAskAgain"}),
                         [](const auto& i) { return std::string(i.param.setting); });

}  // namespace
}  // namespace hf::testing
