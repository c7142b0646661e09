/*
 * Covers the game's start and decides the moment it is let in. Start either calls GameStart at
 * once or opens a web page; from then on the page's callbacks and the back key in Update lead to
 * GameStart, and b_end lets only the first of them through. StartCheck reads each address the page
 * begins to load and picks out the ones that close the page or belong to a store.
 */
#include "game/platform/WebViewScript.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Services.h"
#include "engine/ui/Graphic.h"
#include "game/ads/AdControll.h"

namespace hf {

void WebViewScript::Start() {
    if (Image* cover = gameObject().GetComponent<Image>()) cover->color = Color{1, 1, 1, 1};
    if (b_showStartPage) StartWebView();
    else GameStart();
}

void WebViewScript::Update() {
    // webPageView stays null until StartWebView has opened a page, so the back key does nothing on
    // the plain cover.
    if (!webPageView || !isActiveAndEnabled() || !world().input().KeyDown(Key::Escape)) return;
    if (webPageView->CanGoBack()) webPageView->GoBack();
    else GameStart();
}

void WebViewScript::GameStart() {
    // An error, a closing address and the back key can follow one another; without this the banner
    // would load and the object be destroyed again.
    if (b_end) return;
    b_end = true;
    if (AdControll* ads = AdControll::I(world())) ads->BannerLoad();
    // Hidden at once: the frame in which the game starts already shows the lobby, not the cover
    // (destruction waits for the end of the frame, after it is drawn).
    gameObject().SetActive(false);
    world().Destroy(&gameObject());
}

std::string WebViewScript::StartPageAddress() const {
    std::string base = world().Setting("startPageUrl");
    if (base.empty()) return {};
    // The page decides what the game does next, so it must come from the server it claims to be.
    if (base.rfind("https://", 0) != 0 || !IsWebAddress(base)) {
        log::Write("WebViewScript: startPageUrl " + log::Quoted(base) + " is not an https address; the game starts without it");
        return {};
    }
    // One closing slash is dropped, so a setting with or without it gives "/?os=aos" and not
    // "//?os=aos".
    if (base.back() == '/') base.pop_back();
    return base + "/?os=aos";
}

void WebViewScript::StartWebView() {
    const std::string address = StartPageAddress();
    // With no usable address the game must still start, or the player would be left on the cover.
    if (address.empty()) {
        GameStart();
        return;
    }
    webPageView = Platform(world()).Get<WebView>().Open();
    WebPage::Callbacks cb;
    cb.message = [](const std::string& m) { log::Write("cb [" + log::Printable(m) + "]"); };
    cb.error = [this](const std::string& m) {
        log::Write("err [" + log::Printable(m) + "]");
        GameStart();
    };
    cb.httpError = [this](const std::string& m) {
        log::Write("httpErr [" + log::Printable(m) + "]");
        GameStart();
    };
    cb.loaded = [](const std::string& url) { log::Write("ld [" + log::Printable(url) + "]"); };
    cb.started = [this](const std::string& url) {
        log::Write("started [" + log::Printable(url) + "]");
        StartCheck(url);
    };
    // The callbacks are handed over before LoadURL, so that the first load is already reported to
    // them.
    webPageView->Init(std::move(cb), false, "", false);
    webPageView->LoadURL(address);
    webPageView->SetVisibility(true);
    webPageView->SetMargins(0, 0, 0, 0);
}

void WebViewScript::StartCheck(const std::string& url) {
    log::Write(log::Printable(url));
    // Checked before the store prefixes, so an address holding both starts the game.
    if (url.find("close") != std::string::npos) {
        GameStart();
        return;
    }
    for (const char* key : {"storePrefixAndroid", "storePrefixIos"}) {
        const std::string prefix = world().Setting(key);
        // An empty prefix must be skipped: find gives 0 for an empty text, so an unset setting
        // would match every address.
        if (prefix.empty() || url.find(prefix) == std::string::npos) continue;
        if (webPageView) webPageView->GoBack();
        Platform(world()).Get<Browser>().OpenAddress(url);
        return;
    }
}

void WebViewScript::Describe(Fields<WebViewScript>& f) {
    f.Field("b_end", &WebViewScript::b_end)
        .Field("b_showStartPage", &WebViewScript::b_showStartPage)
        .Method("GameStart", &WebViewScript::GameStart)
        .Method("StartWebView", &WebViewScript::StartWebView);
}

}  // namespace hf
