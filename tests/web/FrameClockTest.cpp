/*
 * Feeds FrameClock made-up callback times and counts the world frames it says are due. The tests
 * cover steady and jittery screens, a long stall, and times that run backwards or are not numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "backend/web/FrameClock.h"

namespace hf {
namespace {

// Frames run over `callbacks` callbacks `interval` seconds apart, with `jitter` added to every
// other one.
int FramesOver(double interval, int callbacks, double jitter = 0) {
    FrameClock clock;
    double t = 100;
    clock.Start(t);
    int frames = clock.Due(t);
    for (int i = 1; i < callbacks; ++i) {
        // Long and short steps alternate, so the jitter cancels out over each pair: at 60 Hz with
        // 4 ms they are about 20.7 and 12.7 ms.
        t += interval + (i % 2 ? jitter : -jitter);
        frames += clock.Due(t);
    }
    return frames;
}

TEST(FrameClock, TheWorldKeepsSixtyFramesASecondWhateverTheScreensRate) {
    struct Case {
        const char* screen;
        double hz;
        double jitter;
        int callbacks;
    };
    // Callbacks are ten times the rate, so each row spans about ten seconds and should give about
    // 600 frames.
    const Case cases[] = {
        {"60 Hz", 60, 0, 600},    {"60 Hz, callbacks 4 ms early and late", 60, 0.004, 600},
        {"120 Hz", 120, 0, 1200}, {"144 Hz", 144, 0, 1440},
        {"90 Hz", 90, 0, 900},    {"40 Hz (software drawing)", 40, 0, 400},
    };
    for (const Case& c : cases) {
        int frames = FramesOver(1.0 / c.hz, c.callbacks, c.jitter);
        EXPECT_NEAR(frames, 600, 2) << c.screen;  // ten seconds
    }
}

TEST(FrameClock, ASixtyHertzScreenRunsOneFramePerCallback) {
    FrameClock clock;
    clock.Start(0);
    EXPECT_EQ(clock.Due(0), 1);
    // The gaps swing between about 10.7 and 22.7 ms, yet each callback must still owe exactly one
    // frame.
    for (int i = 1; i < 100; ++i) EXPECT_EQ(clock.Due(i / 60.0 + (i % 2 ? 0.003 : -0.003)), 1) << i;
}

TEST(FrameClock, AfterAStallAtMostTwoFramesRunAndTheRestIsForgotten) {
    FrameClock clock;
    clock.Start(0);
    clock.Due(0);
    EXPECT_EQ(clock.Due(5.0), 2);  // a tab hidden for five seconds
    EXPECT_EQ(clock.Due(5.0 + 1 / 60.0), 1);
    EXPECT_EQ(clock.Due(4.0), 0) << "a clock that goes back owes nothing";
    EXPECT_EQ(clock.Due(std::nan("")), 0);
}

}  // namespace
}  // namespace hf
