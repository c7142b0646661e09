/*
 * Stands in where no attribution SDK is registered: every call ends in one shared helper that
 * writes a single log line the first time and is silent after that. No setting, event or session
 * is kept, so the calls may come in any order.
 */
#include "engine/platform/Attribution.h"

#include "engine/core/Log.h"

namespace hf {

namespace {
class NoAttribution : public Attribution {
public:
    void InitPlugin() override { Say(); }
    void SetLogLevel(int) override { Say(); }
    void EnableDeferredDeeplink() override { Say(); }
    void SetCallbackHandler(const std::string&) override { Say(); }
    void SetEventUploadCountInterval(int) override { Say(); }
    void SetEventUploadTimeInterval(int) override { Say(); }
    void CustomEvent(const std::string&) override { Say(); }
    void StartSession() override { Say(); }
    void EndSession() override { Say(); }

private:
    void Say() {
        if (said_) return;
        said_ = true;
        log::Write("Attribution: no attribution service on this platform; nothing is recorded");
    }
    // Kept per object, so the fallback of a fresh World writes its line again.
    bool said_ = false;
};
}  // namespace

std::unique_ptr<Attribution> Attribution::Fallback(World&) { return std::make_unique<NoAttribution>(); }

}  // namespace hf
