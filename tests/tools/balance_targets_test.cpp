// The designer's targets judged on made-up reports: each target met, then each one missed on its own.
#include <gtest/gtest.h>

#include <string>

#include "tools/balance/Balance.h"

namespace hf {
namespace {

constexpr int kStages = 30;

// Two careers that reach the last stage at run 10, a clear rate falling from 100% to 60%, shots
// rising 0.15 a stage from 1.1, one purchase (weapon 1 at run 5) followed by better runs.
BalanceReport Good() {
    BalanceReport r;
    r.stages.resize(kStages);
    for (int s = 0; s < kStages; ++s) {
        StageStats& st = r.stages[static_cast<size_t>(s)];
        st.reached = 100;
        st.cleared = 100 - (40 * s) / (kStages - 1);
        st.shots = static_cast<long>((1.1 + 0.15 * s) * st.cleared);
    }
    r.items.push_back({1, -1, 0, 500, {3, 4}});
    for (int c = 0; c < 2; ++c) {
        std::vector<int> best, reached;
        for (int run = 1; run <= 12; ++run) {
            best.push_back(std::min(kStages, 3 * run));
            reached.push_back(std::min(kStages, 3 * run + 1));
        }
        r.bestCleared.push_back(best);
        r.furthestReached.push_back(reached);
        r.purchases.push_back({{5, 0}});
    }
    return r;
}

BalanceOptions Opts(const char* skill) {
    BalanceOptions o;
    EXPECT_TRUE(Skill::Named(skill, o.skill));
    o.runs = 12;
    return o;
}

std::string Missed(BalanceReport r, const char* skill) {
    CheckTargets(Opts(skill), BalanceTargets{}, r);
    std::string out;
    for (const TargetResult& t : r.targets)
        if (!t.met) out += t.name + ": " + t.figure + "; ";
    return out;
}

TEST(BalanceTargets, AGoodCurveMeetsEveryTarget) {
    EXPECT_EQ(Missed(Good(), "casual"), "");
    EXPECT_EQ(Missed(Good(), "skilled"), "");
    BalanceReport r = Good();
    CheckTargets(Opts("casual"), BalanceTargets{}, r);
    EXPECT_EQ(r.targets.size(), 6u) << "career, weapons, stage 1, last stage, dips, purchases";
    EXPECT_TRUE(r.failures.empty());
}

struct Miss {
    const char* name;
    const char* skill;
    void (*spoil)(BalanceReport&);
    const char* target;  // the start of the one target's name that is missed
};

class BalanceTargetMiss : public ::testing::TestWithParam<Miss> {};

TEST_P(BalanceTargetMiss, IsTheOnlyOneMissedAndFailsTheReport) {
    const Miss& m = GetParam();
    BalanceReport r = Good();
    m.spoil(r);
    const std::string missed = Missed(r, m.skill);
    EXPECT_EQ(missed.rfind(m.target, 0), 0u) << missed;
    EXPECT_EQ(missed.find("; ") + 2, missed.size()) << "one miss only: " << missed;
    CheckTargets(Opts(m.skill), BalanceTargets{}, r);
    EXPECT_FALSE(r.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Each, BalanceTargetMiss,
    ::testing::Values(
        // One of two careers never gets there: the median is "never", not a mean with it.
        Miss{"career_late", "casual", [](BalanceReport& r) { r.furthestReached[1].assign(12, 20); }, "median career reaches"},
        Miss{"weapon_unaffordable", "casual", [](BalanceReport& r) { r.items[0].firstAffordableRun = {3, 0}; }, "median career can afford"},
        Miss{"stage_one_lost", "casual", [](BalanceReport& r) { r.stages[0].cleared = 99; r.stages[0].shots = 109; }, "casual clear rate at stage 1"},
        Miss{"last_too_hard", "casual", [](BalanceReport& r) { r.stages.back().cleared = 40; r.stages.back().shots = 220; }, "casual clear rate at stage 30"},
        Miss{"dip", "casual", [](BalanceReport& r) { r.stages[10].cleared = 70; r.stages[10].shots = 200; }, "largest dip"},
        Miss{"first_shots_high", "skilled", [](BalanceReport& r) { r.stages[0].shots = 160; }, "skilled shots to kill at stage 1"},
        Miss{"flat", "skilled",
             [](BalanceReport& r) {
                 for (int s = 10; s < 14; ++s) r.stages[static_cast<size_t>(s)].shots = static_cast<long>(2.6 * r.stages[static_cast<size_t>(s)].cleared);
             },
             "longest flat stretch"},
        Miss{"worse_after_purchase", "casual",
             [](BalanceReport& r) {
                 for (auto& best : r.bestCleared) best[4] = best[5] = best[6] = 2;
             },
             "no purchase makes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hf
