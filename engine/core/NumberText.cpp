/*
 * Converts floats to and from text through the library's to_chars and from_chars where they exist,
 * and otherwise through strtof and snprintf. Both parsers read into a local first and write the
 * result only once the whole text has been accepted as a finite number.
 */
#include "engine/core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <version>

namespace hf {

namespace number_text {

bool PortableParse(std::string_view text, float& out) {
    // strtof is looser than from_chars: it skips spaces and takes '+', hex, "inf" and "nan".
    if (text.empty() || text.size() > 64) return false;
    // A filter on characters only: it lets "1e+5" through and stops "+1" and "0x1", while the
    // order of the characters is left to strtof.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool exponentSign = c == '+' && i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E');
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || exponentSign))
            return false;
    }
    // strtof needs a terminating zero, which a string_view does not promise.
    std::string s(text);
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    // Stopping early refuses text such as "1-2" or "1e"; a number too large comes back infinite
    // and is refused as well.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string PortableFormat(float v) {
    // The fewest significant digits that read back exactly (nine always do), then the shorter of
    // plain and scientific notation, plain on a tie.
    char buf[48];
    // Each pass overwrites buf, so after the break it holds the shortest form that matched: 0.1f
    // stops at one digit, "1e-01".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    std::string sci(buf);  // "-d.ddde+XX"
    size_t e = sci.find('e');
    std::string sign = sci[0] == '-' ? "-" : "";
    std::string mantissa = sci.substr(sign.size(), e - sign.size());
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    const int n = static_cast<int>(digits.size());

    // The value is d.ddd times ten to the exponent, with n digits. 1500 has digits "15" and
    // exponent 3, so two zeros are added; 1234.5 has exponent 3 and splits after four digits;
    // 0.015 has exponent -2 and gets one zero after the point.
    std::string plain;
    if (exponent >= n - 1)
        plain = digits + std::string(static_cast<size_t>(exponent - n + 1), '0');
    else if (exponent >= 0)
        plain = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<size_t>(exponent + 1));
    else
        plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    std::string exp = std::to_string(exponent < 0 ? -exponent : exponent);
    // The exponent has a sign and at least two digits, as to_chars writes it. 10000 ties with
    // "1e+04" and stays plain; 100000 is longer than "1e+05" and gives way to it.
    std::string scientific = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" +
                             (exponent < 0 ? "-" : "+") + (exp.size() < 2 ? "0" : "") + exp;
    return sign + (plain.size() <= scientific.size() ? plain : scientific);
}

}  // namespace number_text

bool ParseFloatText(std::string_view text, float& out) {
#if defined(__cpp_lib_to_chars)
    float v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars itself accepts "inf" and "nan"; the finite test turns them away.
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
#else
    return number_text::PortableParse(text, out);
#endif
}

std::string FloatText(float v) {
    // Settled before either formatter runs, because PortableFormat can only take apart a finite
    // number.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
#if defined(__cpp_lib_to_chars)
    char buf[48];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc()) return std::string(buf, p);
#endif
    return number_text::PortableFormat(v);
}

}  // namespace hf
