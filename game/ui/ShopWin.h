#pragma once
// The shop: a rewarded video for a fixed amount of gold (AdRewardGold). A click on its item is
// taken only while the click delay is above 0; an accepted click sets it to -1, so the next one
// counts after more than a second of frames with the shop open.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

namespace hf {

class CustomButton;

class ShopWin : public Component {
public:
    Ref<Text> text_gold;
    Ref<Button> Btn_Close;
    // Entry 0 is the gold offer; its child "Gold" shows the amount.
    std::vector<Ref<CustomButton>> Btn_Item;
    Ref<GameObject> g_RewardWin;
    // The header: "SHOP", or why the shop opened by itself.
    Ref<Text> text_Title;
    // Seconds; counts while the shop is open and keeps its value while it is closed.
    float keydelay = 0;

    void OnEnable() override;
    // The offer's amount text and the item handler.
    void Start() override;
    void Update() override;

    void Click_Item(CustomButton* button);
    // Opened because a purchase was `missing` gold short: the header says how much until the shop
    // closes.
    void ShortOfGold(int missing);
    // The video's completion action: the gold, shown in the reward popup.
    void Reward();

    static void Describe(Fields<ShopWin>& f);

private:
    int titleSize_ = 0;  // the title's own size, while a shortfall line is shown smaller
};

}  // namespace hf
