#pragma once
// Opening an address in the system browser. Only http and https addresses are opened; anything else
// (a file, a custom scheme, a text that is no address) is refused with a log line, so that an address
// from content or from a web page cannot start something else on the player's machine.
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/Services.h"

namespace hf {

class Browser : public Service {
public:
    virtual void OpenAddress(const std::string& address) = 0;

    // Without a system browser (headless, tests): the address is only written to the log.
    static std::unique_ptr<Browser> Fallback(World& world);
};

// An http:// or https:// address (any letter case) with something after the scheme and no
// white space or control characters.
bool IsWebAddress(std::string_view address);
// The log line for a refused address.
void LogRefusedAddress(std::string_view address);

}  // namespace hf
