#pragma once
// Designer fields of enum type, written by name in content ("clearFlags": "SolidColor") or by index
// (1); saved by name. Either declare a codec with the macro:
//   HF_NAMED_ENUM_CODEC(Image::FillMethod, "Horizontal", "Vertical", "Radial360");
// or, where the names are needed elsewhere too, keep them in an array and declare
//   HF_NAMED_ENUM_CODEC_OF(AnimProperty, kAnimPropertyNames);
#include <array>
#include <cstddef>

#include "engine/core/Registry.h"

namespace hf {

namespace detail {

// The index of the name or number `j` among n names; fails otherwise.
size_t LoadEnumIndex(const Json& j, LoadContext& ctx, const char* const* names, size_t n);
// The name of index i, or `value` as a number when i is not one of the n names.
void SaveEnumName(Json& out, size_t i, int value, const char* const* names, size_t n);

template <class E, size_t N>
void LoadNamedEnum(E& out, const Json& j, LoadContext& ctx, const std::array<const char*, N>& names) {
    out = static_cast<E>(LoadEnumIndex(j, ctx, names.data(), N));
}

template <class E, size_t N>
void SaveNamedEnum(E v, Json& out, const std::array<const char*, N>& names) {
    SaveEnumName(out, static_cast<size_t>(v), static_cast<int>(v), names.data(), N);
}

}  // namespace detail

// The codec of an enum whose names already stand in an array that other code reads too.
#define HF_NAMED_ENUM_CODEC_OF(Enum, namesArray)                                                          \
    template <>                                                                                          \
    struct FieldCodec<Enum> {                                                                            \
        static void Load(Enum& out, const Json& j, LoadContext& ctx) { detail::LoadNamedEnum(out, j, ctx, namesArray); } \
        static void Save(const Enum& v, Json& out) { detail::SaveNamedEnum(v, out, namesArray); }       \
        static void Remap(Enum&, const RemapTable&) {}                                                   \
    }

#define HF_NAMED_ENUM_CODEC(Enum, ...)                                                                   \
    template <>                                                                                          \
    struct FieldCodec<Enum> {                                                                            \
        static constexpr std::array names{__VA_ARGS__};                                                  \
        static void Load(Enum& out, const Json& j, LoadContext& ctx) { detail::LoadNamedEnum(out, j, ctx, names); } \
        static void Save(const Enum& v, Json& out) { detail::SaveNamedEnum(v, out, names); }            \
        static void Remap(Enum&, const RemapTable&) {}                                                   \
    }

}  // namespace hf
