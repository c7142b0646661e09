#pragma once
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

// Sounds the manager's AimSound every time its object is shown.
class AmiSoundOn : public Component {
public:
    void OnEnable() override;
    static void Describe(Fields<AmiSoundOn>&) {}
};

}  // namespace hf
