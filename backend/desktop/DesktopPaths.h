#pragma once
// The desktop's folders: content from $HF_CONTENT_DIR, else the source tree's content/; the
// player's data in $XDG_DATA_HOME/holdfire when that is an absolute path, else
// ~/.local/share/holdfire (the home directory from $HOME, else the password database).
#include <string>
#include <utility>

#include "engine/platform/Paths.h"

namespace hf {

class DesktopPaths : public Paths {
public:
    // `dataDirectory` (when not empty) is the folder the player chose instead (--data-dir).
    explicit DesktopPaths(std::string dataDirectory = {}) : dataDirectory_(std::move(dataDirectory)) {}
    std::string ContentDirectory() const override;
    std::string DataDirectory() const override;

    // The player's pictures folder: $XDG_PICTURES_DIR, else its entry in user-dirs.dirs of
    // $XDG_CONFIG_HOME (else ~/.config), else ~/Pictures; empty without a home directory.
    static std::string PicturesDirectory();

private:
    std::string dataDirectory_;
};

}  // namespace hf
