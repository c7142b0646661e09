#pragma once
// The seeded random source: the only randomness game code may use, so a run can be replayed.
#include <cstdint>

namespace hf {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t NextU32();
    // Uniform in [min, max], both ends included.
    float Range(float min, float max);
    // Uniform in [min, max): the top is excluded; min when max <= min.
    int Range(int min, int max);
    // Uniform in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

}  // namespace hf
