/*
 * Stands in for the web view on a platform that has none: its pages show nothing and answer each
 * load with an error through the callback stored by Init. The error is posted to the world instead
 * of being called inside LoadURL.
 */
#include "engine/platform/WebView.h"

#include "engine/core/World.h"

namespace hf {

namespace {

class NoWebPage : public WebPage {
public:
    explicit NoWebPage(World& world) : world_(world), alive_(std::make_shared<bool>(true)) {}
    ~NoWebPage() override { *alive_ = false; }
    void Init(Callbacks callbacks, bool, const std::string&, bool) override { callbacks_ = std::move(callbacks); }
    void LoadURL(const std::string& address) override {
        // The posted function can outlive the page, so it holds the flag weakly and reads
        // callbacks_ only once the flag proves the page still exists. Capturing `this` alone would
        // leave it dangling after the page is destroyed.
        std::weak_ptr<bool> alive = alive_;
        world_.Post([this, alive, address] {
            if (auto a = alive.lock(); a && *a && callbacks_.error) callbacks_.error("no web view on this platform: " + address);
        });
    }
    void SetVisibility(bool) override {}
    void SetMargins(int, int, int, int) override {}
    bool CanGoBack() const override { return false; }
    void GoBack() override {}

private:
    World& world_;
    Callbacks callbacks_;
    std::shared_ptr<bool> alive_;
};

class NoWebView : public WebView {
public:
    explicit NoWebView(World& world) : world_(world) {}
    std::unique_ptr<WebPage> Open() override { return std::make_unique<NoWebPage>(world_); }

private:
    World& world_;
};

}  // namespace

std::unique_ptr<WebView> WebView::Fallback(World& world) { return std::make_unique<NoWebView>(world); }

}  // namespace hf
