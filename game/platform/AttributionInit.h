#pragma once
// Starts the attribution SDK: its plug-in when the component is created, its settings and the
// "start android" event three seconds after the start, and the end and start of a period of use
// each time the app goes to the background and comes back (from creation on).
#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"

namespace hf {

class AttributionInit : public Component {
public:
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;

    Routine SetUp();

    static void Describe(Fields<AttributionInit>& f);
};

}  // namespace hf
