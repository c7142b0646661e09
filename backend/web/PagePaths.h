#pragma once
// The page's paths: the content is packed into the page's data at /content; the player's data lives
// in the browser's local storage, so there is no folder.
#include <string>

#include "engine/platform/Paths.h"

namespace hf {

class PagePaths : public Paths {
public:
    std::string ContentDirectory() const override { return "/content"; }
    std::string DataDirectory() const override { return ""; }
};

}  // namespace hf
