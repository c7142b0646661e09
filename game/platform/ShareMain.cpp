/*
 * Shares a screenshot through a native Java plug-in, with the storage permission as the gate in
 * front. A request goes straight to the capture routine once b_CheckPermission is set; until then
 * its title and text wait in titleTemp and textTemp while permission() checks, and if need be
 * asks. The grant sets the flag and sends the stored request round again. The routine then writes
 * the picture, asks the plug-in which target apps exist, and ends in the share call, a popup or a
 * log line. Delayed steps are run by the names registered in Describe.
 */
#include "game/platform/ShareMain.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Services.h"
#include "engine/render/Image.h"
#include "engine/render/ScreenCapture.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

namespace {
constexpr const char* kPluginClass = "com.pexo.plugins.myplugins.Main";
// The return type is kPluginClass written with slashes, so the two must change together.
constexpr const char* kPluginSig = "()Lcom/pexo/plugins/myplugins/Main;";
constexpr const char* kPermissionClass = "org.holdfire.plugins.RuntimePermissions";
constexpr const char* kPermissionCallback = "org.holdfire.plugins.PermissionCallback";
constexpr const char* kSetContextSig = "(Landroid/app/Activity;)V";
// The closing Z means that the Java method returns a boolean, which AskTargetExists reads with
// Bool().
constexpr const char* kTargetExistsSig = "(Landroid/app/Activity;Ljava/lang/String;Ljava/lang/String;)Z";
// Three string arrays, then three strings, nothing returned: the argument list of the Share call
// in CaptureAndShare must keep this order and these types.
constexpr const char* kShareSig =
    "([Ljava/lang/String;[Ljava/lang/String;[Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
// The popups' messages (children of the popup objects).
constexpr const char* kNoApp = "NoApp";
constexpr const char* kNoCapture = "NoCapture";
// Used with the permission popup; the other two messages go to the share popup.
constexpr const char* kDenied = "Denied";

// The activity is a static field of the player class. A failed class lookup is returned as it is,
// so the caller gets that error and not one from the field read.
JavaResult CurrentActivity(JavaBridge& bridge) {
    JavaResult player = bridge.FindClass(JavaBridge::kPlayerClass);
    if (!player) return player;
    return bridge.GetStaticField(player.value.Object(), JavaBridge::kCurrentActivityField, JavaBridge::kActivitySignature);
}

// The plug-in's class and its object with the activity set as its context.
struct Plugin {
    // An empty error is the mark of success; after a failure the three references are empty and
    // only the error is filled.
    JavaRef cls, object, activity;
    std::string error;
};
// Runs activity, class, instance and setContext in that order and stops at the first failure,
// whose error it hands back. The context is set on each call, so a caller may use the plug-in
// right after this returns without an error.
Plugin PluginWithContext(JavaBridge& bridge) {
    Plugin p;
    JavaResult activity = CurrentActivity(bridge);
    if (!activity) return {{}, {}, {}, activity.error};
    JavaResult cls = bridge.FindClass(kPluginClass);
    if (!cls) return {{}, {}, {}, cls.error};
    JavaResult object = bridge.CallStatic(cls.value.Object(), "instance", kPluginSig, {});
    if (!object) return {{}, {}, {}, object.error};
    JavaResult set = bridge.Call(object.value.Object(), "setContext", kSetContextSig, {activity.value});
    if (!set) return {{}, {}, {}, set.error};
    return {cls.value.Object(), object.value.Object(), activity.value.Object(), {}};
}
}  // namespace

ShareMain* ShareMain::I(World& w) {
    // The lambda is the last resort of Singleton: it makes the carrier object and returns the
    // component just added to it.
    return w.Singleton<ShareMain>([](World& world) -> ShareMain* {
        return &world.CreateObject("ShareMain").AddComponent<ShareMain>();
    });
}

void ShareMain::shareImageWithText(const std::string& title, const std::string& text) {
    if (b_CheckPermission) {
        shareImageWithTextE(title, text);
        return;
    }
    // Kept in the component because neither permission() nor the delayed call by name carries
    // arguments. A second request made before the player answers replaces the first, so one share
    // follows, with the later text.
    titleTemp = title;
    textTemp = text;
    permission();
}

