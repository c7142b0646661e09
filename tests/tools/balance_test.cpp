// The autoplay player and the balance report on the shipped tables, kept short: a few seeded runs
// through the real input, the armory's buttons and the options switch.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/balance/Balance.h"

namespace hf {
namespace {

BalanceOptions Short(const std::string& skill) {
    BalanceOptions o;
    EXPECT_TRUE(Skill::Named(skill, o.skill));
    o.careers = 1;
    o.runs = 3;
    o.seed = 5;
    o.fullUpgradeRuns = 0;
    o.targets = false;  // three runs cannot reach them; CheckTargets is tested on made-up reports
    return o;
}

struct Case {
    const char* name;
    const char* skill;
    bool tapZoom;
};

class ShortCareer : public ::testing::TestWithParam<Case> {};

TEST_P(ShortCareer, ClearsTheFirstStagesBuysUpgradesAndPassesItsChecks) {
    BalanceOptions o = Short(GetParam().skill);
    o.tapZoom = GetParam().tapZoom;
    std::ostringstream log;
    const BalanceReport r = RunBalance(o, log);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();
    ASSERT_EQ(r.stages.size(), 30u);
    EXPECT_EQ(r.stages[0].reached, 3) << "every run starts at stage 1";
    EXPECT_GT(r.stages[0].cleared, 0);
    EXPECT_GT(r.stages[0].shots, 0);
    EXPECT_GT(r.goldPerRun[0], 0);
    int affordable = 0;
    for (const ItemStats& item : r.items) affordable += item.firstAffordableRun[0] > 0;
    EXPECT_GT(affordable, 0) << "the starting gold buys the first upgrades";
}

INSTANTIATE_TEST_SUITE_P(Skills, ShortCareer,
                         ::testing::Values(Case{"casual", "casual", false}, Case{"skilled", "skilled", false},
                                           Case{"skilled_tap_zoom", "skilled", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Taking the continue (no video is there to pay for it here) still ends every run at home.
TEST(Balance, TheContinuePolicyTriesTheOfferAndTheRunsStillEnd) {
    BalanceOptions o = Short("casual");
    o.runs = 2;
    o.continuePolicy = ContinuePolicy::Always;
    o.maxContinues = 2;
    std::ostringstream log;
    const BalanceReport r = RunBalance(o, log);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.stages[0].reached, 2);
}

TEST(Balance, SameSeedSameReport) {
    std::ostringstream log, a, b;
    const BalanceOptions o = Short("casual");
    PrintReport(o, RunBalance(o, log), a);
    PrintReport(o, RunBalance(o, log), b);
    EXPECT_EQ(a.str(), b.str());
}

// A dry stretch longer than allowed fails the economy check.
TEST(Balance, TheEconomyCheckFailsPastItsLimit) {
    BalanceOptions o = Short("casual");
    o.maxDryRuns = -1;  // even no stretch at all is too long
    std::ostringstream log;
    const BalanceReport r = RunBalance(o, log);
    ASSERT_FALSE(r.failures.empty());
    EXPECT_NE(r.failures.front().find("out of reach"), std::string::npos) << r.failures.front();
}

TEST(Balance, UnknownSkillIsRefused) {
    Skill s;
    EXPECT_FALSE(Skill::Named("godlike", s));
}

}  // namespace
}  // namespace hf
