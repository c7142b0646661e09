/*
 * Accepts each request and drops it, so callers need no check for platform support.
 */
#include "engine/platform/KeepAwake.h"

namespace hf {

namespace {
class NoKeepAwake : public KeepAwake {
public:
    void SetAwake(bool) override {}
};
}  // namespace

std::unique_ptr<KeepAwake> KeepAwake::Fallback(World&) { return std::make_unique<NoKeepAwake>(); }

}  // namespace hf
