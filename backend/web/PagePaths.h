#pragma once
// The page's paths: the content is packed into the page's data at /content; the player's data lives
// in the browser's local storage. The data folder is the page's in-memory one, for files that live a
// moment (the screenshot a share hands to the browser).
#include <string>

#include "engine/platform/Paths.h"

namespace hf {

class PagePaths : public Paths {
public:
    std::string ContentDirectory() const override { return "/content"; }
    std::string DataDirectory() const override { return "/home/web_user"; }
};

}  // namespace hf