// Registered in Describe under the name "shareImageWithText", which is the name the permission
// callback invokes.
void ShareMain::shareImageWithTextTemp() { shareImageWithText(titleTemp, textTemp); }

void ShareMain::permission() {
    JavaBridge& bridge = Platform(world()).Get<JavaBridge>();
    // Each step runs only if the one before succeeded, and otherwise passes the failed result on.
    // So granted.error below is the error of whichever step failed first.
    JavaResult activity = CurrentActivity(bridge);
    JavaResult cls = activity ? bridge.FindClass(kPermissionClass) : activity;
    JavaResult granted = cls ? bridge.CallStatic(cls.value.Object(), "isGranted",
                                                 "(Landroid/app/Activity;Ljava/lang/String;)Z",
                                                 {activity.value, JavaValue(kPermission)})
                             : cls;
    if (!granted) {
        log::Write("ShareMain: " + granted.error);
        return;
    }
    if (granted.value.Bool()) {
        // The flag must be set before the call below: with it still false, shareImageWithText
        // would come back here, find the permission granted again and never end.
        b_CheckPermission = true;
        shareImageWithText(titleTemp, textTemp);
        return;
    }
    // The callback runs on the frame thread (the plug-in's answer is posted to the World); it finds
    // this component again by its handle, as the component may be gone by then.
    Ref<ShareMain> self(this);
    JavaResult proxy = bridge.NewProxy(kPermissionCallback, [self](const std::string& method,
                                                                   const std::vector<JavaValue>&) {
        ShareMain* me = self.Get();
        if (me) {
            if (method == "onGranted") {
                log::Write("grantedPermission");
                me->b_CheckPermission = true;
                // The short delay goes through the registered name, so the stored title and text
                // are used; the flag set above makes that call capture at once.
                me->Invoke("shareImageWithText", 0.01f);
            } else if (method == "onDenied") {
                log::Write("deniedPermission");
                me->ShowPopUp(true, kDenied);
            } else if (method == "onDeniedAndDontAskAgain") {
                log::Write("deniedPermissionAndDontAskAgain");
                me->ShowPopUp(true, kDenied);
            }
        }
        // Java expects an answer from every proxied call; this empty value is given for method
        // names not handled above as well.
        return JavaValue();
    });
    if (!proxy) {
        log::Write("ShareMain: " + proxy.error);
        return;
    }
    // The class and activity are known to be valid here, since a failure of either would have left
    // through the check of granted. The player's choice arrives later through the proxy; asked
    // tells only whether the request itself could be made.
    JavaResult asked = bridge.CallStatic(cls.value.Object(), "request",
                                         "(Landroid/app/Activity;[Ljava/lang/String;Lorg/holdfire/plugins/PermissionCallback;)V",
                                         {activity.value, JavaValue(std::vector<std::string>{kPermission}), proxy.value});
    if (!asked) log::Write("ShareMain: " + asked.error);
}

void ShareMain::shareImageWithTextE(const std::string& title, const std::string& text) {
    // The routine takes both strings by value, because it goes on after this call has returned and
    // the caller's strings may be gone.
    StartRoutine(CaptureAndShare(title, text));
}

