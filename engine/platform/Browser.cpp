/*
 * Decides which addresses count as web addresses and supplies the browser that logs an accepted
 * address instead of opening it. A refused one gets a log line of its own.
 */
#include "engine/platform/Browser.h"

#include <cctype>

#include "engine/core/Log.h"

namespace hf {

namespace {

// `prefix` must be in lower case: only the characters of `s` are lowered, so a capital in it would
// never match.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

class LoggingBrowser : public Browser {
public:
    void OpenAddress(const std::string& address) override {
        if (!IsWebAddress(address)) return LogRefusedAddress(address);
        log::Write("Browser: open " + log::Printable(address));
    }
};

}  // namespace

bool IsWebAddress(std::string_view address) {
    size_t scheme = StartsWithNoCase(address, "https://") ? 8 : StartsWithNoCase(address, "http://") ? 7 : 0;
    if (scheme == 0 || address.size() == scheme) return false;
    // Compared unsigned, so that UTF-8 bytes from 0x80 up pass; as negative chars they would fall
    // under 0x20.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

void LogRefusedAddress(std::string_view address) {
    log::Write("Browser: not opened: " + log::Quoted(address) + " is not an http or https address");
}

std::unique_ptr<Browser> Browser::Fallback(World&) { return std::make_unique<LoggingBrowser>(); }

}  // namespace hf
