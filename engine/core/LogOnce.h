#pragma once
// Faults that would otherwise repeat every frame are logged once per World: the first time a line
// is written it goes to the log, and the same line again is silent.
#include <string>
#include <string_view>

#include "engine/core/Ref.h"

namespace hf {

class Component;
class World;

// Writes `line` unless this World has written the same line before; true when it was written.
bool LogOnce(World& world, std::string_view line);

// A designer reference that code is about to use: its target, or null when it is not set or its
// target is gone. A missing one is logged once, naming the component, its object's path and the
// field: "InGameManager IngameWin/Manager: text_gold is not set (or its target is gone)".
// The caller skips what needed it, as before.
void LogMissingReference(const Component& owner, std::string_view field);

template <class T>
T* Need(const Component& owner, const Ref<T>& ref, std::string_view field) {
    if (T* p = ref.Get()) return p;
    LogMissingReference(owner, field);
    return nullptr;
}

}  // namespace hf
