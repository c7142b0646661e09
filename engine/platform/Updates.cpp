/*
 * Stands in for the update service when none is registered, never reporting a build as waiting.
 */
#include "engine/platform/Updates.h"

namespace hf {

namespace {
class NoUpdates : public Updates {
public:
    bool Ready() const override { return false; }
    void Restart() override {}
};
}  // namespace

std::unique_ptr<Updates> Updates::Fallback(World&) { return std::make_unique<NoUpdates>(); }

}  // namespace hf
