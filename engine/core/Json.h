#pragma once
// The complete JSON type, for code that reads or builds JSON itself (loaders, the state dump, tests).
// Registry.h only declares it, so that describing fields does not compile the JSON library.
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/Registry.h"

namespace hf::detail {

// A whole JSON number that `T` holds as it is: read wide, then checked, so 300 never lands in an
// 8-bit field as 44.
template <class T>
bool FitsIn(const Json& j) {
    return j.is_number_unsigned()
               ? j.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<T>::max())
               : std::in_range<T>(j.get<long long>());
}

}  // namespace hf::detail
