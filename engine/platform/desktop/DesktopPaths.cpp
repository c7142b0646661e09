/*
 * Works out the content and player data folders from the environment on each call, creating the
 * data folder as it goes.
 */
#include "engine/platform/desktop/DesktopPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace hf {

namespace fs = std::filesystem;

std::string DesktopPaths::ContentDirectory() const {
    if (const char* d = std::getenv("HF_CONTENT_DIR"); d && *d) return d;
    return std::string(HF_SOURCE_DIR) + "/content";
}

std::string DesktopPaths::DataDirectory() const {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative path is passed over, since its meaning would change with the working directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home && *home ? home : "";
        if (h.empty()) {
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        }
        // Without a home directory the result is empty, and nothing is created.
        if (h.empty()) return {};
        base = fs::path(h) / ".local" / "share";
    }
    fs::path dir = base / "holdfire";
    // With an error code, a failed creation does not throw; the path is returned either way.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

}  // namespace hf
