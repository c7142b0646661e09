/*
 * Plays whole careers of the game and judges the figures they leave. For each career RunBalance
 * builds a fresh game with its own player, then alternates one armory visit with one run, and
 * pools the results in a single BalanceReport. The careers share no game state, only that report,
 * whose item list and stage count are laid out by the first career. A separate game with a rich
 * skilled player then looks for stages that cannot be cleared. CheckTargets reads the finished
 * report and appends target rows and failures to it, so it has to come after all play; PrintReport
 * and WriteChartData only read.
 */
#include "tools/balance/Balance.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "app/Boot.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "game/data/DataManager.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ui/ArmoryWin.h"

namespace hf {

namespace {

// One career's game: a fresh World on the real scene, a fresh profile, one player.
struct Career {
    // Declaration order matters: runner is built from world, and the player keeps references to
    // both. Destruction runs in reverse, so the player goes first. For the same reason a Career
    // has to stay where it was constructed.
    World world;
    HeadlessRunner runner{world};
    std::unique_ptr<AutoPlayer> player;

    // Boots the game and throws std::runtime_error with the boot's own error text when that fails,
    // so a constructed Career is ready to play. The gold has to be in place through afterStore,
    // during the boot, because the player only acts after it.
    Career(const BalanceOptions& o, uint64_t seed, int startGold) : world(seed) {
        BootOptions boot;
        boot.dpi = 160;
        boot.contentDir = o.contentDir;
        // The careers measure the game, not the ads: no network fills, so no interstitial stands
        // between the result and the lobby (as before the stand-in services came with the boot).
        boot.settings = {"adFill=none"};
        // A profile given gold before the game starts, as a save file would hold it.
        boot.afterStore = [startGold](World& w) {
            if (startGold > 0) w.prefs().SetInt("text_gold", startGold);
            return std::optional<int>();
        };
        std::ostringstream err;
        if (Boot(world, boot, err) != boot_status::kOk) throw std::runtime_error(err.str());
        runner.Step();
        // The player's generator gets a seed derived from the world's but different from it: world
        // seed 1 gives 1 * 7919 + 17 = 7936. The same career seed therefore gives both the same
        // starting point again.
        player = std::make_unique<AutoPlayer>(world, runner, o.skill, seed * 7919 + 17);
    }
};

// Indexed by the part number of ItemStats. A weapon purchase has part -1, so the callers test for
// part < 0 before they look up a name here.
const char* const kPartNames[ArmoryWin::kParts] = {"damage", "critical", "control", "bullet"};

// True once each weapon in the profile is owned and its four parts stand at level 4, the highest
// level RunBalance lists as an item.
bool EverythingBought(const UserData& user) {
    for (const UserData::myArmory& m : user.myArmoryList)
        if (!m.b_buyed || m.damageLv < 4 || m.criticalLv < 4 || m.controlLv < 4 || m.bulletLv < 4) return false;
    return true;
}

// The run's records summed into the per-stage figures (a stage failed and then cleared after a
// continue counts once, as cleared).
void Tally(const RunRecord& run, std::vector<StageStats>& stages, bool full) {
    std::vector<StageRecord> merged;
    for (const StageRecord& s : run.stages) {
        // Only neighbouring records are merged, which is enough for a stage replayed straight
        // after a continue. Stage 5 failed with 6 shots, then cleared with 3 shots and 10 bullets
        // left, becomes one cleared record with 9 shots and 10 bullets.
        if (!merged.empty() && merged.back().stage == s.stage) {
            merged.back().cleared = merged.back().cleared || s.cleared;
            merged.back().shots += s.shots;
            // Shots and gold add up over the tries, but the bullets left are a state rather than a
            // sum, so the latest try replaces the earlier figure.
            merged.back().bulletsLeft = s.bulletsLeft;
            merged.back().gold += s.gold;
        } else {
            merged.push_back(s);
        }
    }
    for (const StageRecord& s : merged) {
        // Stage numbers start at 1 and the vector at 0; a record outside the stage table is
        // dropped instead of indexing past the end.
        if (s.stage < 1 || s.stage > static_cast<int>(stages.size())) continue;
        StageStats& st = stages[static_cast<size_t>(s.stage - 1)];
        // The full-upgrade runs touch only their own two counters, so they cannot shift the clear
        // rates and shot averages of the careers.
        if (full) {
            ++st.fullReached;
            st.fullCleared += s.cleared;
            continue;
        }
        ++st.reached;
        // Shots, bullets and gold are summed over clears alone, because the report divides them by
        // `cleared`. A failed stage shows up only in `reached`.
        if (s.cleared) {
            ++st.cleared;
            st.shots += s.shots;
            st.bulletsLeft += s.bulletsLeft;
            st.gold += s.gold;
        }
    }
}

// The highest stage cleared in the run, 0 when none was, so a run without a clear still counts in
// the means and medians.
int BestCleared(const RunRecord& run) {
    int best = 0;
    for (const StageRecord& s : run.stages)
        if (s.cleared) best = std::max(best, s.stage);
    return best;
}

int FurthestReached(const RunRecord& run) {
    int furthest = 0;
    for (const StageRecord& s : run.stages) furthest = std::max(furthest, s.stage);
    return furthest;
}

constexpr double kNever = 1e9;  // "not at all": sorts last

// The median (of an even count, the mean of the middle two; never when one of them is never).
double Median(std::vector<double> v) {
    // Takes its argument by value because it sorts it. An empty list gives 0, which reads like a
    // real result, so callers for whom empty means "nothing to judge" have to test for that first.
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n % 2) return v[n / 2];
    // After sorting, the upper middle value is never if either middle one is. Without the test
    // {30, never} would average to about 500 million instead of staying never.
    return v[n / 2] >= kNever ? kNever : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string Fixed(double v, int digits) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << v;
    return s.str();
}

// Whole runs print without decimals and the half runs of an even median with one: 12 becomes "run
// 12", 12.5 becomes "run 12.5".
std::string RunText(double run) { return run >= kNever ? std::string("never") : "run " + Fixed(run, run == std::floor(run) ? 0 : 1); }

}  // namespace

