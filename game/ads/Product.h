#pragma once
// The house-ad SDK's products; the numbers travel on the wire.
#include <cstdint>

namespace hf {

enum class Product : int32_t { BANNER = 0, INTERSTITIAL = 1, VIDEO = 2, POINT = 3 };

}  // namespace hf
