/*
 * Turns the request into a no-op that reports nothing back to the caller.
 */
#include "engine/platform/KeepData.h"

namespace hf {

namespace {
class NothingToKeep : public KeepData {
public:
    void Ask() override {}
};
}  // namespace

std::unique_ptr<KeepData> KeepData::Fallback(World&) { return std::make_unique<NothingToKeep>(); }

}  // namespace hf
