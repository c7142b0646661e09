#pragma once
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

// Sounds the manager's BeepSound every time its object is shown.
class BeepSoundOn : public Component {
public:
    void OnEnable() override;
    static void Describe(Fields<BeepSoundOn>&) {}
};

}  // namespace hf
