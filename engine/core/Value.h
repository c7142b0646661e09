#pragma once
// The argument of an operation called by name: from a button binding, a message or a delayed call.
#include <string>
#include <variant>

namespace hf {

using Value = std::variant<std::monostate, bool, int, float, std::string>;

// Converts a Value to the parameter type of an operation; false when it cannot.
template <class A>
bool ValueAs(const Value& v, A& out) {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>) {
        if (auto b = std::get_if<bool>(&v)) return out = *b, true;
        if (auto i = std::get_if<int>(&v)) return out = *i != 0, true;
        return false;
    } else if constexpr (std::is_integral_v<D>) {
        if (auto i = std::get_if<int>(&v)) return out = static_cast<D>(*i), true;
        if (auto f = std::get_if<float>(&v)) return out = static_cast<D>(*f), true;
        if (auto b = std::get_if<bool>(&v)) return out = *b ? 1 : 0, true;
        return false;
    } else if constexpr (std::is_floating_point_v<D>) {
        if (auto f = std::get_if<float>(&v)) return out = *f, true;
        if (auto i = std::get_if<int>(&v)) return out = static_cast<D>(*i), true;
        return false;
    } else if constexpr (std::is_same_v<D, std::string>) {
        if (auto s = std::get_if<std::string>(&v)) return out = *s, true;
        return false;
    } else {
        static_assert(sizeof(D) == 0, "unsupported operation argument type");
    }
}

std::string ValueToString(const Value& v);

}  // namespace hf
