/*
 * Serves platforms without installation: no offer ever stands, and a prompt made anyway returns
 * without effect.
 */
#include "engine/platform/InstallOffer.h"

namespace hf {

namespace {
class NoInstallOffer : public InstallOffer {
public:
    bool Offered() const override { return false; }
    void Prompt() override {}
};
}  // namespace

std::unique_ptr<InstallOffer> InstallOffer::Fallback(World&) { return std::make_unique<NoInstallOffer>(); }

}  // namespace hf
