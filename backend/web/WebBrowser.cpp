#include "backend/web/WebBrowser.h"

#include <emscripten.h>

#include "engine/core/Log.h"

// clang-format off
EM_JS(int, hf_browser_open, (const char* address), {
    try {
        var tab = window.open(UTF8ToString(address), '_blank', 'noopener,noreferrer');
        return tab === null ? 0 : 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

namespace hf {

void WebBrowser::OpenAddress(const std::string& address) {
    if (!IsWebAddress(address)) {
        LogRefusedAddress(address);
        return;
    }
    // With noopener the browser hands back no tab, so a refused pop-up cannot be told apart: the
    // log says what was asked.
    hf_browser_open(address.c_str());
    log::Write("browser: opened " + address);
}

}  // namespace hf
