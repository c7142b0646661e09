#include "engine/platform/Paths.h"

#include <cstdlib>

namespace hf {

namespace {
// Without a platform's paths: the content folder of the environment or the source tree, and no data
// folder (the values are kept in memory for the run).
class FallbackPaths : public Paths {
public:
    std::string ContentDirectory() const override {
        if (const char* d = std::getenv("HF_CONTENT_DIR"); d && *d) return d;
        return std::string(HF_SOURCE_DIR) + "/content";
    }
    std::string DataDirectory() const override { return {}; }
};
}  // namespace

std::unique_ptr<Paths> Paths::Fallback(World&) { return std::make_unique<FallbackPaths>(); }

}  // namespace hf
