#pragma once
// Stand-in for the in-app web view. It fetches nothing: with the setting "webViewNetwork" off (the
// default, as with no network) every load reports an error; on, every load succeeds. A load's
// "started" and then its "loaded" or error arrive from the stand-in worker a latency later. Tests
// act as the page does: follow a link, answer with an HTTP error, post a message.
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/WebView.h"
#include "sdk/StandInWorker.h"

namespace hf {

class WebViewStandIn : public WebView {
public:
    class Page;

    explicit WebViewStandIn(World& world);
    ~WebViewStandIn() override;
    std::unique_ptr<WebPage> Open() override;

    static void DeclareSettings();

    // The last page opened and still open, for tests; null when none.
    Page* Latest() const;

private:
    friend class Page;
    World& world_;
    std::vector<Page*> open_;
    StandInWorker worker_;
};

class WebViewStandIn::Page : public WebPage {
public:
    Page(WebViewStandIn& owner) : owner_(owner), alive_(std::make_shared<bool>(true)) {}
    ~Page() override;

    void Init(Callbacks callbacks, bool transparent, const std::string& userAgent, bool iosWebEngine) override;
    void LoadURL(const std::string& address) override;
    void SetVisibility(bool visible) override { visible_ = visible; }
    void SetMargins(int left, int top, int right, int bottom) override { margins_ = {left, top, right, bottom}; }
    bool CanGoBack() const override { return history_.size() > 1; }
    void GoBack() override;

    // ---- what the page does, and what it saw (tests) ----
    void FollowLink(const std::string& address) { LoadURL(address); }
    void AnswerHttpError(int status);
    void PostMessage(const std::string& message);
    bool Visible() const { return visible_; }
    std::vector<int> Margins() const { return margins_; }
    const std::vector<std::string>& History() const { return history_; }
    const std::vector<std::string>& Loads() const { return loads_; }
    bool Initialised() const { return initialised_; }
    bool Transparent() const { return transparent_; }

private:
    void Started(const std::string& address);

    WebViewStandIn& owner_;
    std::shared_ptr<bool> alive_;
    Callbacks callbacks_;
    bool initialised_ = false, transparent_ = true, visible_ = false;
    std::vector<int> margins_;
    std::vector<std::string> history_;  // pages loaded, the one shown last
    std::vector<std::string> loads_;    // every LoadURL and link followed
    std::string pending_;               // a load that started and has not finished
};

}  // namespace hf
