/*
 * Polls the current note every frame and touches the widgets only when their state differs from
 * it.
 */
#include "game/ui/NoticeView.h"

#include "engine/core/World.h"
#include "engine/platform/Notices.h"
#include "engine/platform/Services.h"

namespace hf {

void NoticeView::Update() {
    const std::string note = Platform(world()).Get<Notices>().Current();
    // An empty note leaves the last text in place and just hides the strip.
    if (Text* t = text_Notice.Get())
        if (t->text != note && !note.empty()) t->text = note;
    if (GameObject* strip = g_Strip.Get())
        if (strip->activeSelf() != !note.empty()) strip->SetActive(!note.empty());
}

void NoticeView::Describe(Fields<NoticeView>& f) {
    f.Field("g_Strip", &NoticeView::g_Strip).Field("text_Notice", &NoticeView::text_Notice);
}

}  // namespace hf
