#pragma once
// Whether a simulated ad load fills, from the setting "adFill": "all" (the default, so that a player
// can earn rewards), "none", or "flaky" (about half, drawn from a random source of the stand-in's
// own, seeded from the World's seed, so a headless run or a replay sees the same fills).
// How long a load takes: "adLatencyFrames" headless and in replays, "adLatencyMs" in a live window.
#include <cstdint>
#include <string>

#include "engine/core/Random.h"
#include "sdk/StandInWorker.h"

namespace hf {

class AdFill {
public:
    // The source is seeded at the first draw: a board session's seed takes the World's before the scene loads.
    AdFill(World& world, uint64_t salt) : world_(world), salt_(salt) {}

    // Draws on every call; the frame thread only.
    bool Fills();
    // "none": nothing will ever fill (stand-ins stop asking again).
    bool Never() const;
    StandInLatency Latency() const;

private:
    World& world_;
    uint64_t salt_;
    bool seeded_ = false;
    Random random_;
};

// Declares the stand-ins' settings (adFill, adLatencyFrames, adLatencyMs, adVideoSeconds).
void DeclareAdStandInSettings();

}  // namespace hf