Routine ShareMain::CaptureAndShare(std::string title, std::string text) {
    co_await EndOfFrame();
    World& w = world();
    ScreenCaptureService& capture = w.GetSystem<ScreenCaptureService>();
    if (!capture.HasBackend()) {
        // No window draws here (headless): there is no picture to share.
        log::Write("ShareMain: no screen to capture here; nothing is shared");
        ShowPopUp(false, kNoCapture);
        co_return;
    }
    const RgbaImage image = capture.Capture(w);
    const std::string dir = Platform(w).Get<Paths>().DataDirectory();
    // Without this check the path would become "/ShareImage.png", in the root of the file system.
    if (dir.empty()) {
        log::Write("ShareMain: no data directory to write the screenshot to");
        ShowPopUp(false, kNoCapture);
        co_return;
    }
    // kFileName brings its own slash, so the directory is joined without one. The name is the same
    // for each share, so a new picture takes the place of the last.
    const std::string path = dir + kFileName;
    if (!WritePng(path, image)) {
        ShowPopUp(false, kNoCapture);
        co_return;
    }

    // Three answers are possible: installed, not installed, or no value after a bridge error. The
    // second app is asked about only after a clear "not installed" for the first; an error ends
    // the routine without the popup, which would wrongly say that no app is there.
    std::optional<bool> found = AskTargetExists(w, kFirstTarget, "");
    if (found && !*found) found = AskTargetExists(w, kSecondTarget, "");
    if (!found) co_return;  // the bridge said why
    if (*found) {
        JavaBridge& bridge = Platform(w).Get<JavaBridge>();
        Plugin p = PluginWithContext(bridge);
        // A failed set-up is turned into a failed result, so that it and a failed Share call end
        // in the same log line.
        JavaResult shared =
            p.error.empty()
                ? bridge.CallStatic(p.cls, "Share", kShareSig,
                                    {JavaValue(std::vector<std::string>{kSecondTarget, kFirstTarget}),
                                     JavaValue(std::vector<std::string>{path}),
                                     JavaValue(std::vector<std::string>{"image/*"}), JavaValue("SetSubject"),
                                     JavaValue(text), JavaValue(title)})
                : JavaResult::Fail(p.error);
        if (!shared) log::Write("ShareMain: " + shared.error);
    } else {
        log::Write("facebook have not");
        Invoke("ViewNotFaceBook", 0.2f);
    }
}

std::optional<bool> ShareMain::AskTargetExists(World& world, const std::string& package, const std::string& cls) {
    JavaBridge& bridge = Platform(world).Get<JavaBridge>();
    Plugin p = PluginWithContext(bridge);
    if (!p.error.empty()) {
        log::Write("ShareMain: " + p.error);
        return std::nullopt;
    }
    // Tested after the plug-in is set up, so an empty package gives false while the bridge works
    // and no value when it doesn't.
    if (package.empty()) return false;
    JavaResult r = bridge.CallStatic(p.cls, "TargetExists", kTargetExistsSig,
                                     {JavaValue(p.activity), JavaValue(package), JavaValue(cls)});
    if (!r) {
        log::Write("ShareMain: " + r.error);
        return std::nullopt;
    }
    return r.value.Bool();
}

bool ShareMain::TargetExists(World& w, const std::string& androidPackageName, const std::string& androidClassName) {
    // A bridge error becomes false here; code that must tell the two apart calls AskTargetExists.
    return AskTargetExists(w, androidPackageName, androidClassName).value_or(false);
}

void ShareMain::ViewNotFaceBook() { ShowPopUp(false, kNoApp); }

void ShareMain::ShowPopUp(bool permissionPopUp, const char* message) {
    UIGamePanel* panel = UIGamePanel::instance(world());
    // A missing panel and an unset popup reference both end as null, and are logged below by the
    // field's name.
    GameObject* popup = panel ? (permissionPopUp ? panel->g_PerPopUp : panel->g_SharePopUp).Get() : nullptr;
    if (!popup) {
        log::Write(std::string("ShareMain: no ") + (permissionPopUp ? "g_PerPopUp" : "g_SharePopUp") + " to show");
        return;
    }
    // The messages are set before the popup is turned on, so it never appears with the text of an
    // earlier call. They are compared as text, not by pointer, and a popup without one of these
    // children just skips it.
    for (const char* m : {kNoApp, kNoCapture, kDenied})
        if (Transform* t = popup->transform().Find(m)) t->gameObject().SetActive(std::string(m) == message);
    popup->SetActive(true);
}

void ShareMain::Describe(Fields<ShareMain>& f) {
    // The method names are what Invoke looks up: renaming "shareImageWithText" or
    // "ViewNotFaceBook" here without the Invoke calls would break the delayed steps.
    f.Field("b_CheckPermission", &ShareMain::b_CheckPermission)
        .Field("titleTemp", &ShareMain::titleTemp)
        .Field("textTemp", &ShareMain::textTemp)
        .Method("shareImageWithText", &ShareMain::shareImageWithTextTemp)
        .Method("permission", &ShareMain::permission)
        .Method("ViewNotFaceBook", &ShareMain::ViewNotFaceBook);
}

}  // namespace hf
