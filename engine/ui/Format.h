#pragma once
// Number texts the windows show.
#include <cstdint>
#include <string>

namespace hf {

// Thousands separators: 1234567 -> "1,234,567", -1234 -> "-1,234".
std::string FormatN0(int64_t value);
// At least two digits: 7 -> "07", 12 -> "12", 123 -> "123", -7 -> "-07".
std::string Format00(int value);

}  // namespace hf
