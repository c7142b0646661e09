#pragma once
// The lobby's two-page guide. While it shows, aiming is blocked; it always opens on page 1.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"

namespace hf {

class GuideWin : public Component {
public:
    Ref<GameObject> g_GuideWin1;
    Ref<GameObject> g_GuideWin2;
    Ref<Button> Btn_Next;
    Ref<Button> Btn_Prev;
    Ref<Button> CloseBtn;

    void Start() override;
    // Every showing: the in-game block is set and page 1 shows.
    void OnEnable() override;

    void Page(int page);
    // Hides the window and lifts the in-game block.
    void Close();

    static void Describe(Fields<GuideWin>& f);
};

}  // namespace hf
