#pragma once
// The in-app web view: a page shown over the game, with callbacks for what the page does. A page is
// one WebPage, held by the component that opened it; when the holder goes, the page closes and no
// callback of it runs any more. Callbacks run on the frame thread.
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class WebPage {
public:
    using Callback = std::function<void(const std::string&)>;
    struct Callbacks {
        Callback message;    // a message from the page
        Callback error;      // a load error (no network, no such host)
        Callback httpError;  // the server answered with an error status
        Callback loaded;     // a page finished loading (its address)
        Callback started;    // a page load started (its address)
    };

    virtual ~WebPage() = default;
    virtual void Init(Callbacks callbacks, bool transparent, const std::string& userAgent, bool iosWebEngine) = 0;
    virtual void LoadURL(const std::string& address) = 0;
    virtual void SetVisibility(bool visible) = 0;
    virtual void SetMargins(int left, int top, int right, int bottom) = 0;
    virtual bool CanGoBack() const = 0;
    // Back one page; a load just started is given up instead, so the page shown stays.
    virtual void GoBack() = 0;
};

class WebView : public Service {
public:
    virtual std::unique_ptr<WebPage> Open() = 0;

    // No web view on this platform: every load fails with an error in the next frame.
    static std::unique_ptr<WebView> Fallback(World& world);
};

}  // namespace hf