// A game that stops answering ends the loops and leaves its reason in report.error, which also
// becomes a failure. A game that does not boot leaves this function as the exception thrown by
// Career.
BalanceReport RunBalance(const BalanceOptions& o, std::ostream& log) {
    BalanceReport report;
    // Before :: the compiler looks only for namespaces and types, so this reaches the log
    // namespace although the parameter `log` has the same name.
    log::SetEcho(false);
    report.goldPerRun.assign(static_cast<size_t>(o.runs), 0);
    report.bestStagePerRun.assign(static_cast<size_t>(o.runs), 0);

    for (int c = 0; c < o.careers && report.error.empty(); ++c) {
        // Career c plays with the base seed plus c, so one career can be repeated alone: the fifth
        // career of seed 1 has the same seed as the first career of seed 5.
        Career career(o, o.seed + static_cast<uint64_t>(c), 0);
        AutoPlayer& p = *career.player;
        DataManager* data = DataManager::I(career.world);
        UserData* user = UserData::I(career.world);
        // The first career lays out the tables, since the stage and weapon counts are known only
        // once a game has booted. The order of the items is fixed from here on, because
        // `purchases` stores indices into them.
        if (report.items.empty()) {
            report.stages.resize(data->StageDB.size());
            for (int w = 0; w < static_cast<int>(data->ArmoryDB.size()); ++w) {
                const PlayerRules& rules = PlayerRules::Of(career.world);
                // Weapon 0 gets no purchase item, only its part levels, so the weapon price target
                // starts at weapon 1.
                if (w > 0) report.items.push_back({w, -1, 0, rules.WeaponPrice(w), {}});
                for (int part = 0; part < ArmoryWin::kParts; ++part)
                    for (int lv = 1; lv <= 4; ++lv) report.items.push_back({w, part, lv, rules.PartPrice(w, part, lv), {}});
            }
        }
        // Each career opens its own slot in these lists before anything can fail. The run loop
        // writes through back() and relies on the slot being there; 0 stands for "not affordable
        // yet".
        for (ItemStats& item : report.items) item.firstAffordableRun.push_back(0);
        report.bestCleared.emplace_back();
        report.furthestReached.emplace_back();
        report.purchases.emplace_back();
        if (o.tapZoom && !p.SetTapZoom(true)) {
            report.error = p.error();
            break;
        }
        p.PlayWithTapZoom(o.tapZoom);
        p.SetContinuePolicy(o.continuePolicy, o.maxContinues);
        int dry = 0;
        for (int r = 1; r <= o.runs; ++r) {
            std::vector<Purchase> bought, affordable;
            // Read before shopping, since the visit may buy the last item. Only a visit that began
            // with everything owned is excused from counting as dry.
            const bool allBought = EverythingBought(*user);
            if (!p.Shop(bought, affordable)) {
                report.error = p.error();
                break;
            }
            // The visit comes before run r, so an item affordable now is noted under r. The test
            // for 0 keeps the earliest run when the item is affordable again later.
            for (const Purchase& a : affordable)
                for (ItemStats& item : report.items)
                    if (item.weapon == a.weapon && item.part == a.part && item.level == a.level && item.firstAffordableRun.back() == 0)
                        item.firstAffordableRun.back() = r;
            // A weapon purchase matches whatever level it carries, as its item is listed with
            // level 0; a part must match on level too, or all four levels of that part would be
            // recorded.
            for (const Purchase& b : bought)
                for (size_t i = 0; i < report.items.size(); ++i)
                    if (report.items[i].weapon == b.weapon && report.items[i].part == b.part && (b.part < 0 || report.items[i].level == b.level))
                        report.purchases.back().emplace_back(r, static_cast<int>(i));
            // Counts visits in a row that bought nothing while something was still missing. A
            // purchase resets it, and it starts at 0 in each career, so a stretch never spans two
            // careers.
            dry = bought.empty() && !allBought ? dry + 1 : 0;
            report.longestDryStretch = std::max(report.longestDryStretch, dry);
            RunRecord run;
            if (!p.PlayRun(run)) {
                report.error = p.error();
                break;
            }
            Tally(run, report.stages, false);
            // Each career adds its share of the mean. With 4 careers earning 100, 200, 300 and 400
            // gold in run r, the sum grows 25, 75, 150, 250.
            report.goldPerRun[static_cast<size_t>(r - 1)] += static_cast<double>(run.gold) / o.careers;
            report.bestStagePerRun[static_cast<size_t>(r - 1)] += static_cast<double>(BestCleared(run)) / o.careers;
            report.bestCleared.back().push_back(BestCleared(run));
            report.furthestReached.back().push_back(FurthestReached(run));
        }
        // Reached after a failed run or visit as well, because those breaks leave only the run
        // loop; the career loop then ends on its own condition.
        report.frames += career.world.time().frameCount;
        log << "career " << (c + 1) << "/" << o.careers << ": " << career.world.time().frameCount << " frames, best stage "
            << user->best_stage() << ", gold " << user->gold() << "\n"
            << std::flush;
    }

    // Every stage must fall to a skilled player who owns everything.
    if (report.error.empty() && o.fullUpgradeRuns > 0) {
        // Only the skill is replaced in the copy, so the content folder stays the same. Tap to
        // zoom and the continue policy are not passed on to this player, which keeps the defaults:
        // no zoom, no continues. The seed offset keeps it apart from the careers as long as there
        // are at most 1000.
        BalanceOptions skilled = o;
        Skill::Named("skilled", skilled.skill);
        Career career(skilled, o.seed + 1000, 100'000'000);
        AutoPlayer& p = *career.player;
        p.MaxBeforeNext(true);
        // A single visit has to buy everything, as no other follows before the runs. Whether it
        // did is checked after them.
        std::vector<Purchase> bought, affordable;
        if (!p.Shop(bought, affordable)) report.error = p.error();
        for (int r = 0; r < o.fullUpgradeRuns && report.error.empty(); ++r) {
            RunRecord run;
            if (!p.PlayRun(run)) report.error = p.error();
            else Tally(run, report.stages, true);
        }
        report.frames += career.world.time().frameCount;
        log << "full upgrades: " << bought.size() << " purchases, " << career.world.time().frameCount << " frames\n" << std::flush;
        if (report.error.empty()) {
            if (!EverythingBought(*UserData::I(career.world))) report.failures.push_back("the armory did not sell everything to a rich player");
            for (size_t s = 0; s < report.stages.size(); ++s) {
                const StageStats& st = report.stages[s];
                // Names the first stage that was reached but not once cleared and stops there, so
                // one wall gives one failure.
                if (st.fullReached > 0 && st.fullCleared == 0) {
                    report.failures.push_back("stage " + std::to_string(s + 1) + " was not cleared in " + std::to_string(st.fullReached) +
                                              " tries by a skilled player with every upgrade");
                    break;
                }
            }
            // Covers the case where no reached stage was a wall and yet the last one was never
            // cleared, for instance because no run got to it. It keeps quiet when a failure above
            // already explains the result.
            if (!report.stages.empty() && report.stages.back().fullCleared == 0 && report.failures.empty())
                report.failures.push_back("a skilled player with every upgrade never cleared the last stage");
        }
    }
    // The limit itself still passes: with 8 allowed, 8 dry visits in a row are fine and 9 fail.
    if (report.longestDryStretch > o.maxDryRuns)
        report.failures.push_back("the next upgrade stayed out of reach for " + std::to_string(report.longestDryStretch) +
                                  " runs in a row (at most " + std::to_string(o.maxDryRuns) + ")");
    // The targets are skipped after an error, since medians and rates over half-played careers
    // would say little.
    if (!report.error.empty()) report.failures.push_back("the autoplay stopped: " + report.error);
    else if (o.targets) CheckTargets(o, BalanceTargets{}, report);
    return report;
}

