#pragma once
// The window that tells the player no video is ready. Every window that offers a rewarded video
// shows it (through the lobby's g_NotADWin); its own button closes it through End.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

class NotADWin : public Component {
public:
    void End();

    static void Describe(Fields<NotADWin>& f);
};

}  // namespace hf
