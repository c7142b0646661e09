// holdfire-sound-report: measures WAV files written by `holdfire --write-sounds` and
// `holdfire --record-audio` and prints the sound report; exits 1 when a target is missed, 2 when a
// file cannot be read.
#include <CLI/CLI.hpp>
#include <iostream>

#include "engine/store/SqlitePreferences.h"
#include "tools/sound/SoundReport.h"

int main(int argc, char** argv) {
    std::vector<std::string> music, effects, mixes;
    std::string profileDir;
    int profileGold = -1;
    CLI::App cli("holdfire-sound-report: loudness, true peak, DC and loop seams of the game's sounds.", "holdfire-sound-report");
    cli.add_option("--music", music, "music loops (WAV)")->option_text("FILE ...");
    cli.add_option("--effects", effects, "sound effects (WAV)")->option_text("FILE ...");
    cli.add_option("--mix", mixes, "recorded mixes of runs (WAV)")->option_text("FILE ...");
    // A replay that starts in the armory needs gold in the player's save, as tests/app gives it.
    cli.add_option("--profile", profileDir, "write a player's save in DIR holding --gold gold, then exit")->option_text("DIR");
    cli.add_option("--gold", profileGold, "gold of the save written by --profile")->check(CLI::NonNegativeNumber);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? 0 : 2;
    }
    if (!profileDir.empty()) {
        std::unique_ptr<hf::SqlitePreferences> store = hf::SqlitePreferences::Open(profileDir);
        if (!store) return 2;
        if (profileGold >= 0) store->SetInt("text_gold", profileGold);
        return store->Save() ? 0 : 2;
    }
    std::vector<hf::SoundFigures> figures;
    auto measure = [&](const std::vector<std::string>& files, hf::SoundKind kind) {
        for (const std::string& path : files) {
            hf::Sound s;
            std::string error;
            if (!hf::ReadWav(path, s, error)) {
                std::cerr << "holdfire-sound-report: " << error << "\n";
                return false;
            }
            figures.push_back(hf::Measure(s, kind));
        }
        return true;
    };
    if (!measure(music, hf::SoundKind::Music) || !measure(effects, hf::SoundKind::Effect) || !measure(mixes, hf::SoundKind::Mix)) return 2;
    if (figures.empty()) {
        std::cerr << "holdfire-sound-report: no files given (--music, --effects, --mix)\n";
        return 2;
    }
    const hf::SoundReport report = hf::Judge(std::move(figures));
    hf::PrintSoundReport(report, std::cout);
    return report.misses.empty() ? 0 : 1;
}
