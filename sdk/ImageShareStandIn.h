#pragma once
// Stand-in for the OS's share sheet: the apps "installed" are a list the test or the window build
// sets; a share is kept (and logged) instead of leaving the machine.
#include <set>
#include <string>
#include <vector>

#include "engine/platform/ImageShare.h"

namespace hf {

class ImageShareStandIn : public ImageShare {
public:
    bool TargetExists(const std::string& packageName, const std::string& className) override;
    void Share(const Request& request) override;

    // ---- how it behaves and what it saw ----
    void SetInstalled(std::set<std::string> packageNames) { installed_ = std::move(packageNames); }
    const std::vector<Request>& Shared() const { return shared_; }
    const std::vector<std::string>& Asked() const { return asked_; }

private:
    std::set<std::string> installed_;
    std::vector<std::string> asked_;
    std::vector<Request> shared_;
};

}  // namespace hf
