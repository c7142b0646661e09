#pragma once
// Designer enums written as their names in content ("clearFlags": "SolidColor"); a whole-number index
// is accepted too. Used by the FieldCodec specialisations of this module and of engine/anim.
#include <array>
#include <string>

#include "engine/core/Registry.h"

namespace hf::detail {

template <class E, size_t N>
void LoadNamedEnum(E& out, const Json& j, LoadContext& ctx, const std::array<const char*, N>& names) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                out = static_cast<E>(i);
                return;
            }
    } else if (j.is_number_integer()) {
        const auto i = j.get<long long>();
        if (i >= 0 && static_cast<size_t>(i) < N) {
            out = static_cast<E>(i);
            return;
        }
    }
    std::string expected = "one of";
    for (size_t i = 0; i < N; ++i) expected += (i ? ", " : " ") + std::string(names[i]);
    TypeMismatch(ctx, expected.c_str(), j);
}

template <class E, size_t N>
Json SaveNamedEnum(E v, const std::array<const char*, N>& names) {
    const auto i = static_cast<size_t>(v);
    return i < N ? Json(names[i]) : Json(static_cast<int>(v));
}

}  // namespace hf::detail
