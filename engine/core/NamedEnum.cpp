/*
 * Turns the JSON of an enum field into an index into its table of names, and an index back into a
 * name. Loading takes a whole number or an exact, case-sensitive name; a number out of range or an
 * unknown name is reported with the valid choices.
 */
#include "engine/core/NamedEnum.h"

#include <string>

#include "engine/core/Json.h"

namespace hf::detail {

namespace {
std::string NameList(const char* const* names, size_t n) {
    std::string all;
    for (size_t i = 0; i < n; ++i) all += (i ? ", " : "") + std::string(names[i]);
    return all;
}
}  // namespace

size_t LoadEnumIndex(const Json& j, LoadContext& ctx, const char* const* names, size_t n) {
    if (j.is_number_integer()) {
        const long long v = j.get<long long>();
        // An unsigned number too large for long long turns negative in the conversion, so it is
        // refused here too.
        if (v < 0 || v >= static_cast<long long>(n))
            ctx.Fail("expected 0.." + std::to_string(n - 1) + " or a name (one of " + NameList(names, n) + "), got " +
                     j.dump());
        return static_cast<size_t>(v);
    }
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (size_t i = 0; i < n; ++i)
            if (s == names[i]) return i;
        ctx.Fail("unknown value \"" + s + "\" (one of " + NameList(names, n) + ")");
    }
    TypeMismatch(ctx, "a name or a whole number", j);
}

void SaveEnumName(Json& out, size_t i, int value, const char* const* names, size_t n) {
    // A negative enum value arrives as a huge i and so is written as its number.
    if (i < n) out = names[i];
    else out = value;
}

}  // namespace hf::detail
