#pragma once
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

// Sounds the manager's DeathSound every time its object is shown.
class DeathSoundOn : public Component {
public:
    void OnEnable() override;
    static void Describe(Fields<DeathSoundOn>&) {}
};

}  // namespace hf
