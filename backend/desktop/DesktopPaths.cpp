/*
 * Works out the folders for content, player data and pictures from environment variables, with
 * fallbacks for unset or empty ones. XDG variables count only when they hold an absolute path, and
 * the home directory lookup feeds both the data and the pictures folder. Only the default data
 * folder is created here.
 */
#include "backend/desktop/DesktopPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/core/FileRead.h"
#include "engine/core/Log.h"

namespace hf {

namespace fs = std::filesystem;

std::string DesktopPaths::ContentDirectory() const {
    if (const char* d = std::getenv("HF_CONTENT_DIR"); d && *d) return d;
    return std::string(HF_SOURCE_DIR) + "/content";
}

namespace {
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    // getpwuid gives null for a user without an entry; the result then stays empty and callers
    // return no folder.
    if (h.empty())
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    return h;
}

// A user-dirs.dirs file is a few lines; anything larger is not one.
constexpr size_t kUserDirsCap = 64u << 10;

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file ("$HOME/Pictures" or an absolute path).
std::string PicturesFromUserDirs(const fs::path& file, const std::string& home) {
    std::string text;
    const FileRead read = ReadWholeFile(file.string(), kUserDirsCap, text);
    // Other failures, such as a missing file, pass silently and lead to the default folder.
    if (read.status == FileRead::Status::Refused) log::Write("paths: " + log::Printable(read.error) + "; its folders are not used");
    if (!read) return {};
    std::istringstream in(text);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        // The key must open the line, so commented or indented entries do not match.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Replaces the five characters of $HOME: with home /home/me, "$HOME/Pictures" becomes
        // /home/me/Pictures.
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        // A relative value is passed over and the search goes on to later lines.
        if (fs::path(v).is_absolute()) return v;
    }
    return {};
}
}  // namespace

std::string DesktopPaths::PicturesDirectory() {
    if (const char* d = std::getenv("XDG_PICTURES_DIR"); d && *d && fs::path(d).is_absolute()) return d;
    const std::string home = HomeDirectory();
    if (home.empty()) return {};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path configDir = config && *config && fs::path(config).is_absolute() ? fs::path(config)
                                                                                    : fs::path(home) / ".config";
    std::string fromFile = PicturesFromUserDirs(configDir / "user-dirs.dirs", home);
    return fromFile.empty() ? (fs::path(home) / "Pictures").string() : fromFile;
}

std::string DesktopPaths::DataDirectory() const {
    // A chosen folder is returned as given, without being created.
    if (!dataDirectory_.empty()) return dataDirectory_;
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const std::string h = HomeDirectory();
        if (h.empty()) return {};
        base = fs::path(h) / ".local" / "share";
    }
    fs::path dir = base / "holdfire";
    std::error_code ec;
    // The error_code overload keeps a failure from throwing; the path is returned either way.
    fs::create_directories(dir, ec);
    return dir.string();
}

}  // namespace hf
