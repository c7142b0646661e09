#pragma once
// Opening an address from the page: a new browser tab, cut off from the game's page (noopener).
// Only http and https addresses are opened, as on the desktop.
#include "engine/platform/Browser.h"

namespace hf {

class WebBrowser : public Browser {
public:
    void OpenAddress(const std::string& address) override;
};

}  // namespace hf