void CheckTargets(const BalanceOptions& o, const BalanceTargets& t, BalanceReport& r) {
    // Records one target row and, on a miss, a failure. The failure text has to be put together
    // first, because the strings are then moved into the row.
    auto add = [&](std::string name, std::string figure, std::string wanted, bool met) {
        if (!met) r.failures.push_back(name + ": " + figure + " (wanted " + wanted + ")");
        r.targets.push_back({std::move(name), std::move(figure), std::move(wanted), met});
    };
    // Every skill name other than "casual" is held to the shots-to-kill targets.
    const bool casual = o.skill.name == "casual";
    const int last = static_cast<int>(r.stages.size());

    if (casual) {
        // The run at which the median career first played the last stage.
        std::vector<double> firstRun;
        for (const std::vector<int>& career : r.furthestReached) {
            double at = kNever;
            for (size_t i = 0; i < career.size(); ++i)
                if (career[i] >= last) {
                    at = static_cast<double>(i + 1);
                    break;
                }
            firstRun.push_back(at);
        }
        // Careers that get there at runs 30, 36, 44 and never have the median (36 + 44) / 2 = 40,
        // which just meets a goal of 40. With two of the four at never, the median is never and
        // the target is missed.
        const double median = Median(firstRun);
        add("median career reaches stage " + std::to_string(last), RunText(median), "by run " + std::to_string(t.goalRun),
            median <= t.goalRun);
        // Every weapon's price covered by the gold on entering the armory, in the median career.
        double latest = 0;
        std::string latestName = "none";
        for (const ItemStats& item : r.items) {
            if (item.part >= 0) continue;
            std::vector<double> runs;
            for (int run : item.firstAffordableRun) runs.push_back(run > 0 ? run : kNever);
            const double m = Median(runs);
            // Keeps the weapon with the latest median, since the target holds for all weapons only
            // if it holds for that one. On a tie the later weapon in the table is named.
            if (m >= latest) {
                latest = m;
                latestName = "weapon " + std::to_string(item.weapon);
            }
        }
        add("median career can afford every weapon", latestName + " at " + RunText(latest), "by run " + std::to_string(t.goalRun),
            latest <= t.goalRun);

        // The clear rate: all at stage 1, the last stage in its band, no stage well below the next.
        auto rate = [&](int s) {
            const StageStats& st = r.stages[static_cast<size_t>(s - 1)];
            return st.reached > 0 ? 100.0 * st.cleared / st.reached : -1.0;
        };
        if (last > 0) {
            add("casual clear rate at stage 1", rate(1) < 0 ? "never reached" : Fixed(rate(1), 0) + "%", "100%", rate(1) >= 100);
            const double end = rate(last);
            add("casual clear rate at stage " + std::to_string(last), end < 0 ? "never reached" : Fixed(end, 0) + "%",
                Fixed(t.lastClearMin, 0) + "-" + Fixed(t.lastClearMax, 0) + "%", end >= t.lastClearMin && end <= t.lastClearMax);
            // Looks for the stage that lies furthest below its successor. Rates of 70% at stage 4
            // and 85% at stage 5 are a dip of 15 points at stage 4. Pairs with an unreached stage
            // are left out; without a usable pair `at` stays 0 and the target counts as met.
            double worst = -1e9;
            int at = 0;
            for (int s = 1; s < last; ++s)
                if (rate(s) >= 0 && rate(s + 1) >= 0 && rate(s + 1) - rate(s) > worst) {
                    worst = rate(s + 1) - rate(s);
                    at = s;
                }
            // A clear rate that falls at every step leaves `worst` negative; the figure then shows
            // 0 points.
            add("largest dip of the clear rate below the next stage's",
                at ? Fixed(std::max(0.0, worst), 0) + " points at stage " + std::to_string(at) : std::string("none"),
                "at most " + Fixed(t.maxDip, 0) + " points", worst <= t.maxDip);
        }
    } else if (last > 0) {
        // The skilled shots to kill: a low start, a rise, no flat stretch.
        std::vector<double> shots;
        for (const StageStats& st : r.stages) shots.push_back(st.cleared > 0 ? static_cast<double>(st.shots) / st.cleared : -1);
        add("skilled shots to kill at stage 1", shots[0] < 0 ? "never cleared" : Fixed(shots[0], 2), "at most " + Fixed(t.firstShotsMax, 1),
            shots[0] >= 0 && shots[0] <= t.firstShotsMax);
        // The shots[0] >= 0 condition matters: the -1 of an uncleared first stage would otherwise
        // make almost any last value look like a rise.
        add("skilled shots to kill rise to stage " + std::to_string(last),
            shots.back() < 0 ? "never cleared" : Fixed(shots[0], 2) + " to " + Fixed(shots.back(), 2), "a rise",
            shots.back() > shots[0] && shots[0] >= 0);
        int longest = 0, longestAt = 0;
        for (int s = 0; s < last; ++s) {
            if (shots[static_cast<size_t>(s)] < 0) continue;
            // The stretch is measured against its first stage, not from neighbour to neighbour, so
            // a slow climb ends it. With 1.50, 1.55, 1.60, 1.65 and a band of 0.1, it runs from
            // stage 1 to 3, as 1.65 is already 0.15 away. The 1e-9 lets 1.60 - 1.50 pass, which in
            // binary comes out slightly above 0.1.
            int e = s;
            while (e + 1 < last && shots[static_cast<size_t>(e + 1)] >= 0 &&
                   std::fabs(shots[static_cast<size_t>(e + 1)] - shots[static_cast<size_t>(s)]) <= t.flatBand + 1e-9)
                ++e;
            if (e - s + 1 > longest) {
                longest = e - s + 1;
                longestAt = s + 1;
            }
        }
        add("longest flat stretch of the skilled shots to kill",
            std::to_string(longest) + " stages from stage " + std::to_string(longestAt),
            "at most " + std::to_string(t.maxFlat) + " within " + Fixed(t.flatBand, 1), longest <= t.maxFlat);
    }

    // Purchases: per item, the runs around its purchase pooled over the careers.
    double worst = 1e9;
    std::string worstName = "none";
    for (size_t i = 0; i < r.items.size(); ++i) {
        std::vector<double> before, after;
        for (size_t c = 0; c < r.purchases.size() && c < r.bestCleared.size(); ++c)
            for (const auto& [run, item] : r.purchases[c]) {
                if (item != static_cast<int>(i)) continue;
                const std::vector<int>& best = r.bestCleared[c];
                // A purchase counts for the run it precedes. With a window of 3 and a purchase
                // before run 5, runs 2 to 4 are "before" and 5 to 7 "after"; runs outside the
                // career are left out.
                for (int k = run - t.window; k < run; ++k)
                    if (k >= 1) before.push_back(best[static_cast<size_t>(k - 1)]);
                for (int k = run; k < run + t.window; ++k)
                    if (k <= static_cast<int>(best.size())) after.push_back(best[static_cast<size_t>(k - 1)]);
            }
        // An item bought before run 1 in each career that has it offers nothing to compare with,
        // and Median would turn the empty side into a misleading 0.
        if (before.empty() || after.empty()) continue;
        const double d = Median(after) - Median(before);
        if (d < worst) {
            worst = d;
            const ItemStats& item = r.items[i];
            worstName = "weapon " + std::to_string(item.weapon) +
                        (item.part < 0 ? std::string(" (buy)") : " " + std::string(kPartNames[item.part]) + " Lv" + std::to_string(item.level));
        }
        // Each item that made things worse gets its own failure here, for example a median of 5
        // before and 4 after. The table row below shows only the worst of them.
        if (d < 0) {
            const ItemStats& item = r.items[i];
            r.failures.push_back("after buying weapon " + std::to_string(item.weapon) +
                                 (item.part < 0 ? std::string("") : " " + std::string(kPartNames[item.part]) + " Lv" + std::to_string(item.level)) +
                                 " the median furthest stage fell from " + Fixed(Median(before), 1) + " to " + Fixed(Median(after), 1));
        }
    }
    const bool met = worst >= 0;
    // Pushed directly instead of through add, which would repeat the failure already written for
    // the item.
    r.targets.push_back({"no purchase makes the player worse",
                         worst >= 1e9 ? std::string("no purchase to judge") : "worst " + worstName + ": " + (worst >= 0 ? "+" : "") + Fixed(worst, 1) + " stages",
                         "median of " + std::to_string(t.window) + " runs after >= before", met});
}

