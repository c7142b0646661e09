/*
 * Records what the game asks of the share sheet and answers from a list of package names, given by
 * SetInstalled or else read from the setting. Share records and logs the request first; with a
 * copy folder set it also copies each file and, when there is a World, tells the player the result
 * through a notice.
 */
#include "sdk/ImageShareStandIn.h"

#include <filesystem>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/FileWrite.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/platform/Notices.h"
#include "engine/platform/Services.h"

namespace hf {

namespace fs = std::filesystem;

void ImageShareStandIn::DeclareSettings() {
    DeclareSetting(SettingDecl::Text("shareApps", "com.facebook.katana,com.twitter.android",
                                     "simulated share sheet: package names of the apps installed, separated by commas"));
}

// A list from SetInstalled wins; otherwise the setting is read anew on each call, so a change
// counts from the next question. With neither list nor World the set stays empty.
const std::set<std::string>& ImageShareStandIn::Installed() {
    if (installedSet_ || !world_) return installed_;
    installed_.clear();
    std::stringstream list(world_->Setting("shareApps"));
    for (std::string name; std::getline(list, name, ',');) {
        // Trims blanks and drops empty names: " a.b, ,c.d" gives a.b and c.d.
        const size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        if (a != std::string::npos) installed_.insert(name.substr(a, b - a + 1));
    }
    return installed_;
}

// The class name plays no part in the answer.
bool ImageShareStandIn::TargetExists(const std::string& packageName, const std::string&) {
    asked_.push_back(packageName);
    return !packageName.empty() && Installed().count(packageName) > 0;
}

namespace {
// 256u << 20 is 268,435,456 bytes, or 256 MiB.
constexpr size_t kMaxSharedFileBytes = 256u << 20;  // a screenshot of the largest screen, with room
}  // namespace

void ImageShareStandIn::Share(const Request& request) {
    shared_.push_back(request);
    std::string files;
    for (const std::string& f : request.files) files += (files.empty() ? "" : ", ") + f;
    log::Write("Share: \"" + request.title + "\" with " + files);
    if (copyFolder_.empty()) return;
    for (const std::string& f : request.files) {
        std::error_code ec;
        fs::create_directories(copyFolder_, ec);
        const fs::path from(f);
        std::string bytes, error, to;
        // For shots/a.png the name is built from the prefix "holdfire-a-" and the extension
        // ".png".
        if (FileRead r = ReadWholeFile(f, kMaxSharedFileBytes, bytes); !r) error = r.error;
        else to = WriteNumberedFile(copyFolder_, "holdfire-" + from.stem().string() + "-", from.extension().string(), bytes, error);
        // An empty path marks failure of either the read or the write; the next files are still
        // tried.
        if (to.empty()) {
            log::Write("Share: could not copy " + f + " into " + copyFolder_ + ": " + error);
            if (world_)
                Platform(*world_).Get<Notices>().Show("Could not save the screenshot to " +
                                                      fs::path(copyFolder_).filename().string());
            continue;
        }
        copies_.push_back(to);
        log::Write("Share: saved a copy as " + to);
        // The player is told the folder by its short name and the file; the log keeps the whole path.
        const fs::path written(to);
        if (world_)
            Platform(*world_).Get<Notices>().Show("Screenshot saved to " + written.parent_path().filename().string() + "/" +
                                                  written.filename().string());
    }
}

}  // namespace hf
