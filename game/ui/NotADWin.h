#pragma once
// The window that tells the player no video is ready. Every window that offers a rewarded video
// shows it (through the lobby's g_NotADWin); its own button closes it through End. It says which
// of two things is true when it opens: a network is still fetching a video (the player may try
// again in a moment), or none can fill now. Its texts are the designer's.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Graphic.h"

namespace hf {

class NotADWin : public Component {
public:
    Ref<Text> text_Title;
    Ref<Text> text_Body;
    std::string titleLoading, bodyLoading;  // a network is loading a video
    std::string titleNone, bodyNone;        // no network has one on its way

    void OnEnable() override;
    void End();

    static void Describe(Fields<NotADWin>& f);
};

}  // namespace hf
