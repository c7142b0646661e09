#pragma once
// The attribution and analytics SDK: set up once with a few settings, a custom event, and the start
// and end of each period of use (the app coming to the front and going to the background).
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class Attribution : public Service {
public:
    virtual void InitPlugin() = 0;
    // 0 none, 1 trace, 2 debug, 3 info, 4 warning, 5 error.
    virtual void SetLogLevel(int level) = 0;
    virtual void EnableDeferredDeeplink() = 0;
    // The scene object the SDK sends its callbacks to.
    virtual void SetCallbackHandler(const std::string& objectName) = 0;
    virtual void SetEventUploadCountInterval(int count) = 0;
    virtual void SetEventUploadTimeInterval(int seconds) = 0;
    virtual void CustomEvent(const std::string& name) = 0;
    virtual void StartSession() = 0;
    virtual void EndSession() = 0;

    // No SDK: every call does nothing; the first says so in the log.
    static std::unique_ptr<Attribution> Fallback(World& world);
};

}  // namespace hf
