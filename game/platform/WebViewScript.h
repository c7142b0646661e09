#pragma once
// The start-up cover: decides when the game proper starts (the lobby's banner loads and the cover
// goes), by default in the first frame. When the designer asks for it (b_showStartPage) the cover
// first shows the start-up page (the setting "startPageUrl", https only) in the in-app web view: the
// page closes into the game by loading an address with "close" in it, store links go to the OS, and
// a load error, an HTTP error or the back key with no page to go back to starts the game.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/platform/WebView.h"

namespace hf {

class WebViewScript : public Component {
public:
    std::unique_ptr<WebPage> webPageView;
    bool b_end = false;
    // Designer's choice: the start path shows the start-up page instead of starting the game at once.
    bool b_showStartPage = false;

    // The cover turns opaque white; then the game starts, or the start-up page opens.
    void Start() override;
    // The back key: one page back, or the game when there is none.
    void Update() override;

    // At most once: the lobby's banner loads and the cover (with its web view) goes.
    void GameStart();
    // Opens the start-up page full screen over the cover.
    void StartWebView();
    // A page load started: "close" starts the game; a store link goes to the OS instead.
    void StartCheck(const std::string& url);

    // The start-up page's address: the setting with the path "/" and the query "?os=aos"; empty
    // (with a log line) when the setting is empty or not an https address.
    std::string StartPageAddress() const;

    static void Describe(Fields<WebViewScript>& f);
};

}  // namespace hf
