#pragma once
// The phone's two plug-ins that sharing goes through, simulated on the desktop's Java bridge under
// their Java names:
//   "org.holdfire.plugins.RuntimePermissions": isGranted(activity, permission) and
//       request(activity, permissions, callback), the callback an "org.holdfire.plugins.PermissionCallback"
//       (onGranted, onDenied, onDeniedAndDontAskAgain, each with the permission's name), answered from
//       the stand-in worker a latency later, as the OS's dialog would;
//   "com.pexo.plugins.myplugins.Main": instance(), setContext(activity), TargetExists(activity,
//       package, class) and Share(targets, files, mimeTypes, subject, text, title), handed to the
//       World's ImageShare service (the share sheet).
// The setting "sharePermission" says how the permission stands: granted, onRequest (granted when
// asked), denied or deniedForGood (both refused when asked).
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/platform/JavaBridge.h"
#include "sdk/StandInWorker.h"

namespace hf {

class SharePlugins {
public:
    static constexpr const char* kPermissionClass = "org.holdfire.plugins.RuntimePermissions";
    static constexpr const char* kPermissionCallback = "org.holdfire.plugins.PermissionCallback";
    static constexpr const char* kShareClass = "com.pexo.plugins.myplugins.Main";

    static void DeclareSettings();
    static std::shared_ptr<SharePlugins> Install(World& world, JavaSimulation& bridge);
    // The plug-ins installed in `world`'s stand-ins, if any.
    static SharePlugins* Of(World& world);

    SharePlugins(World& world, JavaSimulation& bridge);

    // ---- what the plug-ins saw, for tests ----
    int GrantQueries() const;
    int Requests() const;

private:
    JavaResult IsGranted(const std::vector<JavaValue>& a);
    JavaResult Request(const std::vector<JavaValue>& a);

    World& world_;
    JavaSimulation& bridge_;
    JavaRef instance_;
    mutable std::mutex mutex_;
    std::set<std::string> granted_;  // granted on request in this run
    int grantQueries_ = 0;
    int requests_ = 0;
    JavaRef context_;
    StandInWorker worker_;  // last: stops before the state it answers from goes
};

}  // namespace hf
