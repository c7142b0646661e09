/*
 * End hides the window by deactivating its own object, without destroying it.
 */
#include "game/ui/NotADWin.h"

#include "engine/core/GameObject.h"

namespace hf {

void NotADWin::End() {
    gameObject().SetActive(false);
}

void NotADWin::Describe(Fields<NotADWin>& f) {
    f.Method("End", &NotADWin::End);
}

}  // namespace hf
