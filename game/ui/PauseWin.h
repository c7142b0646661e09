#pragma once
// The pause window over play: only the aim sensitivity gauge and its buttons, so aiming can be
// retuned mid-stage. The switcher opens and closes it; its resume button is bound by the designer.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"

namespace hf {

class PauseWin : public Component {
public:
    Ref<Button> Btn_SensitivityDown;
    Ref<Button> Btn_SensitivityUp;
    std::vector<Ref<GameObject>> SensitivityGauge;

    void Start() override;
    void OnEnable() override;
    void ViewSensitivity();

    static void Describe(Fields<PauseWin>& f);

private:
    bool started_ = false;
};

}  // namespace hf
