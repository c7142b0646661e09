// Saved progress survives the process being killed: a child plays the real game headless on one
// data folder and is killed with SIGKILL at seeded random moments (also in the middle of a save),
// then started again on the same folder. After every kill the store opens without being moved
// aside, passes its integrity check, and holds every value the child reported saved: exactly the
// values before the save in flight at the kill, or the values after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/store/SqlitePreferences.h"
#include "tests/crash/SideFile.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
using State = std::map<std::string, std::string>;

// The runs the child plays, one after another: a run that earns gold, the armory bought from and
// upgraded in (the shipped replay, once the gold is there: until then its taps find the shop
// instead and the child goes on to the next run), and upgrades of the selected weapon.
const std::vector<std::string> kRuns = {std::string(HF_SOURCE_DIR) + "/tests/crash/earn_gold.txt",
                                        std::string(HF_SOURCE_DIR) + "/tests/replays/armory_upgrade.txt",
                                        std::string(HF_SOURCE_DIR) + "/tests/crash/upgrade.txt"};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every row of the store as the side file writes values; fails the test on a damaged file.
State ReadStore(const fs::path& db) {
    State out;
    if (!fs::exists(db)) return out;
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(h, "SELECT key, type, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            int type = sqlite3_column_int(st, 1);
            std::string v;
            if (type == 0) v = crash::IntText(sqlite3_column_int64(st, 2));
            else if (type == 1 && sqlite3_column_type(st, 2) == SQLITE_NULL) v = "f:nan";
            else if (type == 1) v = crash::FloatText(static_cast<float>(sqlite3_column_double(st, 2)));
            else v = "s:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            out[key] = v;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

State Apply(State s, const crash::Delta& d) {
    for (auto& [k, v] : d) {
        if (v) s[k] = *v;
        else s.erase(k);
    }
    return s;
}

std::string Show(const State& s) {
    std::string out;
    for (auto& [k, v] : s) out += k + "=" + v + " ";
    return out;
}

pid_t StartChild(const fs::path& data, const fs::path& side) {
    std::vector<std::string> args = {HF_CRASH_CHILD, data.string(), side.string()};
    args.insert(args.end(), kRuns.begin(), kRuns.end());
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

struct Lane {
    unsigned seed;
    int kills;
};

class CrashLane : public ::testing::TestWithParam<Lane> {};

TEST_P(CrashLane, KilledAtRandomMomentsLosesNoSave) {
    log::SetEcho(false);
    const Lane lane = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("holdfire-crash-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(lane.seed));
    fs::remove_all(dir);
    const fs::path data = dir / "data", side = dir / "side.txt";
    fs::create_directories(data);
    const fs::path db = data / SqlitePreferences::kFileName;

    // One run to its end gives the span the kills are drawn from.
    auto t0 = std::chrono::steady_clock::now();
    pid_t first = StartChild(data, side);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed on its own";
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    State baseline = ReadStore(db);
    ASSERT_FALSE(baseline.empty());
    ASSERT_EQ(baseline, Apply({}, [&] {
                  crash::Delta all;
                  for (auto& d : crash::ReadJournal(ReadAll(side)).saved)
                      for (auto& [k, v] : d) all[k] = v;
                  return all;
              }()));

    std::mt19937 rng(lane.seed);
    std::uniform_real_distribution<double> when(0.0, span * 1.1);
    int saves = 0, midSave = 0, finished = 0;
    for (int kill = 0; kill < lane.kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        fs::remove(side);
        pid_t pid = StartChild(data, side);
        if (kill % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(when(rng)));
        } else {
            // Every other kill lands just as the n-th save starts: a few hundred microseconds or
            // less after its pending line, while the commit is under way.
            const size_t n = std::uniform_int_distribution<size_t>(1, 6)(rng);
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400)(rng));
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(span * 2);
            while (std::chrono::steady_clock::now() < give_up) {
                std::string text = ReadAll(side);
                size_t lines = 0;
                for (size_t at = text.find("pending"); at != std::string::npos; at = text.find("pending", at + 1)) ++lines;
                if (lines >= n) break;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            std::this_thread::sleep_for(delay);
        }
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the child failed on its own";
            ++finished;
        }

        for (auto& e : fs::directory_iterator(data))
            ASSERT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << "moved aside";
        State actual = ReadStore(db);
        if (HasFailure()) return;
        crash::Journal j = crash::ReadJournal(ReadAll(side));
        State old = baseline;
        for (const crash::Delta& d : j.saved) old = Apply(old, d);
        saves += static_cast<int>(j.saved.size());
        if (j.inFlight) {
            ++midSave;
            State next = Apply(old, *j.inFlight);
            ASSERT_TRUE(actual == old || actual == next) << "store: " << Show(actual) << "\nbefore the save in flight: "
                                                         << Show(old) << "\nafter it: " << Show(next);
        } else {
            ASSERT_EQ(Show(actual), Show(old));
        }
        {
            LogCapture log;
            auto reopened = SqlitePreferences::Open(data.string());
            ASSERT_TRUE(reopened->IsPersistent());
            ASSERT_FALSE(log.Contains("unusable")) << ::testing::PrintToString(log.Lines());
        }
        baseline = actual;
    }
    std::printf("lane %u: %d kills (%d after the run ended, %d with a save in flight), %d saves reported and kept\n",
                lane.seed, lane.kills, finished, midSave, saves);
    RecordProperty("kills", lane.kills);
    RecordProperty("saves", saves);
    fs::remove_all(dir);
}

// 4 lanes of 50 kills: 200 in all, the lanes side by side under ctest.
INSTANTIATE_TEST_SUITE_P(Lanes, CrashLane,
                         ::testing::Values(Lane{11, 50}, Lane{23, 50}, Lane{37, 50}, Lane{41, 50}),
                         [](const ::testing::TestParamInfo<Lane>& i) { return "seed" + std::to_string(i.param.seed); });

}  // namespace
}  // namespace hf
