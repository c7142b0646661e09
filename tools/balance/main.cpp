// holdfire-balance: plays seeded careers with the autoplay player and prints the balance report;
// exits 1 when a check fails (a wall no skilled player gets past with every upgrade, an economy
// that leaves the next upgrade out of reach too long, or a designer target missed), 2 on a bad
// command line or content.
#include <spawn.h>
#include <sys/wait.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "engine/content/Content.h"
#include "tools/balance/Balance.h"

extern char** environ;

namespace {

// gnuplot with the script and the two paths as its arguments (no shell, no quoting in between).
int Plot(const std::string& script, const std::string& data, const std::string& png) {
    std::vector<std::string> args{"gnuplot", "-c", script, data, png};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gnuplot", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    hf::BalanceOptions o;
    std::string skill = "skilled", chart, data, continuePolicy = "never";
    CLI::App cli("holdfire-balance: seeded careers played through the game's input, summed per stage.", "holdfire-balance");
    cli.add_option("--skill", skill, "casual or skilled")->capture_default_str();
    cli.add_option("--careers", o.careers, "careers to play")->capture_default_str()->check(CLI::PositiveNumber);
    cli.add_option("--runs", o.runs, "runs per career")->capture_default_str()->check(CLI::PositiveNumber);
    cli.add_option("--seed", o.seed, "seed of the first career")->capture_default_str();
    cli.add_flag("--tap-zoom", o.tapZoom, "play with \"tap to zoom, tap to fire\"");
    cli.add_option("--continue", continuePolicy, "the result window's continue: never, or always (up to --max-continues a run)")
        ->capture_default_str()
        ->check(CLI::IsMember({"never", "always"}));
    cli.add_option("--max-continues", o.maxContinues, "continues a run may take with --continue always")->capture_default_str();
    cli.add_option("--max-dry-runs", o.maxDryRuns, "runs in a row without an affordable upgrade that fail the economy")
        ->capture_default_str();
    cli.add_option("--full-upgrade-runs", o.fullUpgradeRuns, "runs of a skilled player owning everything (0: skip that check)")
        ->capture_default_str();
    bool noTargets = false;
    cli.add_flag("--no-targets", noTargets, "leave out the designer targets (career, weapons, curve, purchases)");
    cli.add_option("--content", o.contentDir, "content folder (default: the source tree's)");
    cli.add_option("--data", data, "write the chart's data to FILE")->option_text("FILE");
    cli.add_option("--chart", chart, "draw the chart to FILE (PNG, through gnuplot; needs --data)")->option_text("FILE");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? 0 : 2;
    }
    if (!hf::Skill::Named(skill, o.skill)) {
        std::cerr << "holdfire-balance: unknown skill \"" << skill << "\" (casual or skilled)\n";
        return 2;
    }
    o.targets = !noTargets;
    o.continuePolicy = continuePolicy == "always" ? hf::ContinuePolicy::Always : hf::ContinuePolicy::Never;
    if (!chart.empty() && data.empty()) data = chart + ".dat";

    hf::BalanceReport report;
    try {
        report = hf::RunBalance(o, std::cerr);
    } catch (const hf::ContentError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    } catch (const std::runtime_error& e) {  // the game did not boot; the reason is in the text
        std::cerr << e.what();
        return 2;
    }
    hf::PrintReport(o, report, std::cout);
    if (!data.empty() && !hf::WriteChartData(report, data)) {
        std::cerr << "holdfire-balance: " << data << ": cannot write\n";
        return 2;
    }
    if (!chart.empty()) {
        const std::string script = std::string(HF_SOURCE_DIR) + "/tools/balance/chart.gp";
        const int rc = Plot(script, data, chart);
        if (rc != 0) {
            std::cerr << "holdfire-balance: gnuplot " << (rc < 0 ? "could not be started" : "failed") << "; no chart\n";
            return 2;
        }
        std::cerr << "chart: " << chart << "\n";
    }
    return report.failures.empty() ? 0 : 1;
}
