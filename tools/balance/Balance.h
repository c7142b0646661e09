#pragma once
// The balance report: seeded careers played by the autoplay player over the shipped tables, summed
// per stage (clear rate, shots to kill, bullets left, gold) and per purchase (the run at which it
// became affordable), with the checks a designer wants to hold: no stage a skilled player with every
// upgrade cannot clear, no stretch of runs in which the next upgrade stays out of reach, and the
// designer's targets for the curve (see BalanceTargets).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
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
    bool targets = true;         // hold the report to BalanceTargets (short test careers cannot meet them)
};

// What the designer wants of the curve, each a check with its figure in the report.
struct BalanceTargets {
    // A casual career (the median one) reaches the last stage by this run, and by then the gold on
    // entering the armory has covered every weapon.
    int goalRun = 40;
    // The casual clear rate: every run clears stage 1; the last stage is cleared by this share of the
    // runs that reach it; no stage's rate lies more than `maxDip` points below the next one's.
    double lastClearMin = 50, lastClearMax = 75, maxDip = 10;
    // The skilled shots to kill: at most this at stage 1, rising, and never more than `maxFlat`
    // stages in a row within `flatBand` of the first of them.
    double firstShotsMax = 1.5, flatBand = 0.1;
    int maxFlat = 3;
    // Purchases: the median furthest stage of the `window` runs after a purchase is at least the
    // median of the `window` runs before it (pooled over the careers).
    int window = 3;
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

// One line of the targets' table: what was measured against what was wanted.
struct TargetResult {
    std::string name, figure, wanted;
    bool met = false;
};

struct BalanceReport {
    std::vector<StageStats> stages;      // index = stage - 1
    std::vector<ItemStats> items;        // every weapon and part level, table order
    std::vector<double> goldPerRun;      // mean gold earned in run r (index r - 1)
    std::vector<double> bestStagePerRun; // mean furthest stage cleared in run r
    // Per career, per run: the furthest stage cleared and the furthest stage reached (played).
    std::vector<std::vector<int>> bestCleared, furthestReached;
    // Per career: what each visit to the armory bought, as (run it preceded, index into items).
    std::vector<std::vector<std::pair<int, int>>> purchases;
    std::vector<TargetResult> targets;   // filled by CheckTargets
    int longestDryStretch = 0;
    std::vector<std::string> failures;   // the checks that failed, one line each
    std::string error;                   // the game stopped answering: the report is incomplete
    long frames = 0;
};

// Plays the careers (and the full-upgrade check) and fills the report; `log` gets progress lines.
BalanceReport RunBalance(const BalanceOptions& options, std::ostream& log);
// Holds the report to the targets of its skill (casual: the career, the weapons and the clear rate;
// skilled: the shots to kill; both: the purchases): fills `targets` and adds a failure per miss.
void CheckTargets(const BalanceOptions& options, const BalanceTargets& targets, BalanceReport& report);
// The tables as text: per stage, then per purchase.
void PrintReport(const BalanceOptions& options, const BalanceReport& report, std::ostream& out);
// Writes the data file for the chart (one line per stage and run).
bool WriteChartData(const BalanceReport& report, const std::string& path);

}  // namespace hf
