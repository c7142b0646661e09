/*
 * Checks the conversion between floats and text by running the same tables through two
 * implementations, the default one and the portable one. Each value is formatted, parsed back and
 * compared with its sign, and the two formatters must agree on the text. The parsers must take a
 * complete finite decimal number or else refuse it and leave the output as it was. Non-finite
 * values can be written but not read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/NumberText.h"

namespace hf {
namespace {

// The standard library's form where it has one, and the portable form, which the web build uses.
struct Codec {
    const char* name;
    // Returns false on refusal and then leaves the float alone; the tests rely on both.
    bool (*parse)(std::string_view, float&);
    std::string (*format)(float);
};
const Codec kCodecs[] = {{"standard", ParseFloatText, FloatText},
                         {"portable", number_text::PortableParse, number_text::PortableFormat}};

TEST(NumberText, FloatsReadBackExactlyFromTheirShortestText) {
    const float cases[] = {0.0f,       -0.0f,         1.0f,
                           0.1f,       -2.5f,         1.0f / 3.0f,
                           1e-7f,      3.4028235e38f, std::numeric_limits<float>::denorm_min(),
                           123456.79f, 960.0f};
    for (const Codec& codec : kCodecs) {
        for (float v : cases) {
            std::string text = codec.format(v);
            float back = -1;
            ASSERT_TRUE(codec.parse(text, back)) << codec.name << " " << text;
            EXPECT_EQ(back, v) << codec.name << " " << text;
            // Negative zero compares equal to zero, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(back), std::signbit(v)) << codec.name << " " << text;
        }
        EXPECT_EQ(codec.format(0.5f), "0.5") << codec.name;
        EXPECT_EQ(codec.format(960.0f), "960") << codec.name;
        EXPECT_EQ(codec.format(0.1f), "0.1") << codec.name;
    }
}

// Text written by one form must match the other's character for character, including where short
// text may need an exponent (1e10, 1e-7) and for a subnormal value (1e-40).
TEST(NumberText, BothFormsWriteTheSameText) {
    const float cases[] = {0.0f,  -0.0f,      1.0f,       0.1f,   -2.5f,  1.0f / 3.0f, 1e-7f, 3.4028235e38f,
                           1e10f, 123456.79f, 1234567.0f, 0.001f, 100.0f, 1e-5f,       1e-40f};
    for (float v : cases) EXPECT_EQ(number_text::PortableFormat(v), FloatText(v)) << v;
}

// The text must be used up from first to last character, so spaces, a leading plus and trailing
// letters are refused. "1e999" has the right form but exceeds the float range, and is refused
// rather than read as infinity.
TEST(NumberText, OnlyAWholeDecimalNumberIsTaken) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"12.5", true, 12.5f},  {"-3", true, -3.0f}, {"1e3", true, 1000.0f}, {".5", true, 0.5f},
        {"1e+2", true, 100.0f}, {"", false, 0},      {" 1", false, 0},       {"1 ", false, 0},
        {"+1", false, 0},       {"1x", false, 0},    {"0x10", false, 0},     {"inf", false, 0},
        {"nan", false, 0},      {"-inf", false, 0},  {"1e999", false, 0},    {"abc", false, 0},
        {"1,5", false, 0},
    };
    for (const Codec& codec : kCodecs) {
        for (const Case& c : cases) {
            // 42 is not the value of any case, so a parser that wrote to its output before
            // refusing would be noticed.
            float out = 42;
            EXPECT_EQ(codec.parse(c.text, out), c.ok) << codec.name << " \"" << c.text << '"';
            EXPECT_EQ(out, c.ok ? c.value : 42.0f)
                << codec.name << " \"" << c.text << '"';  // untouched when refused
        }
    }
}

TEST(NumberText, NonFiniteValuesHaveNames) {
    EXPECT_EQ(FloatText(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(FloatText(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(FloatText(-std::numeric_limits<float>::infinity()), "-inf");
}

}  // namespace
}  // namespace hf
