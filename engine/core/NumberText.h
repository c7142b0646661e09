#pragma once
// Floats to and from text, the same on every standard library: the shortest text that reads back to
// the same float, and a strict parse (the whole text, no spaces, no '+', no hex). Some standard
// libraries (the web build's) have no floating-point std::to_chars / std::from_chars.
#include <string>
#include <string_view>

namespace hf {

// True when all of `text` is one decimal number; `out` is left alone otherwise. Infinity and NaN are
// refused, as is a number too large for a float.
bool ParseFloatText(std::string_view text, float& out);
// The shortest decimal text that ParseFloatText reads back to exactly `v` ("nan", "inf", "-inf" for
// those, which it refuses).
std::string FloatText(float v);

// The forms used where the standard library lacks them, open to tests on every library.
namespace number_text {
bool PortableParse(std::string_view text, float& out);
std::string PortableFormat(float v);  // finite values only
}  // namespace number_text

}  // namespace hf
