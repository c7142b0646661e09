/*
 * Offers gold for a rewarded video and shows the player's total. Start labels the offer and
 * attaches one click handler to every item; Click_Item starts the video, and Reward pays when it
 * completes. Update runs the delay that spaces the clicks. OnEnable restores the plain header, so
 * ShortOfGold has to be called after the window is opened.
 */
#include "game/ui/ShopWin.h"

#include <algorithm>
#include <string>

#include "engine/core/LogOnce.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Format.h"
#include "game/ads/AdControll.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ui/CustomButton.h"
#include "game/ui/MainUI.h"

namespace hf {

void ShopWin::ShortOfGold(int missing) {
    if (Text* t = text_Title.Get()) {
        // The size is remembered once, at 0 only; otherwise a second call would shrink the already
        // smaller text.
        if (titleSize_ == 0) titleSize_ = t->fontSize;
        t->text = "NEED " + FormatN0(missing) + " MORE GOLD";
        // A title of 48 becomes 32, while one of 36 would give 24 and is held at 26.
        t->fontSize = std::max(26, titleSize_ * 2 / 3);  // a longer line in the title's width
        t->color = Color{1.0f, 0.45f, 0.38f, 1};
    }
}

void ShopWin::OnEnable() {
    if (Text* t = text_Title.Get()) {
        // Still 0 when no shortfall was ever shown, and then the title has its own size already.
        if (titleSize_ > 0) t->fontSize = titleSize_;
        t->text = "SHOP";
        t->color = Color::White();
    }
    if (Text* t = Need(*this, text_gold, "text_gold")) t->text = FormatN0(UserData::I(world())->gold());
}

void ShopWin::Start() {
    CustomButton* item = Btn_Item.empty() ? nullptr : Btn_Item[0].Get();
    if (!item) {
        LogMissingReference(*this, "Btn_Item[0]");
        return;
    }
    Transform* gold = item->transform().Find("Gold");
    if (Text* t = gold ? gold->gameObject().GetComponent<Text>() : nullptr)
        t->text = "+" + FormatN0(PlayerRules::Of(world()).RewardGold(PlayerRules::RewardKind::ShopVideo));
    else
        LogOnce(world(), "ShopWin: the item " + item->gameObject().Path() + " has no child Gold with a text");
    // Attached even when the amount text is missing, so the offer still works without its label.
    for (const Ref<CustomButton>& b : Btn_Item)
        if (CustomButton* p = b.Get())
            p->onCustomClick.AddListener([this](CustomButton* c) { Click_Item(c); });
}

void ShopWin::Update() {
    keydelay += world().time().deltaTime;
}

void ShopWin::Click_Item(CustomButton* button) {
    if (!(keydelay > 0)) return;
    if (button && !Btn_Item.empty() && button == Btn_Item[0].Get()) {
        AdControll* ads = AdControll::I(world());
        if (ads && ads->IsRewardBasedVide()) {
            ads->RewardBasedVideoShow([this] { Reward(); });
        } else if (MainUI* lobby = MainUI::I(world())) {
            if (GameObject* g = Need(*lobby, lobby->g_NotADWin, "g_NotADWin")) g->SetActive(true);
        }
    }
    if (Text* t = text_gold.Get()) t->text = FormatN0(UserData::I(world())->gold());
    // Any click that got this far uses up the delay, including one on another item or one that
    // found no video.
    keydelay = -1;
}

void ShopWin::Reward() {
    if (GameObject* g = Need(*this, g_RewardWin, "g_RewardWin")) g->SetActive(true);
    // Pays first and returns the amount, so the total read on the next line already includes it.
    const int gold = PlayerRules::Of(world()).Reward(PlayerRules::RewardKind::ShopVideo);
    if (Text* t = text_gold.Get()) t->text = FormatN0(UserData::I(world())->gold());
    if (MainUI* lobby = MainUI::I(world()))
        if (Text* t = Need(*lobby, lobby->text_RewardWinGold, "text_RewardWinGold")) t->text = FormatN0(gold);
}

void ShopWin::Describe(Fields<ShopWin>& f) {
    f.Field("text_gold", &ShopWin::text_gold)
        .Field("Btn_Close", &ShopWin::Btn_Close)
        .Field("Btn_Item", &ShopWin::Btn_Item)
        .Field("g_RewardWin", &ShopWin::g_RewardWin)
        .Field("text_Title", &ShopWin::text_Title)
        .Field("keydelay", &ShopWin::keydelay)
        .Method("Reward", &ShopWin::Reward);
}

}  // namespace hf
