/*
 * Answers the game's Java calls on the desktop by registering methods under a class, name and
 * signature. Install wires them up and has to run before the first call. Sharing calls go straight
 * to the World's ImageShare, while a permission request waits on the worker and comes back as
 * calls on the Java callback object. One mutex guards the context, the counters and the set of
 * granted permissions.
 */
#include "sdk/SharePlugins.h"

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/platform/ImageShare.h"
#include "engine/platform/Services.h"

namespace hf {

namespace {
// One string in, nothing out. The interface definition and the calls in Request both use this
// constant, so their signatures cannot drift apart.
constexpr const char* kOnPermission = "(Ljava/lang/String;)V";
JavaResult Ok(JavaValue v = {}) { return {std::move(v), {}}; }
// The World's link to the plug-ins. It is weak, so it does not prolong their life.
struct InstalledSharePlugins : System {
    std::weak_ptr<SharePlugins> plugins;
};
}  // namespace

// Null when nothing was installed or the plug-ins are gone. The raw pointer holds no ownership: it
// is good only while the bridge keeps the methods that own the object.
SharePlugins* SharePlugins::Of(World& world) {
    InstalledSharePlugins* slot = world.FindSystem<InstalledSharePlugins>();
    return slot ? slot->plugins.lock().get() : nullptr;
}

void SharePlugins::DeclareSettings() {
    DeclareSetting(SettingDecl::Choice("sharePermission", {"granted", "onRequest", "denied", "deniedForGood"},
                                       "onRequest",
                                       "simulated storage permission: granted, onRequest (granted when asked), "
                                       "denied or deniedForGood"));
}

SharePlugins::SharePlugins(World& world, JavaSimulation& bridge)
    : world_(world), bridge_(bridge), instance_(JavaSimulation::NewObject(kShareClass)), worker_(world) {
    // Set once for all permission answers; the other methods reply within the call itself.
    worker_.SetLatency({2, 300});
}

std::shared_ptr<SharePlugins> SharePlugins::Install(World& world, JavaSimulation& bridge) {
    DeclareSettings();
    auto p = std::make_shared<SharePlugins>(world, bridge);
    world.GetSystem<InstalledSharePlugins>().plugins = p;
    using Args = const std::vector<JavaValue>&;
    // The bridge owns the methods and the methods own the plug-ins.
    bridge.DefineMethod(kPermissionClass, "isGranted", "(Landroid/app/Activity;Ljava/lang/String;)Z", true,
                        [p](const JavaRef&, Args a) { return p->IsGranted(a); });
    // Arguments arrive in signature order: a[0] the activity, a[1] the array of permission names,
    // a[2] the callback.
    bridge.DefineMethod(kPermissionClass, "request",
                        "(Landroid/app/Activity;[Ljava/lang/String;Lorg/holdfire/plugins/PermissionCallback;)V", true,
                        [p](const JavaRef&, Args a) { return p->Request(a); });
    // Request picks one of these methods by name at run time, so the strings there must match
    // these exactly.
    bridge.DefineInterface(kPermissionCallback, {{"onGranted", kOnPermission},
                                                 {"onDenied", kOnPermission},
                                                 {"onDeniedAndDontAskAgain", kOnPermission}});

    bridge.DefineMethod(kShareClass, "instance", "()Lcom/pexo/plugins/myplugins/Main;", true,
                        [p](const JavaRef&, Args) { return Ok(JavaValue(p->instance_)); });
    bridge.DefineMethod(kShareClass, "setContext", "(Landroid/app/Activity;)V", false, [p](const JavaRef&, Args a) {
        std::lock_guard lock(p->mutex_);
        // Share only tests that a context was set; it does not use the object further.
        p->context_ = a[0].Object();
        return Ok();
    });
    bridge.DefineMethod(kShareClass, "TargetExists", "(Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;)Z",
                        true, [p](const JavaRef&, Args a) {
                            // A missing activity is reported as a failed call, not as "target not
                            // found".
                            if (!a[0].Object()) return JavaResult::Fail("TargetExists: no activity");
                            return Ok(JavaValue(
                                Platform(p->world_).Get<ImageShare>().TargetExists(a[1].String(), a[2].String())));
                        });
    bridge.DefineMethod(kShareClass, "Share",
                        "([Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;Ljava/lang/String;"
                        "Ljava/lang/String;Ljava/lang/String;)V",
                        true, [p](const JavaRef&, Args a) {
                            {
                                // The lock ends with this block, so the mutex is not held while
                                // the share service runs.
                                std::lock_guard lock(p->mutex_);
                                if (!p->context_) return JavaResult::Fail("Share: setContext was not called");
                            }
                            ImageShare::Request r;
                            // Three string arrays, then three strings. A swap within either group
                            // would still fit the signature, so the order here has to be kept by
                            // hand.
                            r.targets = a[0].StringArray();
                            r.files = a[1].StringArray();
                            r.mimeTypes = a[2].StringArray();
                            r.subject = a[3].String();
                            r.text = a[4].String();
                            r.title = a[5].String();
                            Platform(p->world_).Get<ImageShare>().Share(r);
                            return Ok();
                        });
    return p;
}

int SharePlugins::GrantQueries() const {
    std::lock_guard lock(mutex_);
    return grantQueries_;
}
int SharePlugins::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// True when the setting grants everything or this permission was granted by an earlier request.
// With "onRequest", a permission reads false, then true once its request has been answered. That
// grant holds for the rest of the run, even if the setting changes.
JavaResult SharePlugins::IsGranted(const std::vector<JavaValue>& a) {
    const std::string stance = world_.Setting("sharePermission");
    std::lock_guard lock(mutex_);
    ++grantQueries_;
    return Ok(JavaValue(stance == "granted" || granted_.count(a[1].String()) > 0));
}

JavaResult SharePlugins::Request(const std::vector<JavaValue>& a) {
    JavaRef callback = a[2].Object();
    if (!callback) return JavaResult::Fail("request: no callback");
    // Setting and names are copied now, so a later change of the setting does not alter an answer
    // already on its way.
    const std::string stance = world_.Setting("sharePermission");
    const std::vector<std::string> names = a[1].StringArray();
    {
        std::lock_guard lock(mutex_);
        // Counts calls, not permissions: asking for two at once adds 1 here but brings two
        // callbacks.
        ++requests_;
    }
    // The OS's dialog answers a moment later, one answer per permission.
    worker_.Request([this, stance, names, callback]() -> std::function<void()> {
        // The worker has nothing to compute; it just returns this reply, which makes the Java
        // calls on the frame thread.
        return [this, stance, names, callback] {
            for (const std::string& n : names) {
                // Both "granted" and "onRequest" keep this answer.
                const char* answer = "onGranted";
                if (stance == "denied") answer = "onDenied";
                else if (stance == "deniedForGood") answer = "onDeniedAndDontAskAgain";
                // Recorded before the callback, so a handler that asks isGranted already sees
                // true. The lock is released before the call because that query takes the same
                // non-recursive mutex and would deadlock.
                if (std::string(answer) == "onGranted") {
                    std::lock_guard lock(mutex_);
                    granted_.insert(n);
                }
                JavaResult r = bridge_.Call(callback, answer, kOnPermission, {JavaValue(n)});
                // A failing callback is logged and the remaining permissions still get their
                // answers.
                if (!r) log::Write("RuntimePermissions: " + r.error);
            }
        };
    });
    return Ok();
}

}  // namespace hf
