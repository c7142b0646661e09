/*
 * Answers whether a simulated load fills and how long it takes. Fills makes one draw per call from
 * its own generator, while Never and Latency just read settings and so leave the sequence of draws
 * as it was.
 */
#include "sdk/AdFill.h"

#include "engine/core/Settings.h"

namespace hf {

bool AdFill::Fills() {
    const std::string fill = world_.Setting("adFill");
    if (!seeded_) {
        // The salt gives users of one World seed different sequences; with seed 0 the salt alone
        // is the seed.
        random_.Seed(world_.seed() * 0x9E3779B97F4A7C15ull + salt_);
        seeded_ = true;
    }
    const bool heads = random_.Value() < 0.5f;  // drawn whatever the setting, so switching it keeps the sequence
    if (fill == "none") return false;
    // A draw of 0.49 fills and one of 0.5 does not.
    if (fill == "flaky") return heads;
    return true;
}

bool AdFill::Never() const { return world_.Setting("adFill") == "none"; }

StandInLatency AdFill::Latency() const {
    StandInLatency l;
    l.frames = SettingInt(world_, "adLatencyFrames");
    l.ms = SettingInt(world_, "adLatencyMs");
    return l;
}

void DeclareAdStandInSettings() {
    DeclareSetting(SettingDecl::Choice("adFill", {"all", "none", "flaky"}, "all", "simulated ad networks: all (every load fills), none, or flaky (about half)"));
    DeclareSetting(SettingDecl::Int("adLatencyFrames", 1, 3600, "30", "simulated ad networks: frames a load takes headless and in replays"));
    DeclareSetting(SettingDecl::Int("adLatencyMs", 0, 60000, "500", "simulated ad networks: milliseconds a load takes in a live window"));
    DeclareSetting(SettingDecl::Number("adVideoSeconds", 0, 600, "5", "simulated full-screen ads: seconds before the close button"));
}

}  // namespace hf
