// The World's platform services: registration and the fallbacks a bare World gets, the desktop's
// folders, and opening an address (only http and https, never through a shell).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Browser.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/Leaderboard.h"
#include "engine/platform/Paths.h"
#include "backend/desktop/DesktopBrowser.h"
#include "backend/desktop/DesktopPaths.h"

namespace hf {
namespace {

namespace fs = std::filesystem;

// Restores one environment variable at the end of the scope. The environment belongs to the whole
// process, so a value left behind would reach the tests that run later.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        // Copied into a string, because a later setenv may invalidate the pointer getenv returned.
        // An unset variable leaves old_ empty, which differs from one set to "".
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Gives each test an empty folder of its own and removes it afterwards.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests that run in parallel out of each other's
        // folders.
        dir = (fs::temp_directory_path() / ("hf_platform_" + std::string(info->name()) + "_" + std::to_string(::getpid())))
                  .string();
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string dir;
};

// ---------------------------------------------------------------- registry

class CountingBrowser : public Browser {
public:
    // Keeps the addresses in call order and opens nothing.
    void OpenAddress(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

TEST_F(PlatformTest, ARegisteredServiceIsTheOneTheGameGetsInThatWorldOnly) {
    World a, b;
    // The World takes over the object, while the returned reference keeps the concrete type, which
    // is how the test reaches opened afterwards.
    CountingBrowser& mine = Platform(a).Register<Browser>(std::make_unique<CountingBrowser>());
    EXPECT_TRUE(Platform(a).Has<Browser>());
    EXPECT_FALSE(Platform(b).Has<Browser>());
    Platform(a).Get<Browser>().OpenAddress("https://a.example/");
    EXPECT_EQ(mine.opened, std::vector<std::string>{"https://a.example/"});
    EXPECT_NE(&Platform(b).Get<Browser>(), static_cast<Browser*>(&mine));
    // A fallback is made once per World.
    EXPECT_EQ(&Platform(b).Get<Browser>(), &Platform(b).Get<Browser>());
}

// Callers need no check for a missing service: each call on the fallback is allowed, callbacks
// still arrive and report failure, and the log gets one line however many calls are made.
TEST_F(PlatformTest, ABareWorldGetsHarmlessServicesThatSayOnceThatNothingIsThere) {
    LogCapture capture;
    World w;
    Leaderboard& lb = Platform(w).Get<Leaderboard>();
    lb.Configure({});
    lb.Activate();
    EXPECT_FALSE(lb.IsSignedIn());
    // -1 means not called yet; a callback turns it into 0 or 1, so a missing call and a reported
    // failure stay distinct.
    int signedIn = -1, reported = -1;
    lb.SignIn([&](bool ok) { signedIn = ok; });
    lb.ReportScore(5, "board", [&](bool ok) { reported = ok; });
    EXPECT_EQ(signedIn, -1) << "a callback never runs inside the call";
    // One step delivers both waiting callbacks. They hold the two locals by reference, which are
    // still in scope here.
    w.Step(1.f / 60);
    EXPECT_EQ(signedIn, 0);
    EXPECT_EQ(reported, 0);
    lb.ShowLeaderboards();
    // Signing in, reporting and showing the boards all lack a service, yet together they log a
    // single line.
    EXPECT_EQ(capture.Count("no leaderboard service"), 1u);

    ImageShare& share = Platform(w).Get<ImageShare>();
    EXPECT_FALSE(share.TargetExists("com.example.app", ""));
    share.Share({});
    EXPECT_EQ(capture.Count("no share service"), 1u);
}

// ---------------------------------------------------------------- folders

TEST_F(PlatformTest, DataDirectoryFollowsXdgThenHome) {
    // The guards come before the first setenv, so they save the values from outside the test.
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    setenv("HOME", (dir + "/home").c_str(), 1);
    struct Case {
        // "XDG" is a marker the loop replaces with a folder under dir, since a plain pointer
        // cannot own a path built at run time.
        const char* xdg;  // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, dir + "/home/.local/share/holdfire"},
        {"", dir + "/home/.local/share/holdfire"},
        {"relative/path", dir + "/home/.local/share/holdfire"},
        {"XDG", dir + "/xdg/holdfire"},
    };
    World w;
    // Registered once for all cases, so DataDirectory has to read the environment at each call; a
    // remembered first answer would fail the last case.
    Platform(w).Register<Paths>(std::make_unique<DesktopPaths>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (!c.xdg) unsetenv("XDG_DATA_HOME");
        else if (std::string(c.xdg) == "XDG") setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        else setenv("XDG_DATA_HOME", c.xdg, 1);
        std::string got = Platform(w).Get<Paths>().DataDirectory();
        EXPECT_EQ(got, c.expected);
        // The test never creates these folders, so asking for the data directory must also make
        // it, parents included.
        EXPECT_TRUE(fs::is_directory(got));
    }
}

// Without a platform's paths the engine keeps no data folder (the values stay in memory) and still
// finds the content.
TEST_F(PlatformTest, TheFallbackPathsKeepNoDataFolder) {
    EnvGuard content("HF_CONTENT_DIR");
    setenv("HF_CONTENT_DIR", "/somewhere/content", 1);
    World w;
    // The empty string is how Paths says that there is no data folder.
    EXPECT_EQ(Platform(w).Get<Paths>().DataDirectory(), "");
    EXPECT_EQ(Platform(w).Get<Paths>().ContentDirectory(), "/somewhere/content");
}

TEST_F(PlatformTest, ContentDirectoryIsTheEnvironmentsElseTheSourceTrees) {
    EnvGuard content("HF_CONTENT_DIR");
    setenv("HF_CONTENT_DIR", "/somewhere/content", 1);
    EXPECT_EQ(DesktopPaths().ContentDirectory(), "/somewhere/content");
    // A variable set to nothing counts as unset, so this gives the same folder as the unsetenv
    // below.
    setenv("HF_CONTENT_DIR", "", 1);
    EXPECT_EQ(DesktopPaths().ContentDirectory(), std::string(HF_SOURCE_DIR) + "/content");
    unsetenv("HF_CONTENT_DIR");
    EXPECT_EQ(DesktopPaths().ContentDirectory(), std::string(HF_SOURCE_DIR) + "/content");
}

// Goes from the weakest source to the strongest: the home's Pictures, then the entry in
// user-dirs.dirs, then XDG_PICTURES_DIR.
TEST_F(PlatformTest, PicturesFolderFollowsXdgThenUserDirsThenHome) {
    EnvGuard pictures("XDG_PICTURES_DIR"), config("XDG_CONFIG_HOME"), home("HOME");
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(DesktopPaths::PicturesDirectory(), dir + "/home/Pictures") << "no user-dirs.dirs";
    fs::create_directories(dir + "/config");
    // The entry must be picked by its key from among other lines and have $HOME expanded. The
    // temporary stream closes at the end of the statement, so the text is on disk before the next
    // call reads it.
    std::ofstream(dir + "/config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(DesktopPaths::PicturesDirectory(), dir + "/home/Bilder");
    setenv("XDG_PICTURES_DIR", "relative", 1);
    EXPECT_EQ(DesktopPaths::PicturesDirectory(), dir + "/home/Bilder") << "only an absolute path counts";
    setenv("XDG_PICTURES_DIR", (dir + "/pics").c_str(), 1);
    EXPECT_EQ(DesktopPaths::PicturesDirectory(), dir + "/pics");
}

// A user-dirs.dirs that is not a small regular file is a log line and the home's Pictures, never a
// reader that waits for a writer or fills the memory.
TEST_F(PlatformTest, AUserDirsFileThatIsNotOneIsPassedOver) {
    EnvGuard pictures("XDG_PICTURES_DIR"), config("XDG_CONFIG_HOME"), home("HOME");
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    const std::string file = dir + "/config/user-dirs.dirs";
    struct Case {
        const char* what;
        // Creates the file under test, since each case needs a different kind of file system entry
        // at the same path.
        std::function<void()> make;
    };
    // Opening a pipe for reading normally waits for a writer, and /dev/zero never ends. The
    // oversized file begins with a valid entry followed by 1048576 '#' characters, so a reader
    // that used the first lines would answer Bilder and fail the check.
    const Case cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directory(file); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
        {"too large", [&] { std::ofstream(file) << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n" << std::string(1 << 20, '#'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's entry has to go first, or mkfifo and its like would find the path
        // taken. Removing the link leaves /dev/zero itself alone.
        fs::remove_all(dir + "/config");
        fs::create_directories(dir + "/config");
        c.make();
        // A new capture for each case, so a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(DesktopPaths::PicturesDirectory(), dir + "/home/Pictures");
        EXPECT_TRUE(log.Contains(file)) << "the line names the file";
    }
}

// The folder given to the constructor is returned as it is, without the holdfire part that is
// added to the desktop's own location.
TEST_F(PlatformTest, TheChosenDataFolderWinsOverTheDesktopsOwn) {
    EXPECT_EQ(DesktopPaths(dir + "/chosen").DataDirectory(), dir + "/chosen");
}

// Stands for a platform with fixed folders; its empty data directory means that nothing is kept.
class FixedPaths : public Paths {
public:
    std::string ContentDirectory() const override { return "/app/content"; }
    std::string DataDirectory() const override { return ""; }
};

TEST_F(PlatformTest, APlatformWithoutAHomeSuppliesItsOwnFolders) {
    World w;
    Platform(w).Register<Paths>(std::make_unique<FixedPaths>());
    EXPECT_EQ(Platform(w).Get<Paths>().ContentDirectory(), "/app/content");
    EXPECT_EQ(Platform(w).Get<Paths>().DataDirectory(), "");
}

// ---------------------------------------------------------------- addresses

TEST_F(PlatformTest, OnlyHttpAndHttpsAddressesAreWebAddresses) {
    struct Case {
        const char* address;
        bool web;
    };
    // The scheme is matched without regard to case and needs something after "://". A space or
    // line break anywhere refuses the address, even in front of a good one; it is not trimmed.
    const Case cases[] = {
        {"https://store.example/developer", true},
        {"http://a.example/?q=1&r=2", true},
        {"HTTPS://A.EXAMPLE/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=x", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"", false},
        {"https://a.example/ b", false},
        {"https://a.example/\nb", false},
        {" https://a.example/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

// The fallback browser applies the same address check as the desktop's, so a refused address gets
// a different log line from an accepted one.
TEST_F(PlatformTest, WithoutASystemBrowserAnAddressIsOnlyLogged) {
    LogCapture capture;
    World w;
    Platform(w).Get<Browser>().OpenAddress("https://store.example/developer");
    EXPECT_TRUE(capture.Contains("Browser: open https://store.example/developer"));
    Platform(w).Get<Browser>().OpenAddress("file:///etc/passwd");
    EXPECT_TRUE(capture.Contains("not opened: \"file:///etc/passwd\" is not an http or https address"));
}

// The desktop's opener is a program run without a shell: a fake one records its arguments.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The opener runs as a separate process, so its output has to be waited for: up to 500 rounds of
// 10 ms, about 5 seconds, ending early once the file exists. The result is false if it never
// appears.
bool WaitForFile(const fs::path& p) {
    for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the fake finishes its write
    return fs::exists(p);
}

TEST_F(PlatformTest, TheDesktopOpenerGetsTheAddressAsOneArgumentAndNoShellReadsIt) {
    fs::path opener = fs::path(dir) / "opener";
    fs::path out = fs::path(dir) / "args";
    fs::path pwned = fs::path(dir) / "pwned";
    // The fake writes its argument count and first argument to a .tmp file and then renames it, so
    // the name the test waits for never shows a half-written file.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp' && mv '"
                          << out.string() << ".tmp' '" << out.string() << "'\n";
    ::chmod(opener.c_str(), 0755);
    LogCapture capture;
    {
        DesktopBrowser browser(opener.string());
        // Full of shell syntax: if a shell read it, touch would create the pwned file. ${IFS}
        // takes the place of a space, because an address with a real space would be refused before
        // the opener ran.
        const std::string address = "https://a.example/?q=$(touch${IFS}" + pwned.string() + ")&r=`id`;x";
        browser.OpenAddress(address);
        ASSERT_TRUE(WaitForFile(out));
        // The leading 1 is the argument count, so the address arrived whole and unsplit, with its
        // $( ), & and backquotes unchanged.
        EXPECT_EQ(Slurp(out), "1\n" + address + "\n");
        EXPECT_FALSE(fs::exists(pwned));

        // Removed so that a file found below could only come from a second run.
        fs::remove(out);
        browser.OpenAddress("file:///etc/passwd");
        // There is no event to wait for when nothing should start, so an opener started by mistake
        // gets 50 ms to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(fs::exists(out)) << "a refused address starts nothing";
        EXPECT_TRUE(capture.Contains("is not an http or https address"));
    }
    // The address is acceptable here and only the program is absent; the failure has to be in the
    // log by the time OpenAddress returns.
    DesktopBrowser missing((fs::path(dir) / "no-such-opener").string());
    missing.OpenAddress("https://a.example/");
    EXPECT_TRUE(capture.Contains("could not be started"));
}

}  // namespace
}  // namespace hf
