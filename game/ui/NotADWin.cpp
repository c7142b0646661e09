/*
 * Chooses the title and body each time the window is enabled, by asking the ad controller whether
 * a rewarded video is still loading; without a controller it uses the texts for none.
 */
#include "game/ui/NotADWin.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/ads/AdControll.h"

namespace hf {

void NotADWin::OnEnable() {
    AdControll* ads = world().FindObjectOfType<AdControll>(true);
    const bool loading = ads && ads->RewardBasedVideoLoading();
    auto say = [](const Ref<Text>& r, const std::string& text) {
        // An empty configured text leaves the widget's present wording in place.
        if (Text* t = r.Get(); t && !text.empty()) t->text = text;
    };
    say(text_Title, loading ? titleLoading : titleNone);
    say(text_Body, loading ? bodyLoading : bodyNone);
}

void NotADWin::End() {
    gameObject().SetActive(false);
}

void NotADWin::Describe(Fields<NotADWin>& f) {
    f.Field("text_Title", &NotADWin::text_Title)
        .Field("text_Body", &NotADWin::text_Body)
        .Field("titleLoading", &NotADWin::titleLoading)
        .Field("bodyLoading", &NotADWin::bodyLoading)
        .Field("titleNone", &NotADWin::titleNone)
        .Field("bodyNone", &NotADWin::bodyNone)
        .Method("End", &NotADWin::End);
}

}  // namespace hf
