#pragma once
// Stand-in for the OS's share sheet: the apps "installed" are a list the test or the window build
// sets; a share is kept (and logged) instead of leaving the machine. In a window a share also
// copies its files into a folder (the player's pictures) and says so on screen.
#include <set>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/ImageShare.h"

namespace hf {

class ImageShareStandIn : public ImageShare {
public:
    ImageShareStandIn() = default;
    explicit ImageShareStandIn(World& world) : world_(&world) {}

    bool TargetExists(const std::string& packageName, const std::string& className) override;
    void Share(const Request& request) override;

    // ---- how it behaves and what it saw ----
    // Without this, the setting "shareApps" says (package names separated by commas; needs a World).
    void SetInstalled(std::set<std::string> packageNames) {
        installed_ = std::move(packageNames);
        installedSet_ = true;
    }
    // Each shared file is copied into `folder` (made if missing) under a name not yet taken there,
    // so no earlier copy is overwritten; empty: nothing is copied.
    void SetCopyFolder(std::string folder) { copyFolder_ = std::move(folder); }
    const std::vector<Request>& Shared() const { return shared_; }
    const std::vector<std::string>& Asked() const { return asked_; }
    const std::vector<std::string>& Copies() const { return copies_; }

    // The settings it reads: "shareApps".
    static void DeclareSettings();

private:
    const std::set<std::string>& Installed();

    World* world_ = nullptr;
    std::set<std::string> installed_;
    bool installedSet_ = false;
    std::string copyFolder_;
    std::vector<std::string> asked_;
    std::vector<Request> shared_;
    std::vector<std::string> copies_;
};

}  // namespace hf
