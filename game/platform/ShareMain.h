#pragma once
// Shares a screenshot of the game to a social app: makes sure the storage permission is granted
// (once a run), captures the screen at the end of a frame, writes it as "ShareImage.png" in the
// data directory and hands it to the native share plug-in, or shows the switcher's share popup when
// no target app is installed. Every OS call goes through the Java bridge.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"

namespace hf {

class ShareMain : public Component {
public:
    bool b_CheckPermission = false;
    std::string titleTemp;
    std::string textTemp;

    static constexpr const char* kPermission = "android.permission.READ_EXTERNAL_STORAGE";
    static constexpr const char* kFileName = "/ShareImage.png";
    static constexpr const char* kFirstTarget = "com.twitter.android";
    static constexpr const char* kSecondTarget = "com.facebook.katana";

    // The World's live share component, else one in the scene, else a new object "ShareMain" carrying one.
    static ShareMain* I(World& world);

    // The entry point: at once when the permission is known, else after asking for it.
    void shareImageWithText(const std::string& title, const std::string& text);
    // The share that waited for the permission (titleTemp, textTemp); run by name after a delay.
    void shareImageWithTextTemp();
    void permission();
    // Starts the capture-and-share routine.
    void shareImageWithTextE(const std::string& title, const std::string& text);
    // Whether the app of this package (and class, when given) is installed; false on a bridge error.
    static bool TargetExists(World& world, const std::string& androidPackageName, const std::string& androidClassName = "");
    // Shows the share popup (no app to share with); run by name after a delay.
    void ViewNotFaceBook();

    static void Describe(Fields<ShareMain>& f);

private:
    Routine CaptureAndShare(std::string title, std::string text);
    // TargetExists with the bridge's error kept apart from "not installed".
    static std::optional<bool> AskTargetExists(World& world, const std::string& package, const std::string& cls);
    // Shows one of the switcher's popups with its child `message` on and its other messages off.
    void ShowPopUp(bool permissionPopUp, const char* message);
};

}  // namespace hf
