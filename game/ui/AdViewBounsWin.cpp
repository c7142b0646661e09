/*
 * Runs the window that offers a bonus for watching a video. The buttons lead to Close or
 * WatchVideo, and a completed video to Reward; Close and Reward both hide the window and clear the
 * manager's onUI, which lets play go on.
 */
#include "game/ui/AdViewBounsWin.h"

#include "engine/core/GameObject.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/ads/AdControll.h"
#include "game/ingame/InGameManager.h"
#include "game/ui/MainUI.h"

namespace hf {

void AdViewBounsWin::Start() {
    // A manager already set, for example by the scene data, is kept.
    if (!mManager) mManager.Reset(world().FindObjectOfType<InGameManager>(true));
    if (Button* b = Need(*this, CloseBtn, "CloseBtn")) b->onClick.AddListener([this] { Close(); });
    if (Button* b = Need(*this, AdBtn, "AdBtn")) b->onClick.AddListener([this] { WatchVideo(); });
}

void AdViewBounsWin::WatchVideo() {
    AdControll* ads = AdControll::I(world());
    if (ads && ads->IsRewardBasedVide()) {
        ads->RewardBasedVideoShow([this] { Reward(); });
    } else if (MainUI* lobby = MainUI::I(world())) {
        if (GameObject* g = Need(*lobby, lobby->g_NotADWin, "g_NotADWin")) g->SetActive(true);
    }
}

void AdViewBounsWin::Close() {
    gameObject().SetActive(false);
    if (InGameManager* m = Need(*this, mManager, "mManager")) m->onUI = false;
}

void AdViewBounsWin::Reward() {
    if (InGameManager* m = Need(*this, mManager, "mManager")) {
        // The bonus icon is the seventh entry, so the list needs at least seven before it is read.
        GameObject* bonus = m->g_bullet.size() > 6 ? m->g_bullet[6].Get() : nullptr;
        if (bonus) {
            bonus->SetActive(true);
            // Icons stand 90 units apart: with 3 bullets the bonus goes to height 270.
            bonus->transform().SetLocalPosition(Vec3(0, 90.0f * static_cast<float>(m->bullet), 0));
        } else {
            LogMissingReference(*m, "g_bullet[6]");
        }
    }
    // Done even when the icon is missing, so that a gap in the scene can't leave play waiting.
    gameObject().SetActive(false);
    if (InGameManager* m = Need(*this, mManager, "mManager")) m->onUI = false;
}

void AdViewBounsWin::Describe(Fields<AdViewBounsWin>& f) {
    f.Field("CloseBtn", &AdViewBounsWin::CloseBtn)
        .Field("AdBtn", &AdViewBounsWin::AdBtn)
        .Field("mManager", &AdViewBounsWin::mManager)
        .Method("Close", &AdViewBounsWin::Close)
        .Method("WatchVideo", &AdViewBounsWin::WatchVideo)
        .Method("Reward", &AdViewBounsWin::Reward);
}

}  // namespace hf
