#include "tools/balance/Balance.h"

#include <algorithm>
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
#include "game/data/UserData.h"
#include "game/ui/ArmoryWin.h"

namespace hf {

namespace {

// One career's game: a fresh World on the real scene, a fresh profile, one player.
struct Career {
    World world;
    HeadlessRunner runner{world};
    std::unique_ptr<AutoPlayer> player;

    Career(const BalanceOptions& o, uint64_t seed, int startGold) : world(seed) {
        BootOptions boot;
        boot.dpi = 160;
        boot.contentDir = o.contentDir;
        // A profile given gold before the game starts, as a save file would hold it.
        boot.afterStore = [startGold](World& w) {
            if (startGold > 0) w.prefs().SetInt("text_gold", startGold);
            return std::optional<int>();
        };
        std::ostringstream err;
        if (Boot(world, boot, err) != boot_status::kOk) throw std::runtime_error(err.str());
        runner.Step();
        player = std::make_unique<AutoPlayer>(world, runner, o.skill, seed * 7919 + 17);
    }
};

const char* const kPartNames[ArmoryWin::kParts] = {"damage", "critical", "control", "bullet"};

int PriceOf(const ArmoryData& a, int part, int level) {
    const std::vector<int>& p = part == 0 ? a.damagePrice : part == 1 ? a.criticalPrice : part == 2 ? a.controlPrice : a.bulletPrice;
    return level < static_cast<int>(p.size()) ? p[static_cast<size_t>(level)] : 0;
}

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
        if (!merged.empty() && merged.back().stage == s.stage) {
            merged.back().cleared = merged.back().cleared || s.cleared;
            merged.back().shots += s.shots;
            merged.back().bulletsLeft = s.bulletsLeft;
            merged.back().gold += s.gold;
        } else {
            merged.push_back(s);
        }
    }
    for (const StageRecord& s : merged) {
        if (s.stage < 1 || s.stage > static_cast<int>(stages.size())) continue;
        StageStats& st = stages[static_cast<size_t>(s.stage - 1)];
        if (full) {
            ++st.fullReached;
            st.fullCleared += s.cleared;
            continue;
        }
        ++st.reached;
        if (s.cleared) {
            ++st.cleared;
            st.shots += s.shots;
            st.bulletsLeft += s.bulletsLeft;
            st.gold += s.gold;
        }
    }
}

int BestCleared(const RunRecord& run) {
    int best = 0;
    for (const StageRecord& s : run.stages)
        if (s.cleared) best = std::max(best, s.stage);
    return best;
}

}  // namespace

