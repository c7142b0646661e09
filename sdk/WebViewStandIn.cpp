/*
 * Simulates pages whose loads pass through one worker shared by their WebViewStandIn. LoadURL
 * queues a request, and its reply calls Started, which reports the start and then success or
 * failure. The owner lists open pages by raw pointer and each page removes itself on destruction,
 * so the owner must outlive its pages.
 */
#include "sdk/WebViewStandIn.h"

#include <algorithm>

#include "engine/core/Settings.h"
#include "engine/core/World.h"

namespace hf {

void WebViewStandIn::DeclareSettings() {
    DeclareSetting(SettingDecl::Choice("webViewNetwork", {"off", "on"}, "off",
                                       "simulated web view: off (every load fails, as with no network) or on"));
}

WebViewStandIn::WebViewStandIn(World& world) : world_(world), worker_(world) { DeclareSettings(); }
WebViewStandIn::~WebViewStandIn() = default;

std::unique_ptr<WebPage> WebViewStandIn::Open() {
    auto page = std::make_unique<Page>(*this);
    open_.push_back(page.get());
    return page;
}

WebViewStandIn::Page* WebViewStandIn::Latest() const { return open_.empty() ? nullptr : open_.back(); }

WebViewStandIn::Page::~Page() {
    *alive_ = false;
    auto& open = owner_.open_;
    // Erased by value, since pages may close in an order other than the one they were opened in.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void WebViewStandIn::Page::Init(Callbacks callbacks, bool transparent, const std::string&, bool) {
    callbacks_ = std::move(callbacks);
    transparent_ = transparent;
    initialised_ = true;
}

void WebViewStandIn::Page::LoadURL(const std::string& address) {
    loads_.push_back(address);
    std::weak_ptr<bool> alive = alive_;
    owner_.worker_.Request([this, alive, address]() -> std::function<void()> {
        return [this, alive, address] {
            // Closing the page releases its flag, so lock() gives null for a load still waiting
            // and the deleted page is not touched.
            if (auto a = alive.lock(); a && *a) Started(address);
        };
    });
}

void WebViewStandIn::Page::Started(const std::string& address) {
    pending_ = address;
    if (callbacks_.started) callbacks_.started(address);
    if (!*alive_ || pending_ != address) return;  // closed, or given up by GoBack meanwhile
    pending_.clear();
    // Read when the reply runs, so a change made while the load waits takes effect.
    if (owner_.world_.Setting("webViewNetwork") != "on") {
        if (callbacks_.error) callbacks_.error("net::ERR_INTERNET_DISCONNECTED " + address);
        return;
    }
    history_.push_back(address);
    if (callbacks_.loaded) callbacks_.loaded(address);
}

void WebViewStandIn::Page::GoBack() {
    // pending_ is set while the started callback runs, so this branch serves a GoBack made from
    // inside it; that load then reports neither loaded nor error.
    if (!pending_.empty()) {
        pending_.clear();
        return;
    }
    if (history_.size() > 1) {
        // With history A, B this drops B and reports A as loaded immediately, without the worker
        // or a started call.
        history_.pop_back();
        if (callbacks_.loaded) callbacks_.loaded(history_.back());
    }
}

void WebViewStandIn::Page::AnswerHttpError(int status) {
    if (callbacks_.httpError) callbacks_.httpError(std::to_string(status));
}

void WebViewStandIn::Page::PostMessage(const std::string& message) {
    if (callbacks_.message) callbacks_.message(message);
}

}  // namespace hf
