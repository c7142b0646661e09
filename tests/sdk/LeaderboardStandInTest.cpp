// The leaderboard stand-in: what sign-in and reports answer, a latency in frames after the request,
// on the frame thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "sdk/LeaderboardStandIn.h"

namespace hf {
namespace {

// The fixture drives a LeaderboardStandIn by stepping its World: a request is made, the latency
// passes in frames, and the callback's answer is checked along with the stored score and the
// screen shown. Activation and sign-in come before a report can succeed. The second test runs its
// cases on a World and board of their own, so that no sign-in carries over.
constexpr float kDt = 1.f / 60;

class LeaderboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        // The inner pair is the latency in frames and milliseconds, followed by whether sign-in
        // and reports succeed. Wait() steps the same 2 frames, so the two must change together.
        lb.SetSimulation({{2, 0}, true, true});
    }
    // Steps exactly the stand-in's latency.
    void Wait() {
        w.Step(kDt);
        w.Step(kDt);
    }

    World w;
    LeaderboardStandIn lb{w};
};

TEST_F(LeaderboardTest, SignInThenReportAnswersOnTheFrameThread) {
    lb.Activate();
    // -1 stands for no answer yet, 0 for refused and 1 for accepted.
    int reported = -1;
    lb.ReportScore(50, "total", [&](bool ok) { reported = ok; });
    Wait();
    EXPECT_EQ(reported, 0) << "not signed in yet";
    EXPECT_EQ(lb.Score("total"), -1);

    int signedIn = -1;
    std::thread::id signInThread;
    lb.SignIn([&](bool ok) {
        signedIn = ok;
        signInThread = std::this_thread::get_id();
    });
    w.Step(kDt);
    EXPECT_EQ(signedIn, -1) << "not before the latency";
    w.Step(kDt);
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(signInThread, std::this_thread::get_id());
    EXPECT_TRUE(lb.IsSignedIn());

    lb.ReportScore(120, "total", [&](bool ok) { reported = ok; });
    // A null callback is allowed; the one Wait() below covers both reports.
    lb.ReportScore(80, "total", nullptr);  // a lower score keeps the best
    Wait();
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(lb.Score("total"), 120);
    lb.ShowLeaderboard("total");
    EXPECT_EQ(lb.Showing(), LeaderboardStandIn::Screen::OneBoard);
    EXPECT_EQ(lb.ShowingBoard(), "total");
    lb.ShowLeaderboards();
    EXPECT_EQ(lb.Showing(), LeaderboardStandIn::Screen::AllBoards);
}

TEST_F(LeaderboardTest, FailuresAreReportedAsFailures) {
    struct Case {
        const char* name;
        bool activate, signInSucceeds, reportSucceeds;
        const char* board;
        int signedIn, reported;
    };
    const Case cases[] = {
        {"not activated", false, true, true, "total", 0, 0},
        {"sign-in refused", true, false, true, "total", 0, 0},
        {"report refused", true, true, false, "total", 1, 0},
        {"no board", true, true, true, "", 1, 0},
        {"all well", true, true, true, "total", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        LeaderboardStandIn board(world);
        board.SetSimulation({{1, 0}, c.signInSucceeds, c.reportSucceeds});
        if (c.activate) board.Activate();
        int signedIn = -1, reported = -1;
        board.SignIn([&](bool ok) {
            signedIn = ok;
            // The report is asked from inside the sign-in answer, even a refused one, so the two
            // latencies add up: 1 + 1 = 2 frames, within the 3 stepped below.
            board.ReportScore(10, c.board, [&](bool r) { reported = r; });
        });
        for (int i = 0; i < 3; ++i) world.Step(kDt);
        EXPECT_EQ(signedIn, c.signedIn);
        EXPECT_EQ(reported, c.reported);
        board.ShowLeaderboards();
        // Opening the boards depends on sign-in alone: they show even where the report was
        // refused.
        EXPECT_EQ(board.Showing() != LeaderboardStandIn::Screen::None, c.signedIn == 1);
    }
}

}  // namespace
}  // namespace hf
