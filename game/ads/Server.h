#pragma once
// The house-ad SDK's servers; the numbers travel on the wire (none is 0).
#include <cstdint>

namespace hf {

enum class Server : int32_t { CHANGE = -1, STAGE = 1, PRODUCT = 2, TEST = 3 };

}  // namespace hf
