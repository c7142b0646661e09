// A disk that fills while the player plays: the first kill's gold cannot be saved. The notice shows
// on the screen the player is on (the run, where the lobby is hidden) in the frame of that save,
// with the gold won still shown; once there is room again the next save stores everything and the
// notice goes. The real game on the real store, frame by frame, on a small tmpfs in a mount
// namespace of a child process (skipped where the system allows neither).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Boot.h"
#include "backend/headless/InputScript.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/StateDump.h"
#include "engine/store/SqlitePreferences.h"

namespace hf {
namespace {

void Fill(const std::string& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

// What the child found, as "" (all well) or the first thing that was not.
std::string PlayOnADiskThatFills(const std::string& dir) {
    std::string error;
    std::optional<InputScript> script = ReadInputScript(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt", error);
    if (!script) return error;
    BootOptions boot;
    boot.services = false;
    if (const char* content = std::getenv("HF_CONTENT_DIR")) boot.contentDir = content;
    boot.store = [&](World&) -> std::unique_ptr<Preferences> { return SqlitePreferences::Open(dir); };
    std::string found;
    {
        auto game = BootHeadless(42, boot, &*script);
        if (!*game) return game->error;
        World& world = game->world;
        HeadlessRunner& runner = game->runner;
        runner.Run(30);  // into the run, before the first shot
        Json start = DumpState(world);
        if (start["saving"] != true || start["gold"] != 1000) return "not saving at the start: " + start.dump();
        Fill(dir + "/filler");
        Json at;
        for (int frame = 30; frame < 400 && at.is_null(); ++frame) {
            runner.Step();
            Json now = DumpState(world);
            if (now["gold"] != 1000) at = now;
        }
        if (at.is_null()) return "no kill";
        if (at["gold"] != 1050) return "the gold won is not shown: " + at.dump();
        if (at["saving"] != false || at["notSavedNotice"] != true)
            return "no notice in the frame of the failing save: " + at.dump();
        if (world.Find("MainUI") && world.Find("MainUI")->activeInHierarchy()) return "the lobby shows";
        ::unlink((dir + "/filler").c_str());
        runner.Run(600 - world.time().frameCount);  // stage 2 comes in, and its best stage is saved
        Json end = DumpState(world);
        if (end["saving"] != true || end["notSavedNotice"] != false || end["best_stage"] != 2)
            return "the notice did not go with the next save: " + end.dump();
    }
    auto again = SqlitePreferences::Open(dir);
    if (again->GetInt("text_gold") != 1050 || again->GetInt("best_stage") != 2)
        return "a change was lost: gold " + std::to_string(again->GetInt("text_gold"));
    return found;
}

TEST(StoreDuringPlay, ASaveThatFailsShowsTheNoticeAtOnceAndASaveThatSucceedsTakesItAway) {
    char tmpl[] = "/tmp/hf-fill-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        log::SetEcho(false);
        auto say = [&](const std::string& what, int code) {
            (void)!::write(report[1], what.data(), what.size());
            ::_exit(code);
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            say(std::string("no mount namespace: ") + std::strerror(errno), 77);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) say(std::string("no tmpfs: ") + std::strerror(errno), 77);
        const std::string what = PlayOnADiskThatFills(dir);
        say(what, what.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::rmdir(dir.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

}  // namespace
}  // namespace hf
