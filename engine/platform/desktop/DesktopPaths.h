#pragma once
// The desktop's folders: content from $HF_CONTENT_DIR, else the source tree's content/; the
// player's data in $XDG_DATA_HOME/holdfire when that is an absolute path, else
// ~/.local/share/holdfire (the home directory from $HOME, else the password database).
#include "engine/platform/Paths.h"

namespace hf {

class DesktopPaths : public Paths {
public:
    std::string ContentDirectory() const override;
    std::string DataDirectory() const override;
};

}  // namespace hf
