#pragma once
// Marks a collider as part of a monster; weak spots set b_Critical.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

class Target : public Component {
public:
    bool b_Critical = false;

    static void Describe(Fields<Target>& f);
};

}  // namespace hf
