#pragma once
#include <cstdint>

namespace hf {

// The frame clock. Game time is scaled by timeScale (0 freezes it); unscaled time is not.
struct Time {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    double time = 0;
    double unscaledTime = 0;
    int64_t frameCount = 0;
};

}  // namespace hf
