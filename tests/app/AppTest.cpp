// Runs the real program and checks what a player, a tool or a bug report relies on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <sqlite3.h>

#include "engine/store/SqlitePreferences.h"
#include "tests/app/PrivateDisplay.h"

namespace fs = std::filesystem;

namespace {

// What a finished run left behind. status is the exit code, or 128 plus the signal number when a
// signal ended the run, so SIGSEGV (11) reads as 139. The initial -1 is no possible exit code and
// stays only when the run could not be started.
struct Result {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error, so callers must check the content or the file's existence themselves.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the file and makes the folders above it. The stream is a temporary, so it is flushed
// and closed at the end of the statement, and a program started next sees the full text.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Makes one shell word of any text, since Run goes through the shell. A single quote closes the
// quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string
// becomes '', which still counts as an argument.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives each test a folder of its own, named by test and process id, so that test processes
// running side by side do not share stores or output files. Everything a test writes belongs below
// dir, which is removed at the end.
class App : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("hf_app_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Process ids come round again, so a run that ended before its TearDown may have left a
        // folder of the same name. An old prefs.db in it would change what the program starts
        // with.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // `env` goes in front of the command ("env -u DISPLAY" ...).
    Result Run(const std::vector<std::string>& args, const std::string& env = "") {
        // The prefix is joined directly to the quoted program, so a non-empty env must end in a
        // space. It may be an env command or plain assignments such as DISPLAY=... for this one
        // command.
        std::string cmd = env + Quote(HF_APP_BINARY);
        for (auto& a : args) cmd += " " + Quote(a);
        // Both streams go to files, which cannot fill up and block as an unread pipe can, and the
        // empty stdin keeps the program from waiting on a terminal. The next Run in the same test
        // overwrites these files, so the texts are copied into the Result.
        cmd += " >" + Quote((dir / "stdout").string()) + " 2>" + Quote((dir / "stderr").string()) + " </dev/null";
        int raw = std::system(cmd.c_str());
        Result r;
        // system() returns a wait status, not an exit code. The shell itself reports a program
        // killed by signal n as exit code 128 + n, and the second branch gives the same number if
        // the shell was the one killed. Tests can therefore take any status below 128 as a normal
        // exit.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        r.out = Slurp(dir / "stdout");
        r.err = Slurp(dir / "stderr");
        return r;
    }
    // A copy of the shipped content folder to break.
    fs::path CopyContent() {
        // With no shipped content the copy is an empty folder. The recursive copy does not
        // overwrite, so a caller that wants a second copy in one test must remove the first.
        fs::path copy = dir / "content";
        fs::create_directories(copy);
        if (fs::is_directory(ShippedContent())) fs::copy(ShippedContent(), copy, fs::copy_options::recursive);
        return copy;
    }
    // HF_CONTENT_DIR wins over the source tree's folder. A variable that is set but empty counts
    // as not set.
    static fs::path ShippedContent() {
        const char* env = std::getenv("HF_CONTENT_DIR");
        return env && *env ? fs::path(env) : fs::path(HF_SOURCE_DIR) / "content";
    }

    fs::path dir;
};

// Thirty headless frames from nothing: the program has to make the folder, write its store and
// print a state that parses as JSON.
TEST_F(App, HeadlessRunCreatesTheStoreAndDumpsItsState) {
    // Three levels that do not exist, so making only the last folder would not be enough.
    fs::path data = dir / "not" / "there" / "yet";
    Result r = Run({"--headless", "--frames", "30", "--data-dir", data.string(), "--seed", "7", "--dump-state"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(data / "prefs.db"));
    // With exceptions turned off, bad JSON gives a discarded value, and the assertion below can
    // then show the text that failed to parse.
    nlohmann::json state = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(state.is_discarded()) << r.out;
    EXPECT_EQ(state["frame"], 30);
    // 30 frames of 1/60 s each. The tolerance allows for the rounding of a summed time step.
    EXPECT_NEAR(state["time"].get<double>(), 0.5, 1e-5);
    EXPECT_EQ(state["seed"], 7);
    ASSERT_TRUE(state["log"].is_array());
    EXPECT_LE(state["log"].size(), 20u);
}

#if HF_HAVE_SDL
// Without a display the window cannot open: one line that says so and points to --headless.
TEST_F(App, WithoutADisplayItSaysSoAndPointsToHeadless) {
    // A variable's state before the test. The flag is needed because value is empty both for an
    // unset variable and for one set to nothing, and only the latter may be set again.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    // The child inherits this process's environment, so the variables are removed here and put
    // back right after the run. The restoring comes before the first check, so a failed check
    // cannot leave later tests without a display.
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
        ::unsetenv(name);
    }
    Result r = Run({"--frames", "1", "--data-dir", (dir / "data").string()});
    for (const Saved& s : saved)
        if (s.set) ::setenv(s.name, s.value.c_str(), 1);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("holdfire: no display to open a window on (DISPLAY is not set); run with --headless"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "data")) << "nothing is run, so nothing is stored";
}
#else
// The env prefix removes the display variables for this command only, leaving the test process as
// it was. The missing window is a notice here and not an error, so the exit code stays 0.
TEST_F(App, WithoutHeadlessItSaysTheWindowIsNotBuiltAndRunsHeadless) {
    Result r = Run({"--frames", "1", "--data-dir", (dir / "data").string()}, "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("window backend is not built yet; running headless"), std::string::npos) << r.err;
}
#endif

TEST_F(App, UnusableDataDirectoryIsReportedNotHidden) {
    // A regular file stands where a folder would have to be. Creating a path below it fails for
    // every user, root included, which a folder without write permission would not ensure.
    Write(dir / "file", "x");
    Result r = Run({"--headless", "--frames", "1", "--data-dir", (dir / "file" / "sub").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not be saved"), std::string::npos) << r.err;
}

TEST_F(App, BadCommandLinesExitWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The numbers sit on the edges of their types. 18446744073709551616 is 2^64, one past the
    // largest seed, and would wrap to 0. 4294967297 is 2^32 + 1 and would become a height of 1 if
    // cut to 32 bits. 010 and 0x10 would read as 8 and 16 if a base prefix were accepted.
    const Case cases[] = {
        {{"--frames", "-1"}, "--frames wants a whole number from 0 to"},
        {{"--frames", "ten"}, "--frames"},
        {{"--frames", "010"}, "--frames wants a whole number from 0 to 9223372036854775807 in decimal digits, got \"010\""},
        {{"--frames", "0x10"}, "--frames wants a whole number"},
        {{"--seed", "-1"}, "--seed wants a whole number from 0 to 18446744073709551615"},
        {{"--seed", "18446744073709551616"}, "--seed wants a whole number"},
        {{"--seed", "+5"}, "--seed wants a whole number"},
        {{"--width", "0"}, "--width wants a whole number from 1 to 2147483647"},
        {{"--height", "4294967297"}, "--height wants a whole number from 1 to 2147483647"},
        {{"--set", "novalue"}, "--set wants key=value, got \"novalue\""},
        {{"--set", "=x"}, "--set wants key=value"},
        {{"--bogus"}, "--bogus"},
        {{"--replay"}, "--replay"},
        {{"--headless", "--replay", "/nonexistent/replay.txt"}, "/nonexistent/replay.txt: cannot be read"},
        {{"--headless", "--record", "/nonexistent/dir/rec.txt"}, "/nonexistent/dir/rec.txt: cannot be written"},
        {{"--headless", "--screenshot", "shot.png"}, "--screenshot needs the window backend"},
        {{"--headless", "--content", "/nonexistent/content"}, "/nonexistent/content: content folder not found"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        // The data folder comes first in each command line, so the case's own arguments are last.
        // That matters for --replay alone, which must find nothing after it.
        std::vector<std::string> args = {"--data-dir", (dir / "data").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Run(args);
        EXPECT_NE(r.status, 0);
        // A crash also gives a nonzero status, so the check above would accept it. Run reports a
        // signal as 128 or more, which this line rules out.
        EXPECT_LT(r.status, 128) << "crashed";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(App, AnEmptyDataDirIsAnErrorNotTheDefault) {
    // The empty argument reaches the program because Quote turns it into ''. Without the quotes
    // the shell would drop it, and the case tested would be an option with no value.
    Result r = Run({"--headless", "--frames", "1", "--data-dir", ""});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--data-dir wants a folder, got an empty name"), std::string::npos) << r.err;
}

TEST_F(App, TheLargestSeedIsTakenAsWritten) {
    Result r = Run({"--headless", "--frames", "1", "--seed", "18446744073709551615", "--dump-state", "--data-dir",
                    (dir / "data").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // 2^64 - 1 fits an unsigned 64-bit integer, but no signed one and no double exactly. Comparing
    // the printed digits shows that the seed took no detour through either type.
    EXPECT_NE(r.out.find("\"seed\": 18446744073709551615"), std::string::npos) << r.out;
}

TEST_F(App, ABadSettingOnTheCommandLineIsRefusedNamingTheKey) {
    struct Case {
        const char* set;
        const char* message;
    };
    // Each message repeats the whole key=value and then the part that was refused. The last case
    // shows that an escape byte comes back as the four printable characters \x1b, in both places.
    const Case cases[] = {
        {"msaa=banana", "holdfire: --set msaa=banana: \"banana\" is not a whole number from 0 to 16 or \"auto\""},
        {"dpi=lots", "holdfire: --set dpi=lots: \"lots\" is not a number"},
        {"frameOverlay=yes", "holdfire: --set frameOverlay=yes: \"yes\" is not true or false"},
        {"autoStart=true", "holdfire: --set autoStart=true: unknown setting \"autoStart\""},
        // One number reader: decimal, as the command line's own options.
        {"dpi=0x10", "holdfire: --set dpi=0x10: \"0x10\" is not a number"},
        {"dpi=0x1p4", "holdfire: --set dpi=0x1p4: \"0x1p4\" is not a number"},
        // What is printed never drives the terminal.
        {"dpi=\x1b[2J", "holdfire: --set dpi=\\x1b[2J: \"\\x1b[2J\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        Result r = Run({"--headless", "--frames", "1", "--data-dir", (dir / "data").string(), "--set", c.set});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The store file is what a started run would leave, so its absence shows that settings are
        // checked before the game opens its data.
        EXPECT_FALSE(fs::exists(dir / "data" / "prefs.db")) << "nothing runs on a bad setting";
    }
    // The counterpart to the refusals: good values of four kinds, given as several pairs after a
    // single --set, must let the run through.
    Result good = Run({"--headless", "--frames", "1", "--data-dir", (dir / "data").string(), "--set", "msaa=4",
                       "dpi=326.5", "frameOverlay=false", "otherGamesUrl=https://a.example/"});
    EXPECT_EQ(good.status, 0) << good.err;
}

TEST_F(App, HelpExitsCleanly) {
    Result r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The help text is looked for on stdout. It was asked for, so it is output and not an error
    // message.
    EXPECT_NE(r.out.find("--check-content"), std::string::npos);
    EXPECT_NE(r.out.find("--practice"), std::string::npos);
}

// The practice screen: a press held and let go fires, and nothing ends the shots.
TEST_F(App, ThePracticeScreenFiresWithoutEnd) {
    fs::path replay = dir / "practice.txt";
    std::ofstream(replay) << "seed 3\n"
                             "frame 10 press 960 540\nframe 20 release 960 540\n"
                             "frame 60 press 900 540\nframe 70 release 900 540\n"
                             "end 100\n";
    Result r = Run({"--headless", "--practice", "--replay", replay.string(), "--data-dir", (dir / "d").string(),
                    "--dump-state"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Counts the log's lines of firing on stderr. Searching on from at + 1 finds the next
    // occurrence; the two press and release pairs of the replay must give two.
    size_t on = 0;
    for (size_t at = r.err.find("fire on"); at != std::string::npos; at = r.err.find("fire on", at + 1)) ++on;
    EXPECT_EQ(on, 2u) << r.err;
    // Each of these options picks a screen to start with, so giving both is refused with status 1.
    Result both = Run({"--headless", "--practice", "--house-ad-test", "--frames", "1"});
    EXPECT_EQ(both.status, 1) << "one screen at a time";
}

TEST_F(App, ReplayWithABadLineNamesTheLine) {
    fs::path replay = dir / "replay.txt";
    // The unknown word is on the third line, and the message counts lines from 1, hence the :3:
    // below. The lines before it are valid, yet they must not be played either.
    Write(replay, "seed 3\nframe 1 press 10 10\nframe 2 fire 10 10\n");
    Result r = Run({"--headless", "--replay", replay.string(), "--data-dir", (dir / "data").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(replay.string() + ":3: unknown event \"fire\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "data" / "prefs.db")) << "nothing runs on a bad replay";
}

// Records a run without input, then replays it in a fresh data folder. Seed, length and screen
// size must all come from the file, which is why the second run gives another seed and no size.
TEST_F(App, RecordingReplaysWithItsSeedAndLength) {
    fs::path rec = dir / "rec.txt";
    // Every recorded property differs from what the second run is told or would pick by itself: 25
    // frames, seed 1234 and a screen of 800 by 600.
    Result first = Run({"--headless", "--frames", "25", "--seed", "1234", "--record", rec.string(), "--dump-state",
                        "--width", "800", "--height", "600", "--data-dir", (dir / "a").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    std::string text = Slurp(rec);
    EXPECT_NE(text.find("seed 1234\n"), std::string::npos) << text;
    EXPECT_NE(text.find("frame 0 resize 800 600"), std::string::npos) << text;
    EXPECT_NE(text.find("end 25\n"), std::string::npos) << text;
    // A hand-added press must not upset the replay; the --seed given here loses to the file's.
    Write(rec, text + "frame 5 press 400 300\nframe 6 release 400 300\n");
    Result again = Run({"--headless", "--replay", rec.string(), "--seed", "99", "--dump-state", "--data-dir",
                        (dir / "b").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    auto a = nlohmann::json::parse(first.out, nullptr, false);
    auto b = nlohmann::json::parse(again.out, nullptr, false);
    // Both outputs are checked before they are indexed, since a discarded value has no fields to
    // compare.
    ASSERT_FALSE(a.is_discarded() || b.is_discarded()) << first.out << again.out;
    EXPECT_EQ(b["seed"], 1234);
    EXPECT_EQ(b["frame"], 25);
    EXPECT_EQ(b["screen"], nlohmann::json::parse("[800, 600, 160]"));  // from the recording, not the defaults
    // An exact comparison of floating point times is right here: both runs add up the same 25
    // steps, so even the rounding must agree.
    EXPECT_EQ(a["time"], b["time"]);
}

TEST_F(App, ShippedContentChecksClean) {
    // A source tree may come without the content, and then there is nothing to check, so the test
    // counts as skipped and not as failed.
    if (!fs::is_directory(ShippedContent())) GTEST_SKIP() << "no content folder in this tree";
    Result r = Run({"--check-content"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// Unusable content has its own exit status, 2, while bad options and unusable data folders give 1.
// A script can tell the two apart, both when checking content and when playing it.
TEST_F(App, BrokenContentExitsTwoNamingTheFile) {
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> mode;  // how the program meets the content
    };
    // The cases cover text cut off in the middle, values of the wrong type, an unknown key, an
    // unknown component type and a resource without its components. Some appear with both modes,
    // because checking and playing must refuse the same content.
    const Case cases[] = {
        {"settings.json", "{\"ads\": {\"nested\": 1}}", {"--check-content"}},
        {"settings.json", "{\"ads\": ", {"--headless", "--frames", "1"}},
        {"settings.json", "{\"dpi\": \"lots\"}", {"--check-content"}},
        {"settings.json", "{\"dpi\": \"lots\"}", {"--headless", "--frames", "1"}},
        {"settings.json", "{\"adBannerID\": \"x\"}", {"--headless", "--frames", "1"}},
        {"scenes/Main.json", "{\"objects\": [ {\"name\": \"A\", \"components\": [{\"type\": \"NoSuchType\"}]} ]}",
         {"--headless", "--frames", "1"}},
        {"scenes/Main.json", "{\"objects\": [ {\"name\": ", {"--check-content"}},
        // A number no double holds is content the game cannot use, not an unexpected error.
        {"settings.json", "{\"dpi\": 1e400}", {"--headless", "--frames", "1"}},
        {"resources/DataManager.json", "{\"name\": \"DataManager\", \"components\": []}", {"--check-content"}},
        {"resources/DataManager.json", "{\"name\": \"DataManager\", \"components\": []}", {"--headless", "--frames", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with " + c.mode[0]);
        // A whole copy for each case, with one file then replaced, so that the named file is the
        // only reason for the failure.
        fs::path content = CopyContent();
        Write(content / c.file, c.text);
        std::vector<std::string> args = c.mode;
        // --check-content takes the folder as its own argument, while a playing run needs
        // --content and also a data folder.
        if (args[0] == "--check-content") args.push_back(content.string());
        else args.insert(args.end(), {"--content", content.string(), "--data-dir", (dir / "data").string()});
        Result r = Run(args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        // The complaint may be on either stream, depending on the mode, so both are searched.
        std::string said = r.out + r.err;
        EXPECT_NE(said.find(std::string(c.file) + ": "), std::string::npos) << said;
        // The next case copies the content again, and that copy would throw on the files already
        // there.
        fs::remove_all(content);
    }
}

// A player's round through the screens, as a replay of taps, checked through the state dump after
// each step: lobby, play, out of bullets, result, home, options, back, guide, leaderboard.
TEST_F(App, AReplayOfTapsGoesThroughTheScreens) {
    // One stop on the way. The lines of all steps so far are played again from frame 0 in each
    // run, so a step's frames must lie after those of the steps before it.
    struct Step {
        const char* lines;  // added to the replay
        int64_t end;        // the run stops here
        const char* window;
    };
    // Three shots that miss: the finger drags the zoomed view far off the stand before each release.
    const std::string shots =
        "frame 90 press 100 540\nframe 93 move 900 540\nframe 94 move 1900 540\nframe 96 release 1900 540\n"
        "frame 120 press 100 540\nframe 123 move 900 540\nframe 124 move 1900 540\nframe 126 release 1900 540\n"
        "frame 150 press 100 540\nframe 153 move 900 540\nframe 154 move 1900 540\nframe 156 release 1900 540\n";
    // The third entry points into shots, which therefore has to outlive this table. Its last
    // release is at frame 156 and its run ends at 330, which leaves time for the result to appear.
    const Step steps[] = {
        {"", 30, "lobby"},
        {"frame 31 tap Btn_Go\n", 40, "ingame"},
        {shots.c_str(), 330, "result"},
        {"frame 331 tap btn_AdClose\nframe 350 tap btn_Home\n", 370, "lobby"},
        {"frame 371 tap Btn_Option\n", 390, "options"},
        {"frame 391 keydown escape\nframe 392 keyup escape\n", 400, "lobby"},
        {"frame 401 tap Btn_Guide\n", 410, "guide"},
        {"frame 411 tap CloseBtn\nframe 415 tap Btn_Rank\n", 450, "leaderboard"},
    };
    // Seed and screen size are fixed once for every run; the drags in shots are given in pixels
    // and mean the same only on a screen of this size.
    std::string script = "seed 5\nframe 0 resize 1920 1080 160\n";
    for (const Step& s : steps) {
        SCOPED_TRACE(s.window);
        script += s.lines;
        fs::path replay = dir / "round.txt";
        // The end line goes into the file but not into script. Kept there, the first step's end at
        // frame 30 would still be present in all later replays.
        Write(replay, script + "end " + std::to_string(s.end) + "\n");
        Result r = Run({"--headless", "--replay", replay.string(), "--dump-state", "--data-dir", (dir / "data").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        auto dump = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << r.out;
        EXPECT_EQ(dump["window"], s.window);
        // Each run starts with a new profile. With the old one kept, the replay would begin from
        // the progress of the previous run instead of from the beginning.
        fs::remove_all(dir / "data");
    }
}

TEST_F(App, TheArmoryReplayBuysAndUpgradesAWeaponAndPlaysWithIt) {
    const fs::path data = dir / "data";
    {
        // The store is opened in a block of its own so that this handle is gone before the program
        // opens the same database.
        auto store = hf::SqlitePreferences::Open(data.string());
        store->SetInt("text_gold", 5000);
        ASSERT_TRUE(store->Save());
    }
    const fs::path replay = fs::path(HF_SOURCE_DIR) / "tests" / "replays" / "armory_upgrade.txt";
    Result r = Run({"--headless", "--replay", replay.string(), "--dump-state", "--data-dir", data.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto dump = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(dump.is_discarded()) << r.out;
    EXPECT_EQ(dump["window"], "ingame");
    EXPECT_EQ(dump["stage"], 1);
    // The prices and the clip as the shipped tables have them.
    const nlohmann::json tables = nlohmann::json::parse(Slurp(ShippedContent() / "resources" / "DataManager.json"), nullptr, true, true);
    // Row 1 of the table is the weapon the replay buys; the same index appears in the stored keys
    // checked below. Reading the numbers from the shipped table keeps the test right when prices
    // change.
    const nlohmann::json& ranger = tables["components"][0]["fields"]["ArmoryDB"][1];
    // Both purchases come out of the 5000 put into the store above: the weapon's price and the
    // price at index 1 of its bullet upgrades. Any other income or expense in the replay would
    // show here.
    EXPECT_EQ(dump["gold"], 5000 - ranger["price"].get<int>() - ranger["bulletPrice"][1].get<int>())
        << "the Ranger and its first bullet upgrade";
    EXPECT_EQ(dump["bullet"], ranger["bullet"][1].get<int>()) << "the Ranger's clip at bullet level 1";

    auto store = hf::SqlitePreferences::Open(data.string());
    EXPECT_EQ(store->GetString("armBuy1"), "True");
    // The default of -1 tells a key that was not written from one that holds 0.
    EXPECT_EQ(store->GetInt("arm1 3", -1), 1);
    EXPECT_EQ(store->GetInt("selArm", -1), 1);
}

// Tap-driven flows on a phone of 360 x 640 dp at 3 pixels a dp, each ending where it should, read
// from the state dump: a run to its result, the result's video for gold, home, and the lobby's pill
// counted up to the new gold; the shop's video for gold and back to the lobby.
TEST_F(App, PhoneFlowsEndWhereTheyShould) {
    struct Flow {
        const char* name;
        std::string script;  // after the resize
        int end;
        const char* window;
        int goldGained;  // over the run's own gold
    };
    // Shots that turn the view away before they fire, so the run ends out of bullets.
    std::string misses;
    for (int i = 0, f = 150; i < 14; ++i, f += 40)
        misses += "frame " + std::to_string(f) + " press 540 960\nframe " + std::to_string(f + 5) +
                  " move 900 1600\nframe " + std::to_string(f + 10) + " move 1080 1900\nframe " + std::to_string(f + 14) +
                  " release 1080 1900\n";
    const Flow flows[] = {
        {"RunResultVideoHome",
         "frame 40 tap Btn_Go\n" + misses + "frame 900 tap btn_AdClose\nframe 940 tap btn_Ad\nframe 1900 tap Btn_VideoClose\n",
         2100, "lobby", 300},
        {"ShopVideo", "frame 40 tap Btn_Shop\nframe 80 tap Btn_Item\nframe 1040 tap Btn_VideoClose\nframe 1100 tap Btn_Close\nframe 1130 tap Btn_Close\n",
         1250, "lobby", 300},
    };
    for (const Flow& f : flows) {
        SCOPED_TRACE(f.name);
        const fs::path replay = dir / (std::string(f.name) + ".txt");
        Write(replay, "seed 4\nframe 0 resize 1080 1920 480\n" + f.script + "end " + std::to_string(f.end) + "\n");
        Result r = Run({"--headless", "--replay", replay.string(), "--dump-state", "--data-dir", (dir / f.name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        auto dump = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << r.out;
        EXPECT_EQ(dump["window"], f.window);
        const int gold = dump["gold"].get<int>();
        EXPECT_GE(gold, 1000 + f.goldGained);
        std::string digits;
        for (char c : dump["lobbyGoldText"].get<std::string>())
            if (c >= '0' && c <= '9') digits += c;
            else if (c != ',') digits += '?';
        EXPECT_EQ(digits, std::to_string(gold)) << dump["lobbyGoldText"] << ": the pill has counted up to the gold";
    }
}

// On the same phone: options, FREE REWARDS (the house network's list of sample offers, read from the
// dump while it shows), its close button, and the options window again with FREE REWARDS on offer.
TEST_F(App, FreeRewardsShowsTheSampleOffersAndClosesBackToTheOptions) {
    const std::string taps = "seed 4\nframe 0 resize 1080 1920 480\nframe 60 tap Btn_Option\nframe 100 tap btn_ADSet\n";
    auto play = [&](const char* name, const std::string& script) {
        const fs::path replay = dir / (std::string(name) + ".txt");
        Write(replay, script);
        Result r = Run({"--headless", "--replay", replay.string(), "--dump-state", "--data-dir", (dir / name).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        auto dump = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_FALSE(dump.is_discarded()) << r.out;
        return dump;
    };
    auto buttons = [](const nlohmann::json& dump) {
        std::vector<std::string> names;
        for (const auto& b : dump["buttons"]) names.push_back(b["name"].get<std::string>());
        return names;
    };
    const nlohmann::json open = play("offers", taps + "end 130\n");
    EXPECT_EQ(open["window"], "offers");
    ASSERT_TRUE(open["offers"].is_array());
    ASSERT_EQ(open["offers"].size(), 3u);
    for (const auto& o : open["offers"])
        for (const char* k : {"title", "task", "reward"}) EXPECT_NE(o[k].get<std::string>(), "") << k;
    EXPECT_EQ(buttons(open), std::vector<std::string>{"Btn_VideoClose"}) << "the close button at once, nothing under it";

    const nlohmann::json closed = play("closed", taps + "frame 140 tap Btn_VideoClose\nend 170\n");
    EXPECT_EQ(closed["window"], "options");
    EXPECT_FALSE(closed.contains("offers"));
    const std::vector<std::string> names = buttons(closed);
    EXPECT_NE(std::find(names.begin(), names.end(), "btn_ADSet"), names.end()) << "FREE REWARDS is on offer again";
}

// With a score server set, the options window has a name field: typed keys make the name (each
// word's first letter capitalised, one space between words, 24 characters at most), Enter keeps it
// beside the player's id; typing dropped with the back key, or left with nothing printable, keeps the
// old name; the first key typed replaces the name shown (as a selected field does). Without a server
// there is no field.
TEST_F(App, TheOptionsWindowTakesADisplayNameByTypingAndKeepsIt) {
    const fs::path data = dir / "data";
    // A phone of 360 x 640 dp at 3 pixels a dp.
    std::string script = "seed 3\nframe 0 resize 1080 1920 480\nframe 20 tap Btn_Option\n";
    int frame = 50;
    auto at = [&](const std::string& line) {
        script += "frame " + std::to_string(frame) + " " + line + "\n";
        frame += 3;
    };
    auto type = [&](const std::string& keys) {
        for (char c : keys) at(std::string("key ") + (c == ' ' ? "space" : std::string(1, c)));
    };
    at("tap btn_Name");
    type("ace  shot abcdefghijklmnopqrstuvwxyz");  // the first key replaces the made-up name
    at("key enter");
    at("tap btn_Name");
    type("zz");
    at("key escape");  // dropped (the window may close with it)
    script += "frame " + std::to_string(frame + 30) + " tap Btn_Option\n";
    frame += 60;
    at("tap btn_Name");
    for (int i = 0; i < 30; ++i) at("key backspace");
    at("key enter");  // nothing left: the old name stays
    script += "end " + std::to_string(frame + 10) + "\n";
    Write(dir / "name.txt", script);
    Result r = Run({"--headless", "--replay", (dir / "name.txt").string(), "--dump-state", "--data-dir", data.string(), "--set",
                    "leaderboardServer=http://127.0.0.1:9"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto dump = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(dump.is_discarded()) << r.out;
    EXPECT_EQ(dump["window"], "options");
    EXPECT_EQ(dump["displayName"], "Ace Shot Abcdefghijklmno");
    std::istringstream kept(Slurp(data / "scores-player.txt"));
    std::string id, name;
    std::getline(kept, id);
    std::getline(kept, name);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(name, "Ace Shot Abcdefghijklmno");

    Write(dir / "plain.txt", "seed 3\nframe 0 resize 1280 720 160\nframe 20 tap Btn_Option\nend 60\n");
    r = Run({"--headless", "--replay", (dir / "plain.txt").string(), "--dump-state", "--data-dir", (dir / "other").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    dump = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_EQ(dump["window"], "options");
    for (const auto& b : dump["buttons"]) EXPECT_NE(b["name"], "btn_Name");
    EXPECT_FALSE(dump.contains("displayName"));
}

// The mixer's output of a replay, pulled at the frames' pace as a device would: 735 stereo frames a
// frame at 44.1 kHz, sounding, and the same bytes every time the replay runs.
TEST_F(App, TheSoundOfAReplayIsRecordedAndRepeatsExactly) {
    const fs::path replay = fs::path(HF_SOURCE_DIR) / "tests" / "replays" / "first_kill.txt";
    std::string wav[2];
    // Each pass has its own data folder and output file. A shared profile would let the first pass
    // change the start of the second.
    for (int i = 0; i < 2; ++i) {
        const fs::path out = dir / ("mix" + std::to_string(i) + ".wav");
        Result r = Run({"--headless", "--replay", replay.string(), "--record-audio", out.string(), "--data-dir",
                        (dir / ("data" + std::to_string(i))).string()});
        ASSERT_EQ(r.status, 0) << r.err;
        wav[i] = Slurp(out);
    }
    // A 44-byte WAV header, then 600 frames of 735 samples for 2 channels at 2 bytes each: 1764044
    // bytes for ten seconds. Too few or too many samples in even one frame would change the size.
    ASSERT_EQ(wav[0].size(), 44u + 600u * 735u * 2u * 2u);
    EXPECT_EQ(wav[0].compare(0, 4, "RIFF"), 0);
    // Compared as a plain condition, because EXPECT_EQ would print both files, nearly two
    // megabytes each, when they differ.
    EXPECT_TRUE(wav[0] == wav[1]) << "a replay's sound repeats exactly";
    size_t loud = 0;
    for (size_t i = 44; i + 1 < wav[0].size(); i += 2) {
        // Samples are little-endian. Going through uint8_t keeps a low byte of 0x80 or more from
        // being sign-extended over the high byte; the outer cast then restores the sign. Bytes 18
        // FC give 0xFC18, which is -1000.
        const auto v = static_cast<int16_t>(static_cast<uint8_t>(wav[0][i]) | (static_cast<uint8_t>(wav[0][i + 1]) << 8));
        // The comparison adds 1 or 0, so loud counts samples, not sound events. A silent file of
        // the right size would pass the checks above but not the one on this count.
        loud += std::abs(v) > 1000;
    }
    EXPECT_GT(loud, 1000u) << "the music and the shots are heard";

    // The option is refused without --headless. The replays above work because a headless run
    // pulls the mixer at the pace of its frames.
    Result windowed = Run({"--record-audio", (dir / "w.wav").string(), "--frames", "1"}, "env -u DISPLAY ");
    EXPECT_EQ(windowed.status, 1);
    EXPECT_NE(windowed.err.find("--record-audio needs --headless"), std::string::npos) << windowed.err;
}

TEST_F(App, WriteSoundsWritesEveryClipAsAWav) {
    Result r = Run({"--write-sounds", (dir / "clips").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t recipes = 0;
    for (const auto& e : fs::directory_iterator(ShippedContent() / "audio")) {
        if (e.path().extension() != ".json") continue;
        ++recipes;
        // The clip takes the recipe's file name with another extension, so each recipe can be
        // matched with its own output.
        const std::string wav = Slurp(dir / "clips" / (e.path().stem().string() + ".wav"));
        ASSERT_GT(wav.size(), 44u) << e.path();
        // In a WAV file, WAVE stands at byte 8, after RIFF and the four bytes of the size.
        EXPECT_EQ(wav.compare(8, 4, "WAVE"), 0) << e.path();
    }
    // With no recipes found the loop would check nothing and the test would pass, so at least one
    // is required.
    EXPECT_GT(recipes, 0u);
    // The path asked for next lies below this regular file, so the folder cannot be made.
    Write(dir / "file", "x");
    EXPECT_EQ(Run({"--write-sounds", (dir / "file" / "clips").string()}).status, 1) << "a folder that cannot be made";
}

// --record writes where a tap pressed, so the recording replays without knowing the buttons.
TEST_F(App, ARecordedTapIsAPressAndAReleaseThatReplayTheSame) {
    fs::path replay = dir / "tap.txt", rec = dir / "rec.txt";
    Write(replay, "seed 2\nframe 5 tap Btn_Option\nend 20\n");
    Result first = Run({"--headless", "--replay", replay.string(), "--record", rec.string(), "--dump-state",
                        "--data-dir", (dir / "a").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string text = Slurp(rec);
    // A tap at frame 5 becomes two events, a press on that frame and a release on the next one. No
    // button name is left in the recording.
    EXPECT_NE(text.find("frame 5 press "), std::string::npos) << text;
    EXPECT_NE(text.find("frame 6 release "), std::string::npos) << text;
    EXPECT_EQ(text.find(" tap "), std::string::npos) << text;
    Result again = Run({"--headless", "--replay", rec.string(), "--dump-state", "--data-dir", (dir / "b").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    // Both runs must end in the same window. That the first one is checked too shows that the tap
    // had an effect worth replaying.
    EXPECT_EQ(nlohmann::json::parse(again.out)["window"], "options");
    EXPECT_EQ(nlohmann::json::parse(first.out)["window"], "options");
}

// Recording onto the replay being played would overwrite it: refused, by any name for the file.
TEST_F(App, RecordingOverTheReplayBeingPlayedIsRefused) {
    fs::path replay = dir / "run.txt";
    const std::string text = "seed 2\nframe 5 tap Btn_Option\nend 20\n";
    Write(replay, text);
    fs::create_symlink(replay, dir / "link.txt");
    // Three names for one file: the same path, a path that differs only as text, and a symbolic
    // link. Comparing the names as strings would catch only the first.
    for (const fs::path& record : {replay, dir / "." / "run.txt", dir / "link.txt"}) {
        SCOPED_TRACE(record.string());
        Result r = Run({"--headless", "--replay", replay.string(), "--record", record.string(), "--data-dir",
                        (dir / "data").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is the file --replay plays"), std::string::npos) << r.err;
        // An exit code of 1 is not enough: opening the file for writing before the check would
        // already have emptied it.
        EXPECT_EQ(Slurp(replay), text);
    }
}

// Texts from settings and from the store reach the log escaped and cut, never as terminal control.
TEST_F(App, LoggedSettingsAndStoredTextsCannotDriveTheTerminal) {
    const fs::path data = dir / "data";
    {
        auto store = hf::SqlitePreferences::Open(data.string());
        // The gold is stored as text where a number belongs: an escape sequence that would set a
        // terminal's title, then 5000 letters to see whether the log cuts long values.
        store->SetString("text_gold", "\x1b]0;owned\x07" + std::string(5000, 'x'));
        ASSERT_TRUE(store->Save());
    }
    fs::path replay = dir / "more.txt";
    Write(replay, "seed 1\nframe 5 tap Btn_MoreGames\nend 10\n");
    Result r = Run({"--headless", "--replay", replay.string(), "--data-dir", data.string(), "--set",
                    "otherGamesUrl=https://a.example/\x1b[2J"});
    ASSERT_EQ(r.status, 0) << r.err;
    // No raw escape byte may appear anywhere in the log. The checks for the escaped forms below
    // are needed as well, since a log that dropped the texts would pass this one.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos);
    EXPECT_NE(r.err.find("https://a.example/\\x1b[2J"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\x1b]0;owned\\x07"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(std::string(1000, 'x')), std::string::npos) << "a logged value is cut";
}

TEST_F(App, ATapOnAButtonThatIsNotThereStopsTheRun) {
    fs::path replay = dir / "tap.txt";
    Write(replay, "seed 1\nframe 5 tap Btn_Resume\n");
    Result r = Run({"--headless", "--replay", replay.string(), "--dump-state", "--data-dir", (dir / "data").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(replay.string() + ":2: no button Btn_Resume to tap"), std::string::npos) << r.err;
}

// In a forked child: the program with `args`, its output in `out`.stdout/.stderr, with `display`
// as DISPLAY (empty: as inherited). Never returns.
[[noreturn]] void ExecGame(const std::vector<std::string>& args, const fs::path& out, const std::string& display = "") {
    if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // A test started from a background job inherits ignored signals; the program would keep them.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // The files are created or emptied before the program starts. The parent can therefore read
    // them after the child ends, even if the program printed nothing.
    int o = ::open((out.string() + ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open((out.string() + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // Owns the texts that argv points into. It must be complete before the pointers are taken,
    // since a growing vector could move its strings, and the list must end in a null pointer for
    // execv.
    std::vector<std::string> all = {HF_APP_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Starts the program in the background, with `display` as DISPLAY (empty: none), once the store
// exists sends `signal`, and waits for it to end.
Result RunUntilSignalled(const std::vector<std::string>& args, const fs::path& dir, const fs::path& store, int signal,
                         const std::string& display = "") {
    Result r;
    pid_t pid = ::fork();
    if (pid == 0) ExecGame(args, dir / "run", display);
    // Without a child there is nothing to signal or wait for, and the status stays -1.
    if (pid < 0) return r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // Set when the program ends before the store appears. waitpid has then already collected the
    // child, and its number could belong to another process, so it must be neither signalled nor
    // waited for again.
    bool ended = false;
    while (!fs::exists(store) && std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, waitpid returns 0 while the child is still running, so the loop can go on
        // watching for the store.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // into the frames
        ::kill(pid, signal);
        // A program that ignores the signal must not hang the tests. After 30 s it is killed,
        // which gives status 137 (128 + 9), and err says why.
        auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > stop) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                r.err = "did not end within 30 s of the signal\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    r.out = Slurp(dir / "run.stdout");
    // Appended, so that the message about a missed time limit stays in front of the program's own
    // output.
    r.err += Slurp(dir / "run.stderr");
    return r;
}

// SIGINT and SIGTERM end a run as the end of its frames would: the state and the store are kept.
TEST_F(App, SignalsEndARunAndKeepTheStore) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // A new folder for each signal. In a used one prefs.db would exist already, and the wait
        // for it would end before the program had started up.
        fs::path data = dir / ("data" + std::to_string(signal));
        Result r = RunUntilSignalled({"--headless", "--frames", "100000000", "--data-dir", data.string(), "--dump-state"},
                                     dir, data / "prefs.db", signal);
        EXPECT_EQ(r.status, 0) << r.err;
        nlohmann::json state = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(state.is_discarded()) << r.out << r.err;
        // The frame limit is far beyond what the waiting time allows. A lower number in the dump
        // shows that the signal ended the run and that the state was still printed.
        EXPECT_LT(state["frame"].get<int64_t>(), 100000000);
        EXPECT_EQ(r.err.find("could not be saved"), std::string::npos) << r.err;
    }
}

#if HF_HAVE_SDL
// In the window the result's share button writes the drawn screen as ShareImage.png in the data
// folder, and the simulated share keeps a copy in the player's pictures folder.
TEST_F(App, InTheWindowTheResultsShareButtonWritesTheScreenshot) {
    std::string xvfb = hf::test::FindXvfb();
    if (xvfb.empty()) GTEST_SKIP() << "no X server can be started (Xvfb is not installed: scripts/install-deps)";
    hf::test::XServer x;
    std::string why;
    if (!x.Start(xvfb, 640, 360, why)) GTEST_SKIP() << "no X server can be started (" << why << ")";
    fs::path replay = dir / "share.txt";
    // Play, the developer keys to the last stage and its kill, then share from the result.
    std::ofstream(replay) << "seed 5\nframe 0 resize 320 180 160\nframe 10 tap Btn_Go\nframe 60 key B\n"
                             "frame 200 key C\nframe 360 tap btn_Share\nend 380\n";
    fs::path data = dir / "data", pictures = dir / "pictures";
    // Developer keys are switched on for the two key events of the replay, and the sharing
    // permission is given in advance. The pictures folder is redirected below dir, so the user's
    // own stays untouched.
    Result r = Run({"--replay", replay.string(), "--data-dir", data.string(), "--set", "devKeys=true",
                    "sharePermission=granted"},
                   "DISPLAY=" + x.display + " XDG_PICTURES_DIR=" + Quote(pictures.string()) + " ");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(data / "ShareImage.png")) << r.err;
    std::ifstream png(data / "ShareImage.png", std::ios::binary);
    // The first 24 bytes of a PNG are enough: the 8-byte signature, the length and name of the
    // first chunk (4 bytes each), then width at 16 and height at 20.
    std::vector<unsigned char> h(24);
    png.read(reinterpret_cast<char*>(h.data()), 24);
    // PNG numbers are big-endian: 320 is stored as 00 00 01 40, that is 256 + 64. The size must be
    // that of the replay's resize line.
    EXPECT_EQ((h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19], 320);
    EXPECT_EQ((h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23], 180);
    EXPECT_TRUE(fs::exists(pictures / "holdfire-ShareImage-1.png")) << r.err;
    EXPECT_NE(r.err.find("Screenshot saved to"), std::string::npos) << r.err;
}

// In the window a signal is the window closed: the store saved and exit 0; a screenshot run that
// ends so says that no screenshot was written and exits 1.
TEST_F(App, ASignalClosesTheWindowAndAScreenshotRunSaysItWroteNone) {
    std::string xvfb = hf::test::FindXvfb();
    if (xvfb.empty()) GTEST_SKIP() << "no X server can be started (Xvfb is not installed: scripts/install-deps)";
    hf::test::XServer x;
    std::string why;
    if (!x.Start(xvfb, 640, 360, why)) GTEST_SKIP() << "no X server can be started (" << why << ")";
    // A signal is a normal way to close the window, but a run asked for a screenshot has then not
    // done its job, so the expected status depends on both.
    struct Case {
        int signal;
        bool screenshot;
        int status;
    };
    const Case cases[] = {{SIGINT, false, 0}, {SIGTERM, false, 0}, {SIGTERM, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.screenshot ? " with --screenshot" : ""));
        // SIGTERM occurs twice, so the suffix keeps the two cases in separate folders; with a
        // store left by the first, the second would be signalled too early.
        fs::path data = dir / ("window" + std::to_string(c.signal) + (c.screenshot ? "s" : ""));
        fs::path shot = dir / "shot.png";
        std::vector<std::string> args = {"--frames", "100000000", "--width", "320", "--height", "180", "--data-dir", data.string()};
        if (c.screenshot) args.insert(args.end(), {"--screenshot", shot.string()});
        Result r = RunUntilSignalled(args, dir, data / "prefs.db", c.signal, x.display);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("could not be saved"), std::string::npos) << r.err;
        // Holds for every case: shot.png is either not asked for or not written, since the last
        // frame is not reached.
        EXPECT_FALSE(fs::exists(shot));
        if (c.screenshot) {
            EXPECT_NE(r.err.find(shot.string() + ": no screenshot was written (the window was closed before the last frame)"),
                      std::string::npos)
                << r.err;
        }
    }
}
#endif

// ---------------------------------------------------------------- one game, one data folder

// Whether some process holds the data folder's lock (the test's own attempt is refused).
bool FolderLocked(const fs::path& data) {
    int fd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The gold the store in `data` holds, read without writing (-1 when there is none).
int StoredGold(const fs::path& data) {
    int gold = -1;
    std::string error;
    hf::SqlitePreferences::ReadWithoutWriting(
        (data / "prefs.db").string(),
        [&](sqlite3* db) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'text_gold'", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                gold = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            return true;
        },
        error);
    return gold;
}

// The program in the background, its output in `out`.stdout/.stderr; -1 when it cannot start.
pid_t Start(const std::vector<std::string>& args, const fs::path& out, const std::string& display = "") {
    // Returns in the parent right after the fork, before the program has done anything. The caller
    // must wait for a sign of it, such as the folder's lock, and must end it with Stop or a kill.
    pid_t pid = ::fork();
    if (pid == 0) ExecGame(args, out, display);
    return pid;
}

// Ends a background run as closing the window does and collects what it said.
Result Stop(pid_t pid, const fs::path& out) {
    // Waits for as long as the program takes to save and leave, and only then reads the files, so
    // the output is complete. The process id must not be used afterwards.
    Result r;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    r.out = Slurp(out.string() + ".stdout");
    r.err = Slurp(out.string() + ".stderr");
    return r;
}

// A second game on a folder that a first one owns: headless it stops with status 1 before it
// plays; in the window it plays the replay on the real profile, the lobby says that progress is
// not being saved, and it writes nothing. The store afterwards holds only what the first wrote.
TEST_F(App, ASecondGameOnTheSameFolderSavesNothing) {
    const fs::path data = dir / "data";
    {
        auto store = hf::SqlitePreferences::Open(data.string());
        store->SetInt("text_gold", 3600);
        ASSERT_TRUE(store->Save());
    }
    const std::string replay = (fs::path(HF_SOURCE_DIR) / "tests" / "replays" / "first_kill.txt").string();
    pid_t first = Start({"--headless", "--frames", "100000000", "--data-dir", data.string()}, dir / "first");
    ASSERT_GT(first, 0);
    // Ends the first game when an ASSERT leaves the test early; otherwise it would run on for its
    // 100000000 frames. It holds a reference, so setting first to -1 after Stop disarms it.
    struct Reap {
        pid_t& pid;
        ~Reap() {
            if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
        }
    } reap{first};
    // The second game must not start before the first owns the folder, or it could take the lock
    // itself. Twenty seconds leave room for a slow start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FolderLocked(data) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(FolderLocked(data)) << Slurp(dir / "first.stderr");

    Result headless = Run({"--headless", "--replay", replay, "--dump-state", "--data-dir", data.string()});
    EXPECT_EQ(headless.status, 1) << headless.err;
    EXPECT_NE(headless.err.find("another game is using the data folder " + data.string()), std::string::npos) << headless.err;
    EXPECT_EQ(headless.out, "") << "it stops before it plays";

#if HF_HAVE_SDL
    std::string xvfb = hf::test::FindXvfb();
    hf::test::XServer x;
    std::string why = xvfb.empty() ? "Xvfb is not installed" : "";
    if (!xvfb.empty() && x.Start(xvfb, 640, 360, why)) {
        Result window = Run({"--replay", replay, "--frames", "300", "--dump-state", "--width", "320", "--height", "180", "--data-dir",
                             data.string()},
                            "DISPLAY=" + x.display + " SDL_AUDIODRIVER=dummy ");
        auto dump = nlohmann::json::parse(window.out, nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << window.out << window.err;
        // The 3600 from the store plus 50 earned in the replay: the second game reads the real
        // profile and counts on from it. The check at the end shows that the 50 went no further
        // than memory.
        EXPECT_EQ(dump["gold"], 3650) << "it plays on the real profile";
        EXPECT_EQ(dump["saving"], false);
        EXPECT_NE(window.err.find("another game is using the data folder " + data.string()), std::string::npos);
    } else {
        // Printed by hand, because GTEST_SKIP would leave the test here, and the checks on the
        // first game's store below would not run.
        std::cout << "[ SKIPPED  ] the window half: no X server (" << why << ")\n";
    }
#endif

    Result owner = Stop(first, dir / "first");
    // The process has been collected by Stop, so the guard above must not kill whatever may have
    // its number now.
    first = -1;
    EXPECT_EQ(owner.status, 0) << owner.err;
    auto store = hf::SqlitePreferences::Open(data.string());
    EXPECT_EQ(store->GetInt("text_gold"), 3600) << "the second game wrote nothing";
}

// The lock cannot be fooled by what lies at "holdfire.lock" (the name a lock file once had): the
// folder itself is locked. Whatever is there before the first game starts, or is done to it while
// the first game plays, the second game is read-only (headless it stops) and the gold adds up: the
// first game's kill is stored once, and nothing else.
TEST_F(App, TheDataFolderLockFailsClosed) {
    const std::string replay = (fs::path(HF_SOURCE_DIR) / "tests" / "replays" / "first_kill.txt").string();
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock)> before, during;
    };
    auto regular = [](const fs::path& lock) { Write(lock, ""); };
    auto nothing = [](const fs::path&) {};
    const Case cases[] = {
        {"a dangling symbolic link", [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "nowhere", lock); }, nothing},
        {"a link to a file of the player's",
         [](const fs::path& lock) { fs::create_symlink(lock.parent_path().parent_path() / "mine.txt", lock); }, nothing},
        {"a named pipe", [](const fs::path& lock) { ::mkfifo(lock.c_str(), 0644); }, nothing},
        {"a folder", [](const fs::path& lock) { fs::create_directories(lock); }, nothing},
        {"deleted while the first game runs", regular, [](const fs::path& lock) { fs::remove(lock); }},
        {"replaced by another file while it runs", regular,
         [](const fs::path& lock) {
             Write(lock.string() + ".new", "");
             fs::rename(lock.string() + ".new", lock);
         }},
        {"read-only", [](const fs::path& lock) { Write(lock, ""), fs::permissions(lock, fs::perms::owner_read); }, nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir / "data", lock = data / "holdfire.lock";
        fs::remove_all(data);
        Write(dir / "mine.txt", "the player's own file\n");
        {
            auto store = hf::SqlitePreferences::Open(data.string());
            store->SetInt("text_gold", 3600);
            ASSERT_TRUE(store->Save());
        }
        c.before(lock);
        pid_t first = Start({"--headless", "--replay", replay, "--frames", "100000000", "--data-dir", data.string()}, dir / "first");
        ASSERT_GT(first, 0);
        struct Reap {
            pid_t& pid;
            ~Reap() {
                if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
            }
        } reap{first};
        // The first game's kill is stored: 50 gold.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (StoredGold(data) != 3650 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(StoredGold(data), 3650) << Slurp(dir / "first.stderr");
        c.during(lock);

        Result second = Run({"--headless", "--replay", replay, "--dump-state", "--data-dir", data.string()});
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_NE(second.err.find("another game is using the data folder " + data.string()), std::string::npos) << second.err;

        Result owner = Stop(first, dir / "first");
        first = -1;
        EXPECT_EQ(owner.status, 0) << owner.err;
        EXPECT_EQ(StoredGold(data), 3650) << "the gold adds up";
        EXPECT_EQ(Slurp(dir / "mine.txt"), "the player's own file\n");
    }
}

// A free loopback port with no one listening: the score client's calls are refused at once.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// A named pipe or a device at any name of the data folder is never opened as a file: the game logs
// a line naming it and plays (or, for the store, shows the profile read-only or in memory), and a
// SIGTERM at any point ends it within a second, with its state dumped.
TEST_F(App, APipeOrADeviceInTheDataFolderNeverHangsTheGame) {
    const fs::path seed = dir / "seed";
    {
        auto store = hf::SqlitePreferences::Open(seed.string());
        store->SetInt("text_gold", 2400);
        ASSERT_TRUE(store->Save());
    }
    const std::string server = "leaderboardServer=http://127.0.0.1:" + std::to_string(ClosedPort());
    struct Case {
        const char* name;
        const char* kind;
        bool journal;  // a session journal for the score server
        bool saving;   // whether the profile is still saved
    };
    const Case cases[] = {
        {"holdfire.lock", "fifo", false, true},      {"prefs.db", "fifo", false, false},
        {"prefs.db", "device", false, false},        {"prefs.db-wal", "fifo", false, false},
        {"prefs.db-shm", "fifo", false, false},      {"journal.txt", "fifo", true, true},
        {"journal.txt", "device", true, true},       {"scores-player.txt", "fifo", true, true},
        {"scores-player.txt", "device", true, true}, {"scores-left.json", "fifo", true, true},
        {"scores-queue/1-ab.json", "fifo", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as a " + c.kind);
        const fs::path data = dir / "data";
        fs::remove_all(data);
        fs::copy(seed, data, fs::copy_options::recursive);
        const fs::path at = data / c.name;
        fs::create_directories(at.parent_path());
        fs::remove(at);
        if (std::string(c.kind) == "fifo") ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        else if (::mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) fs::create_symlink("/dev/zero", at);
        std::vector<std::string> args = {"--headless", "--frames", "100000000", "--dump-state", "--data-dir", data.string()};
        if (c.journal) args.insert(args.end(), {"--set", server});
        fs::remove(dir / "run.stdout");
        fs::remove(dir / "run.stderr");
        pid_t pid = Start(args, dir / "run");
        ASSERT_GT(pid, 0);
        // Into the frames: the stand-in ads answer a few frames in.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Slurp(dir / "run.stderr").find("HandleAdLoaded event received") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline && ::waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The run ends at the next frame: its state is dumped (before the store's save and the
        // teardown, which the sanitizers' leak check at exit makes slow under load), then the process
        // ends. A hang is neither.
        ::kill(pid, SIGTERM);
        const auto signalled = std::chrono::steady_clock::now();
        auto since = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count();
        };
        int status = 0;
        bool ended = false;
        long long dumped = -1;
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && since() < 5000) {
            if (dumped < 0 && fs::exists(dir / "run.stdout") && fs::file_size(dir / "run.stdout") > 0) dumped = since();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const long long took = since();
        if (dumped < 0) dumped = took;
        if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
        const std::string err = Slurp(dir / "run.stderr");
        EXPECT_TRUE(ended) << "still running 5 s after SIGTERM\n" << err;
        EXPECT_LT(dumped, 1000) << err;
        std::cout << "[   INFO   ] " << c.name << " as a " << c.kind << ": its run ended " << dumped << " ms after SIGTERM, the process "
                  << took << " ms after\n";
        auto dump = nlohmann::json::parse(Slurp(dir / "run.stdout"), nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << err;
        EXPECT_EQ(dump["saving"], c.saving) << err;
        EXPECT_EQ(dump["notSavedNotice"], !c.saving);
        if (std::string(c.name) != "holdfire.lock") EXPECT_NE(err.find(at.string() + ": is a"), std::string::npos) << err;
    }
}

// The lobby shows the notice while the profile is not being saved, and only then.
TEST_F(App, TheLobbySaysWhenProgressIsNotBeingSaved) {
    const fs::path data = dir / "data";
    Result alone = Run({"--headless", "--frames", "5", "--dump-state", "--data-dir", data.string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // The counterpart of the locked and unwritable folders: alone on a writable folder, the game
    // saves and shows no notice.
    EXPECT_EQ(nlohmann::json::parse(alone.out)["saving"], true);
    EXPECT_EQ(nlohmann::json::parse(alone.out)["notSavedNotice"], false);
}

// Runs the program in its own mount namespace, where `mount` (run in the child first) makes the
// folders the case needs; 77 with the reason in err when the system does not allow that.
Result RunWithMounts(const std::vector<std::string>& args, const fs::path& out,
                     const std::function<std::string()>& mount) {
    Result r;
    // A pipe by which the child tells why it could not set up its mounts, since its exit status
    // alone has no room for a text.
    int why[2];
    if (::pipe(why) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(why[0]);
        // Leaves the child at once with the reason in the pipe. _exit ends it without running the
        // test program's own cleanup a second time.
        auto skip = [&](const std::string& reason) {
            (void)!::write(why[1], reason.data(), reason.size());
            ::_exit(77);
        };
        // Mounts made from here on are seen by this child and what it executes, and they vanish
        // with the namespace when the program ends. The system may demand privileges for this.
        if (::unshare(CLONE_NEWNS) != 0) skip(std::string("no mount namespace: ") + std::strerror(errno));
        // A new namespace can still share mount events with the old one. Making everything private
        // first keeps the test's mounts from spreading to the rest of the system.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) skip(std::string("mounts: ") + std::strerror(errno));
        // An empty string means the folders are ready; anything else is the reason to skip.
        if (std::string e = mount(); !e.empty()) skip(e);
        ::close(why[1]);
        ExecGame(args, out);
    }
    ::close(why[1]);
    char buf[256];
    // Waits until the child has either written a reason or closed its end. It closes it just
    // before starting the program, so 0 bytes mean that the setup worked. The parent's own write
    // end must be closed by now, or this would wait forever.
    ssize_t n = ::read(why[0], buf, sizeof buf);
    ::close(why[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // Both the status and a reason are required, so a program that itself exits with 77 is not
    // taken for a skipped setup.
    if (r.status == 77 && n > 0) {
        r.err = std::string(buf, static_cast<size_t>(n));
        return r;
    }
    r.out = Slurp(out.string() + ".stdout");
    r.err = Slurp(out.string() + ".stderr");
    return r;
}

// A store that can only be read shows the player's own profile and says so on screen; nothing
// stored changes. The folder is made read-only by a bind mount, or full by a small tmpfs.
TEST_F(App, AStoreThatCannotBeWrittenShowsTheRealProfile) {
    const fs::path seed = dir / "seed";
    {
        auto store = hf::SqlitePreferences::Open(seed.string());
        store->SetInt("text_gold", 5000);
        store->SetInt("best_stage", 7);
        ASSERT_TRUE(store->Save());
    }
    const std::string before = Slurp(seed / "prefs.db");
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> mount;
    };
    const Case cases[] = {
        {"read-only folder",
         [&](const fs::path& data) -> std::string {
             fs::copy(seed, data, fs::copy_options::recursive);
             if (::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 ::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                 return std::string("no read-only bind mount: ") + std::strerror(errno);
             return "";
         }},
        // The file alone read-only, the folder writable: SQLite opens it read-only without a word,
        // so the store asks it.
        {"read-only file in WAL mode",
         [&](const fs::path& data) -> std::string {
             fs::copy(seed, data, fs::copy_options::recursive);
             const fs::path file = data / "prefs.db";
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             if (::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 ::mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                 return std::string("no read-only bind mount: ") + std::strerror(errno);
             return "";
         }},
        {"full disk",
         [&](const fs::path& data) -> std::string {
             fs::create_directories(data);
             if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k") != 0)
                 return std::string("no tmpfs: ") + std::strerror(errno);
             fs::copy(seed, data, fs::copy_options::recursive);
             // Fill what is left, to the last block.
             int fd = ::open((data / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
             std::string block(4096, 'x');
             while (::write(fd, block.data(), block.size()) > 0) {
             }
             while (::write(fd, block.data(), 1) > 0) {
             }
             ::close(fd);
             return "";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = dir / c.name;
        Result r = RunWithMounts({"--headless", "--frames", "5", "--dump-state", "--data-dir", data.string()},
                                 dir / "run", [&] { return c.mount(data); });
        if (r.status == 77) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << r.err << "\n";
            continue;
        }
        auto dump = nlohmann::json::parse(r.out, nullptr, false);
        ASSERT_FALSE(dump.is_discarded()) << r.out << r.err;
        EXPECT_EQ(dump["gold"], 5000) << r.err;
        EXPECT_EQ(dump["best_stage"], 7);
        EXPECT_EQ(dump["saving"], false);
        EXPECT_EQ(dump["notSavedNotice"], true);
        EXPECT_EQ(r.status, 1) << "a headless run that could not save says so";
    }
    EXPECT_EQ(Slurp(seed / "prefs.db"), before);
}

}  // namespace
