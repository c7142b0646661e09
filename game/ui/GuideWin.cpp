/*
 * Runs a two-page guide window whose visibility is tied to the in-game manager's onUI flag.
 * Enabling it sets the flag and shows page 1, and the buttons attached in Start switch pages or
 * close it.
 */
#include "game/ui/GuideWin.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/ingame/InGameManager.h"

namespace hf {

namespace {
void Block(World& w, bool on) {
    if (InGameManager* igm = w.FindObjectOfType<InGameManager>(true)) igm->onUI = on;
}
}  // namespace

void GuideWin::Start() {
    if (Button* b = Btn_Next.Get()) b->onClick.AddListener([this] { Page(2); });
    if (Button* b = Btn_Prev.Get()) b->onClick.AddListener([this] { Page(1); });
    if (Button* b = CloseBtn.Get()) b->onClick.AddListener([this] { Close(); });
}

void GuideWin::OnEnable() {
    Block(world(), true);
    Page(1);
}

void GuideWin::Page(int page) {
    // Exactly one page shows for 1 or 2; another number hides both.
    if (GameObject* g = g_GuideWin1.Get()) g->SetActive(page == 1);
    if (GameObject* g = g_GuideWin2.Get()) g->SetActive(page == 2);
}

void GuideWin::Close() {
    gameObject().SetActive(false);
    // There is no disable handler, so onUI clears only when the window is hidden through Close.
    Block(world(), false);
}

void GuideWin::Describe(Fields<GuideWin>& f) {
    f.Field("g_GuideWin1", &GuideWin::g_GuideWin1)
        .Field("g_GuideWin2", &GuideWin::g_GuideWin2)
        .Field("Btn_Next", &GuideWin::Btn_Next)
        .Field("Btn_Prev", &GuideWin::Btn_Prev)
        .Field("CloseBtn", &GuideWin::CloseBtn)
        .Method("Page", &GuideWin::Page)
        .Method("Close", &GuideWin::Close);
}

}  // namespace hf
