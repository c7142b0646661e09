/*
 * Answers for a platform without a share sheet: a lookup finds no app, a share request is dropped,
 * and whichever comes first writes the one log line.
 */
#include "engine/platform/ImageShare.h"

#include "engine/core/Log.h"

namespace hf {

namespace {

class NoImageShare : public ImageShare {
public:
    bool TargetExists(const std::string&, const std::string&) override {
        Say();
        return false;
    }
    void Share(const Request&) override { Say(); }

private:
    void Say() {
        if (said_) return;
        said_ = true;
        log::Write("Share: no share service on this platform; nothing is shared");
    }
    bool said_ = false;
};

}  // namespace

std::unique_ptr<ImageShare> ImageShare::Fallback(World&) { return std::make_unique<NoImageShare>(); }

}  // namespace hf
