// The simulated share sheet: installed apps from the setting or from the test, and the window's
// copy into the pictures folder that never overwrites an earlier copy and says where it went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/World.h"
#include "engine/platform/Notices.h"
#include "engine/platform/Services.h"
#include "sdk/ImageShareStandIn.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

class ImageShareStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        ImageShareStandIn::DeclareSettings();
        dir = fs::temp_directory_path() / ("hf_sheet_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "ShareImage.png") << "png";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    World w;
};

TEST_F(ImageShareStandInTest, InstalledAppsComeFromTheSettingUnlessSet) {
    ImageShareStandIn sheet(w);
    w.SetSetting("shareApps", " com.a.one , com.b.two");
    EXPECT_TRUE(sheet.TargetExists("com.a.one", ""));
    EXPECT_TRUE(sheet.TargetExists("com.b.two", ""));
    EXPECT_FALSE(sheet.TargetExists("", ""));
    w.SetSetting("shareApps", "");
    EXPECT_FALSE(sheet.TargetExists("com.a.one", ""));
    sheet.SetInstalled({"com.c.three"});
    w.SetSetting("shareApps", "com.a.one");
    EXPECT_FALSE(sheet.TargetExists("com.a.one", "")) << "the test's list wins";
    EXPECT_TRUE(sheet.TargetExists("com.c.three", ""));
}

TEST_F(ImageShareStandInTest, EachShareKeepsItsOwnCopyAndSaysWhere) {
    ImageShareStandIn sheet(w);
    const fs::path pictures = dir / "Pictures";
    sheet.SetCopyFolder(pictures.string());
    ImageShare::Request r;
    r.files = {(dir / "ShareImage.png").string()};
    sheet.Share(r);
    std::ofstream(dir / "ShareImage.png") << "second";
    sheet.Share(r);
    ASSERT_EQ(sheet.Copies().size(), 2u);
    EXPECT_NE(sheet.Copies()[0], sheet.Copies()[1]);
    std::ifstream first(sheet.Copies()[0]);
    std::string text;
    first >> text;
    EXPECT_EQ(text, "png") << "the first copy is not overwritten";
    // The notice names the folder by its short name and the file, not the whole disk path.
    const fs::path copy(sheet.Copies()[1]);
    EXPECT_EQ(Platform(w).Get<Notices>().Current(),
              "Screenshot saved to " + copy.parent_path().filename().string() + "/" + copy.filename().string());

    // A name held by a link, even one that leads nowhere, is passed over: the copy takes the next
    // free number and writes nothing through the link.
    fs::create_symlink(dir / "nowhere.png", pictures / "holdfire-ShareImage-3.png");
    fs::create_symlink(dir / "ShareImage.png", pictures / "holdfire-ShareImage-4.png");
    sheet.Share(r);
    ASSERT_EQ(sheet.Copies().size(), 3u);
    EXPECT_EQ(sheet.Copies()[2], (pictures / "holdfire-ShareImage-5.png").string());
    EXPECT_FALSE(fs::exists(dir / "nowhere.png"));
    EXPECT_TRUE(fs::is_symlink(pictures / "holdfire-ShareImage-3.png"));

    // A folder that cannot be made: said on screen, nothing else happens.
    std::ofstream(dir / "file") << "x";
    sheet.SetCopyFolder((dir / "file" / "sub").string());
    LogCapture logs;
    sheet.Share(r);
    EXPECT_EQ(sheet.Copies().size(), 3u);
    EXPECT_TRUE(logs.Contains("could not copy"));
    EXPECT_NE(Platform(w).Get<Notices>().Current().find("Could not save"), std::string::npos);
}

}  // namespace
}  // namespace hf