void PrintReport(const BalanceOptions& o, const BalanceReport& r, std::ostream& out) {
    out << "skill " << o.skill.name << ", " << o.careers << " careers of " << o.runs << " runs, seed " << o.seed
        << (o.tapZoom ? ", tap to zoom" : "") << "\n\n";
    out << "stage  reached  clear%  shots  bullets-left  gold/clear  full-upgrade\n";
    for (size_t s = 0; s < r.stages.size(); ++s) {
        const StageStats& st = r.stages[s];
        // Each row is built in a fresh stream, so the number format of one row cannot carry over
        // into the next. Widths last for one value only, while fixed and precision stay until
        // changed.
        std::ostringstream line;
        line << std::setw(5) << (s + 1) << std::setw(9) << st.reached;
        if (st.reached > 0) line << std::setw(8) << std::fixed << std::setprecision(0) << 100.0 * st.cleared / st.reached;
        else line << std::setw(8) << "-";
        // Relies on the fixed format set for the clear rate just above: in Tally a cleared stage
        // is also a reached one. Precision 2 covers both shots and bullets left, and gold goes
        // back to 0.
        if (st.cleared > 0)
            line << std::setw(7) << std::setprecision(2) << static_cast<double>(st.shots) / st.cleared << std::setw(14)
                 << static_cast<double>(st.bulletsLeft) / st.cleared << std::setw(12) << std::setprecision(0)
                 << static_cast<double>(st.gold) / st.cleared;
        else line << std::setw(7) << "-" << std::setw(14) << "-" << std::setw(12) << "-";
        if (st.fullReached > 0) line << "  " << st.fullCleared << "/" << st.fullReached;
        out << line.str() << "\n";
    }
    out << "\nrun  gold  best-stage (means)\n";
    for (size_t i = 0; i < r.goldPerRun.size(); ++i)
        out << std::setw(3) << (i + 1) << std::setw(6) << std::fixed << std::setprecision(0) << r.goldPerRun[i] << std::setw(6)
            << std::setprecision(1) << r.bestStagePerRun[i] << "\n";
    out << "\nfirst affordable at run (per career; - never)\n";
    for (const ItemStats& item : r.items) {
        std::ostringstream name;
        name << "weapon " << item.weapon;
        if (item.part < 0) name << " (buy)";
        else name << " " << kPartNames[item.part] << " Lv" << item.level;
        // The alignment sticks to the stream, so it is switched back to right for the price after
        // the padded name.
        out << std::left << std::setw(28) << name.str() << std::right << std::setw(7) << item.price << " ";
        for (int run : item.firstAffordableRun) out << " " << (run > 0 ? std::to_string(run) : "-");
        out << "\n";
    }
    out << "\nlongest stretch without an affordable upgrade: " << r.longestDryStretch << " runs\n";
    if (!r.targets.empty()) {
        out << "\ntargets\n";
        for (const TargetResult& t : r.targets)
            out << "  " << (t.met ? "ok    " : "MISSED") << "  " << std::left << std::setw(54) << t.name << std::right << t.figure
                << "  (wanted " << t.wanted << ")\n";
    }
    out << r.frames << " frames played\n";
    if (r.failures.empty()) out << "checks: passed\n";
    for (const std::string& f : r.failures) out << "check failed: " << f << "\n";
}

bool WriteChartData(const BalanceReport& r, const std::string& path) {
    std::ofstream f(path);
    // Stages without a run or a clear are written as 0, which keeps a number in each column.
    f << "# stage clear% shots reached\n";
    for (size_t s = 0; s < r.stages.size(); ++s) {
        const StageStats& st = r.stages[s];
        f << (s + 1) << " " << (st.reached ? 100.0 * st.cleared / st.reached : 0) << " "
          << (st.cleared ? static_cast<double>(st.shots) / st.cleared : 0) << " " << st.reached << "\n";
    }
    // The two blank lines start a new data set for gnuplot, so a script can address stages and
    // runs separately by index.
    f << "\n\n# run gold best-stage\n";
    for (size_t i = 0; i < r.goldPerRun.size(); ++i) f << (i + 1) << " " << r.goldPerRun[i] << " " << r.bestStagePerRun[i] << "\n";
    // A file that could not be opened leaves the stream failed through all the writes, so a single
    // test at the end is enough to report it.
    return static_cast<bool>(f);
}

}  // namespace hf
