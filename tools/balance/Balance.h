#pragma once
// The balance report: seeded careers played by the autoplay player over the shipped tables, summed
// per stage (clear rate, shots to kill, bullets left, gold) and per purchase (the run at which it
// became affordable), with the checks a designer wants to hold: no stage a skilled player with every
// upgrade cannot clear, and no stretch of runs in which the next upgrade stays out of reach.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/autoplay/AutoPlayer.h"

namespace hf {

struct BalanceOptions {
    Skill skill;
    int careers = 4;
    int runs = 30;               // runs per career
    uint64_t seed = 1;
    bool tapZoom = false;        // play with "tap to zoom, tap to fire"
    ContinuePolicy continuePolicy = ContinuePolicy::Never;
    int maxContinues = 1;        // continues a run may take under ContinuePolicy::Always
    int maxDryRuns = 8;          // runs in a row without anything affordable before the economy fails
    int fullUpgradeRuns = 3;     // runs of the skilled player with everything bought (0: no such check)
    std::string contentDir;      // empty: the source tree's
};

struct StageStats {
    int reached = 0, cleared = 0;
    long shots = 0, bulletsLeft = 0, gold = 0;
    int fullReached = 0, fullCleared = 0;  // the skilled player with every upgrade
};

struct ItemStats {
    int weapon = 0, part = -1, level = 0, price = 0;
    std::vector<int> firstAffordableRun;  // per career; 0: never
};

struct BalanceReport {
    std::vector<StageStats> stages;      // index = stage - 1
    std::vector<ItemStats> items;        // every weapon and part level, table order
    std::vector<double> goldPerRun;      // mean gold earned in run r (index r - 1)
    std::vector<double> bestStagePerRun; // mean furthest stage cleared in run r
    int longestDryStretch = 0;
    std::vector<std::string> failures;   // the checks that failed, one line each
    std::string error;                   // the game stopped answering: the report is incomplete
    long frames = 0;
};

// Plays the careers (and the full-upgrade check) and fills the report; `log` gets progress lines.
BalanceReport RunBalance(const BalanceOptions& options, std::ostream& log);
// The tables as text: per stage, then per purchase.
void PrintReport(const BalanceOptions& options, const BalanceReport& report, std::ostream& out);
// Writes the data file for the chart (one line per stage and run).
bool WriteChartData(const BalanceReport& report, const std::string& path);

}  // namespace hf
