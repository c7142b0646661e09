#pragma once
// Range checks for designer numbers, for a record's Validate: a value the game's arithmetic cannot
// take is refused at load, naming the field (and the entry of an array), not met later in play.
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Registry.h"

namespace hf {

namespace detail {
template <class T>
std::string RangeText(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        Json j = v;
        return j.dump();
    } else {
        return std::to_string(v);
    }
}
}  // namespace detail

template <class T>
void CheckRange(LoadContext& ctx, const char* field, T value, T lo, T hi) {
    if (value >= lo && value <= hi) return;
    JsonPathScope p(ctx, field);
    ctx.Fail("must be " + detail::RangeText(lo) + " to " + detail::RangeText(hi) + ", found " + detail::RangeText(value));
}

template <class T>
void CheckRange(LoadContext& ctx, const char* field, const std::vector<T>& values, T lo, T hi) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] >= lo && values[i] <= hi) continue;
        JsonPathScope p(ctx, field);
        JsonPathScope q(ctx, i);
        ctx.Fail("must be " + detail::RangeText(lo) + " to " + detail::RangeText(hi) + ", found " +
                 detail::RangeText(values[i]));
    }
}

}  // namespace hf
