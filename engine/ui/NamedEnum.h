/*
 * Converts enum fields to and from JSON through a table of names, where a name's position in the
 * table is the enum's number. LoadWith and SaveWith hold the shared logic and take the table as an
 * argument, because the base does not know the codec derived from it. HF_NAMED_ENUM_CODEC writes
 * that derived codec, which supplies the table and forwards Load and Save to the base.
 */
#pragma once
// Designer fields of enum type written by name ("MiddleCenter") or by number (4); saved by name.
//   template <> struct FieldCodec<Image::FillMethod> : NamedEnumCodec<Image::FillMethod, 3> { ... };
#include <array>
#include <string>
#include <string_view>

#include "engine/core/Registry.h"

namespace hf {

template <class E, size_t N>
struct NamedEnumCodec {
    // Derived codecs provide: static constexpr std::array<const char*, N> names
    static void LoadWith(const std::array<const char*, N>& names, E& out, const Json& j, LoadContext& ctx) {
        if (j.is_number_integer()) {
            int v = j.get<int>();
            // With N = 3, the numbers 0 to 2 pass, while 3 and -1 are reported.
            if (v < 0 || v >= static_cast<int>(N)) ctx.Fail("expected 0.." + std::to_string(N - 1) + " or a name, got " + j.dump());
            out = static_cast<E>(v);
            return;
        }
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            for (size_t i = 0; i < N; ++i)
                if (s == names[i]) {
                    out = static_cast<E>(i);
                    return;
                }
            std::string all;
            for (size_t i = 0; i < N; ++i) all += (i ? ", " : "") + std::string(names[i]);
            ctx.Fail("unknown value \"" + s + "\" (one of " + all + ")");
        }
        detail::TypeMismatch(ctx, "a name or a whole number", j);
    }
    static Json SaveWith(const std::array<const char*, N>& names, const E& v) {
        // A negative value becomes a huge size_t here, so it fails i < N like one past the end and
        // is saved as its number instead of indexing outside names.
        size_t i = static_cast<size_t>(v);
        return i < N ? Json(names[i]) : Json(static_cast<int>(v));
    }
    static void Remap(E&, const RemapTable&) {}
};

// N is counted from the names given, so they must follow the enum's order from value 0 without
// gaps: the third name stands for 2.
#define HF_NAMED_ENUM_CODEC(Enum, ...)                                                               \
    template <>                                                                                      \
    struct FieldCodec<Enum> : NamedEnumCodec<Enum, std::array{__VA_ARGS__}.size()> {                 \
        static constexpr std::array names{__VA_ARGS__};                                              \
        static void Load(Enum& out, const Json& j, LoadContext& ctx) { LoadWith(names, out, j, ctx); } \
        static Json Save(const Enum& v) { return SaveWith(names, v); }                               \
    }

}  // namespace hf
