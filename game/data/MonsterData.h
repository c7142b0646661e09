#pragma once
// One monster of the tables: its shown name and its model template.
#include <string>

#include "engine/core/Registry.h"

namespace hf {

struct MonsterData {
    std::string Name;
    Prefab g_Main;

    static void Describe(Fields<MonsterData>& f);
};

}  // namespace hf