BalanceReport RunBalance(const BalanceOptions& o, std::ostream& log) {
    BalanceReport report;
    log::SetEcho(false);
    report.goldPerRun.assign(static_cast<size_t>(o.runs), 0);
    report.bestStagePerRun.assign(static_cast<size_t>(o.runs), 0);

    for (int c = 0; c < o.careers && report.error.empty(); ++c) {
        Career career(o, o.seed + static_cast<uint64_t>(c), 0);
        AutoPlayer& p = *career.player;
        DataManager* data = DataManager::I(career.world);
        UserData* user = UserData::I(career.world);
        if (report.items.empty()) {
            report.stages.resize(data->StageDB.size());
            for (int w = 0; w < static_cast<int>(data->ArmoryDB.size()); ++w) {
                const ArmoryData& a = data->ArmoryDB[static_cast<size_t>(w)];
                if (w > 0) report.items.push_back({w, -1, 0, a.price, {}});
                for (int part = 0; part < ArmoryWin::kParts; ++part)
                    for (int lv = 1; lv <= 4; ++lv) report.items.push_back({w, part, lv, PriceOf(a, part, lv), {}});
            }
        }
        for (ItemStats& item : report.items) item.firstAffordableRun.push_back(0);
        if (o.tapZoom && !p.SetTapZoom(true)) {
            report.error = p.error();
            break;
        }
        p.PlayWithTapZoom(o.tapZoom);
        p.SetContinuePolicy(o.continuePolicy, o.maxContinues);
        int dry = 0;
        for (int r = 1; r <= o.runs; ++r) {
            std::vector<Purchase> bought, affordable;
            const bool allBought = EverythingBought(*user);
            if (!p.Shop(bought, affordable)) {
                report.error = p.error();
                break;
            }
            for (const Purchase& a : affordable)
                for (ItemStats& item : report.items)
                    if (item.weapon == a.weapon && item.part == a.part && item.level == a.level && item.firstAffordableRun.back() == 0)
                        item.firstAffordableRun.back() = r;
            dry = bought.empty() && !allBought ? dry + 1 : 0;
            report.longestDryStretch = std::max(report.longestDryStretch, dry);
            RunRecord run;
            if (!p.PlayRun(run)) {
                report.error = p.error();
                break;
            }
            Tally(run, report.stages, false);
            report.goldPerRun[static_cast<size_t>(r - 1)] += static_cast<double>(run.gold) / o.careers;
            report.bestStagePerRun[static_cast<size_t>(r - 1)] += static_cast<double>(BestCleared(run)) / o.careers;
        }
        report.frames += career.world.time().frameCount;
        log << "career " << (c + 1) << "/" << o.careers << ": " << career.world.time().frameCount << " frames, best stage "
            << user->best_stage() << ", gold " << user->gold() << "\n"
            << std::flush;
    }

    // Every stage must fall to a skilled player who owns everything.
    if (report.error.empty() && o.fullUpgradeRuns > 0) {
        BalanceOptions skilled = o;
        Skill::Named("skilled", skilled.skill);
        Career career(skilled, o.seed + 1000, 100'000'000);
        AutoPlayer& p = *career.player;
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
                if (st.fullReached > 0 && st.fullCleared == 0) {
                    report.failures.push_back("stage " + std::to_string(s + 1) + " was not cleared in " + std::to_string(st.fullReached) +
                                              " tries by a skilled player with every upgrade");
                    break;
                }
            }
            if (!report.stages.empty() && report.stages.back().fullCleared == 0 && report.failures.empty())
                report.failures.push_back("a skilled player with every upgrade never cleared the last stage");
        }
    }
    if (report.longestDryStretch > o.maxDryRuns)
        report.failures.push_back("the next upgrade stayed out of reach for " + std::to_string(report.longestDryStretch) +
                                  " runs in a row (at most " + std::to_string(o.maxDryRuns) + ")");
    if (!report.error.empty()) report.failures.push_back("the autoplay stopped: " + report.error);
    return report;
}

void PrintReport(const BalanceOptions& o, const BalanceReport& r, std::ostream& out) {
    out << "skill " << o.skill.name << ", " << o.careers << " careers of " << o.runs << " runs, seed " << o.seed
        << (o.tapZoom ? ", tap to zoom" : "") << "\n\n";
    out << "stage  reached  clear%  shots  bullets-left  gold/clear  full-upgrade\n";
    for (size_t s = 0; s < r.stages.size(); ++s) {
        const StageStats& st = r.stages[s];
        std::ostringstream line;
        line << std::setw(5) << (s + 1) << std::setw(9) << st.reached;
        if (st.reached > 0) line << std::setw(8) << std::fixed << std::setprecision(0) << 100.0 * st.cleared / st.reached;
        else line << std::setw(8) << "-";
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
        out << std::left << std::setw(28) << name.str() << std::right << std::setw(7) << item.price << " ";
        for (int run : item.firstAffordableRun) out << " " << (run > 0 ? std::to_string(run) : "-");
        out << "\n";
    }
    out << "\nlongest stretch without an affordable upgrade: " << r.longestDryStretch << " runs\n";
    out << r.frames << " frames played\n";
    if (r.failures.empty()) out << "checks: passed\n";
    for (const std::string& f : r.failures) out << "check failed: " << f << "\n";
}

bool WriteChartData(const BalanceReport& r, const std::string& path) {
    std::ofstream f(path);
    f << "# stage clear% shots reached\n";
    for (size_t s = 0; s < r.stages.size(); ++s) {
        const StageStats& st = r.stages[s];
        f << (s + 1) << " " << (st.reached ? 100.0 * st.cleared / st.reached : 0) << " "
          << (st.cleared ? static_cast<double>(st.shots) / st.cleared : 0) << " " << st.reached << "\n";
    }
    f << "\n\n# run gold best-stage\n";
    for (size_t i = 0; i < r.goldPerRun.size(); ++i) f << (i + 1) << " " << r.goldPerRun[i] << " " << r.bestStagePerRun[i] << "\n";
    return static_cast<bool>(f);
}

}  // namespace hf
