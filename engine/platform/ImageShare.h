#pragma once
// The OS's share sheet for files: is an app installed, and hand files (a screenshot) with a subject,
// a text and a title to one of a list of apps.
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Services.h"

namespace hf {

class ImageShare : public Service {
public:
    struct Request {
        std::vector<std::string> targets;    // package names of the apps offered, in order
        std::vector<std::string> files;      // paths of the files to send
        std::vector<std::string> mimeTypes;  // "image/*"
        std::string subject, text, title;
    };

    // True when the app with this package name (and class name, when not empty) is installed.
    virtual bool TargetExists(const std::string& packageName, const std::string& className) = 0;
    virtual void Share(const Request& request) = 0;

    // No share sheet: no app is installed and nothing is shared.
    static std::unique_ptr<ImageShare> Fallback(World& world);
};

}  // namespace hf
