#pragma once
// Shows the platform's current note (Notices) in a text widget on a strip that hides without one:
// what a platform facility did outside the game's windows, such as where a shared screenshot went.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Graphic.h"

namespace hf {

class NoticeView : public Component {
public:
    Ref<GameObject> g_Strip;
    Ref<Text> text_Notice;

    void Update() override;

    static void Describe(Fields<NoticeView>& f);
};

}  // namespace hf
