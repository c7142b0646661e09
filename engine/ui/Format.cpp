/*
 * Builds number texts from the digits of the magnitude and puts the sign on separately, so it
 * never counts as a digit.
 */
#include "engine/ui/Format.h"

namespace hf {

namespace {
// Magnitude without overflow for the most negative value.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }
}  // namespace

std::string FormatN0(int64_t value) {
    std::string digits = std::to_string(Magnitude(value));
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0) out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of 3: 1234567 gets one with 6 and 3
        // left. i > 0 keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Format00(int value) {
    std::string digits = std::to_string(Magnitude(value));
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

}  // namespace hf
