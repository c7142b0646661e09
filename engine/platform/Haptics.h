#pragma once
// The device's vibration motor: a short pulse on a shot, a stronger one on a kill. Whether the
// player's switch for it starts on is the device's to say: on where the game is held in the hand
// (a touch screen that can vibrate), off elsewhere.
#include <memory>

#include "engine/platform/Services.h"

namespace hf {

class Haptics : public Service {
public:
    enum class Pulse { Shot, Kill };

    virtual void Vibrate(Pulse pulse) = 0;
    virtual bool OnByDefault() const = 0;

    // No motor (headless, a desktop window): nothing vibrates and the switch starts off.
    static std::unique_ptr<Haptics> Fallback(World& world);
};

}  // namespace hf
