/*
 * Gives a platform without a vibration motor a service that ignores pulses and keeps no state.
 */
#include "engine/platform/Haptics.h"

namespace hf {

namespace {
class NoHaptics : public Haptics {
public:
    void Vibrate(Pulse) override {}
    bool OnByDefault() const override { return false; }
};
}  // namespace

std::unique_ptr<Haptics> Haptics::Fallback(World&) { return std::make_unique<NoHaptics>(); }

}  // namespace hf
