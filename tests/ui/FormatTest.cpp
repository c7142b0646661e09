/*
 * Checks the two number formatters against tables of inputs and expected texts, including negative
 * numbers and the ends of the integer ranges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/ui/Format.h"

namespace hf {

// The sign is not counted as a digit, so -999 gets no comma. The minimum has no positive
// counterpart in int64_t, so plain negation would overflow.
TEST(Format, ThousandsSeparators) {
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {100000, "100,000"},
        {-1, "-1"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {-1234567, "-1,234,567"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatN0(c.value), c.text) << c.value;
}

// Padding counts digits without the sign, so -7 becomes -07.
TEST(Format, AtLeastTwoDigits) {
    struct Case {
        int value;
        const char* text;
    } cases[] = {
        {0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {123, "123"}, {-7, "-07"}, {-12, "-12"},
        {std::numeric_limits<int>::min(), "-2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format00(c.value), c.text) << c.value;
}

}  // namespace hf
