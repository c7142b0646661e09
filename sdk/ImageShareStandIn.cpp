#include "sdk/ImageShareStandIn.h"

#include "engine/core/Log.h"

namespace hf {

bool ImageShareStandIn::TargetExists(const std::string& packageName, const std::string&) {
    asked_.push_back(packageName);
    return !packageName.empty() && installed_.count(packageName) > 0;
}

void ImageShareStandIn::Share(const Request& request) {
    shared_.push_back(request);
    std::string files;
    for (const std::string& f : request.files) files += (files.empty() ? "" : ", ") + f;
    log::Write("Share: \"" + request.title + "\" with " + files);
}

}  // namespace hf
