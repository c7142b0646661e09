/*
 * Gives the pause window its sensitivity controls: both buttons and the gauge go through
 * OptionWin's static helpers, so the two windows share one setting and one way of drawing it.
 */
#include "game/ui/PauseWin.h"

#include "game/ui/OptionWin.h"

namespace hf {

void PauseWin::Start() {
    if (Button* b = Btn_SensitivityDown.Get())
        b->onClick.AddListener([this] {
            if (OptionWin::StepSensitivity(world(), -1)) ViewSensitivity();
        });
    if (Button* b = Btn_SensitivityUp.Get())
        b->onClick.AddListener([this] {
            if (OptionWin::StepSensitivity(world(), +1)) ViewSensitivity();
        });
    ViewSensitivity();
    started_ = true;
}

void PauseWin::OnEnable() {
    // Until Start has run there is nothing to refresh, as Start draws the first gauge itself.
    if (started_) ViewSensitivity();
}

void PauseWin::ViewSensitivity() { OptionWin::ShowGauge(world(), SensitivityGauge); }

void PauseWin::Describe(Fields<PauseWin>& f) {
    f.Field("Btn_SensitivityDown", &PauseWin::Btn_SensitivityDown)
        .Field("Btn_SensitivityUp", &PauseWin::Btn_SensitivityUp)
        .Field("SensitivityGauge", &PauseWin::SensitivityGauge)
        .Method("ViewSensitivity", &PauseWin::ViewSensitivity);
}

}  // namespace hf
