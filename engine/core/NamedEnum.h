#pragma once
// Designer fields of enum type, written by name in content ("clearFlags": "SolidColor") or by index
// (1); saved by name. Either declare a codec with the macro:
//   HF_NAMED_ENUM_CODEC(Image::FillMethod, "Horizontal", "Vertical", "Radial360");
// or, where the names are needed elsewhere too, keep them in an array and declare
//   HF_NAMED_ENUM_CODEC_OF(AnimProperty, kAnimPropertyNames);
#include <array>
#include <string>
#include <string_view>

#include "engine/core/Registry.h"

namespace hf {

namespace detail {

template <size_t N>
std::string NameList(const std::array<const char*, N>& names) {
    std::string all;
    for (size_t i = 0; i < N; ++i) all += (i ? ", " : "") + std::string(names[i]);
    return all;
}

template <class E, size_t N>
void LoadNamedEnum(E& out, const Json& j, LoadContext& ctx, const std::array<const char*, N>& names) {
    if (j.is_number_integer()) {
        const long long v = j.get<long long>();
        if (v < 0 || v >= static_cast<long long>(N))
            ctx.Fail("expected 0.." + std::to_string(N - 1) + " or a name (one of " + NameList(names) + "), got " + j.dump());
        out = static_cast<E>(v);
        return;
    }
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                out = static_cast<E>(i);
                return;
            }
        ctx.Fail("unknown value \"" + s + "\" (one of " + NameList(names) + ")");
    }
    TypeMismatch(ctx, "a name or a whole number", j);
}

template <class E, size_t N>
Json SaveNamedEnum(E v, const std::array<const char*, N>& names) {
    const auto i = static_cast<size_t>(v);
    return i < N ? Json(names[i]) : Json(static_cast<int>(v));
}

}  // namespace detail

// The codec of an enum whose names already stand in an array that other code reads too.
#define HF_NAMED_ENUM_CODEC_OF(Enum, namesArray)                                                          \
    template <>                                                                                          \
    struct FieldCodec<Enum> {                                                                            \
        static void Load(Enum& out, const Json& j, LoadContext& ctx) { detail::LoadNamedEnum(out, j, ctx, namesArray); } \
        static Json Save(const Enum& v) { return detail::SaveNamedEnum(v, namesArray); }                 \
        static void Remap(Enum&, const RemapTable&) {}                                                   \
    }

#define HF_NAMED_ENUM_CODEC(Enum, ...)                                                                   \
    template <>                                                                                          \
    struct FieldCodec<Enum> {                                                                            \
        static constexpr std::array names{__VA_ARGS__};                                                  \
        static void Load(Enum& out, const Json& j, LoadContext& ctx) { detail::LoadNamedEnum(out, j, ctx, names); } \
        static Json Save(const Enum& v) { return detail::SaveNamedEnum(v, names); }                      \
        static void Remap(Enum&, const RemapTable&) {}                                                   \
    }

}  // namespace hf
