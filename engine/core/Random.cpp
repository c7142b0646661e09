/*
 * Turns a seed into a repeatable stream of 32-bit numbers, which both Range overloads scale to
 * their bounds.
 */
#include "engine/core/Random.h"

namespace hf {

// PCG32: small, fast and identical on every platform (unlike the standard distributions).
void Random::Seed(uint64_t seed) {
    state_ = 0;
    // The increment must be odd for the generator to reach its full period.
    inc_ = (seed << 1u) | 1u;
    NextU32();
    state_ += 0x853c49e6748fea9bULL ^ seed;
    NextU32();
}

uint32_t Random::NextU32() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

float Random::Range(float min, float max) {
    double u = static_cast<double>(NextU32()) / 4294967295.0;
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // Subtracted in 64 bits, since max - min can overflow int. Range(-2, 3) has span 5, so a draw
    // of 7 gives 0.
    auto span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(NextU32() % span));
}

}  // namespace hf
