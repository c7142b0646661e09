// Fallbacks of the ad services: without a network nothing loads, nothing is ready, nothing shows.
#include "engine/core/Log.h"
#include "engine/platform/AdScreen.h"
#include "engine/platform/OfferAds.h"
#include "engine/platform/PrimaryAds.h"
#include "engine/platform/VideoAds.h"

namespace hf {

namespace {

// The flag is the caller's own member, so each service object logs its line once, however many of
// its calls come through here.
void SayOnce(bool& said, const char* what) {
    if (said) return;
    said = true;
    log::Write(std::string(what) + ": no ad network on this platform; nothing loads");
}

class NoAdScreen : public AdScreen {
public:
    // A default FullScreen has kind None, an empty network and 0 seconds left, so a caller that
    // draws by kind finds no ad to draw.
    FullScreen Showing() const override { return {}; }
    std::string Banner() const override { return {}; }
    void Close() override {}
    void Back() override {}
};

class NoPrimaryAds : public PrimaryAds {
    class NoAd : public Ad {
    public:
        std::string ToString() const override { return "NoAd"; }
    };

public:
    // Shares said_ with Load: whichever runs first writes the line and the other then stays
    // silent.
    void Initialize(const std::string&) override { SayOnce(said_, "PrimaryAds"); }
    // A new object for each call, never null, so handlers set on one banner do not replace those
    // of another.
    std::shared_ptr<Ad> CreateBannerView(const std::string&) override { return std::make_shared<NoAd>(); }
    std::shared_ptr<Ad> CreateInterstitial(const std::string&) override { return std::make_shared<NoAd>(); }
    std::shared_ptr<Ad> RewardedVideo() override {
        // Made on first use and then kept, because callers set their handlers on this one shared
        // object and must find them there on the next call.
        if (!video_) video_ = std::make_shared<NoAd>();
        return video_;
    }
    // No handler of the ad is called, not even OnAdFailedToLoad, so game flow must not wait for an
    // event after a load.
    void Load(const std::shared_ptr<Ad>&, const AdRequest&, const std::string&) override { SayOnce(said_, "PrimaryAds"); }
    void Show(const std::shared_ptr<Ad>&) override {}
    void Hide(const std::shared_ptr<Ad>&) override {}
    void Destroy(const std::shared_ptr<Ad>&) override {}

private:
    std::shared_ptr<Ad> video_;
    bool said_ = false;
};

class NoOfferAds : public OfferAds {
    class NoPlacement : public Placement {
    public:
        explicit NoPlacement(std::string n) : name_(std::move(n)) {}
        std::string Name() const override { return name_; }

    private:
        std::string name_;
    };

public:
    bool IsConnected() override { return false; }
    std::shared_ptr<Placement> CreatePlacement(const std::string& name) override { return std::make_shared<NoPlacement>(name); }
    void RequestContent(const std::shared_ptr<Placement>&) override {}
    void ShowContent(const std::shared_ptr<Placement>&) override {}
    void CompleteActionRequest(const ActionRequest&) override {}
    // The handler is dropped, as no event is raised here. Both overloads draw on next_, so a first
    // subscription gets 1 and a second gets 2, whichever kind they are, and 0 is not the first id
    // handed out.
    Subscription Subscribe(std::function<void(const PlacementEvent&)>) override { return ++next_; }
    Subscription Subscribe(Connect, std::function<void()>) override { return ++next_; }
    void Unsubscribe(Subscription) override {}

private:
    Subscription next_ = 0;
};

class NoVideoAds : public VideoAds {
public:
    void Initialize(const std::string&, bool) override { SayOnce(said_, "VideoAds"); }
    bool IsReady(const std::string&) override { return false; }
    bool IsLoading(const std::string&) override { return false; }
    void Show(const std::string&, const ShowOptions&) override {}

private:
    bool said_ = false;
};

}  // namespace

const char* AdScreenKindName(AdScreen::Kind kind) {
    switch (kind) {
        case AdScreen::Kind::Interstitial: return "interstitial";
        case AdScreen::Kind::Video: return "video";
        case AdScreen::Kind::Offers: return "offers";
        // Leaves the switch for the empty string below, where a value outside the enum ends up
        // too.
        case AdScreen::Kind::None: break;
    }
    return "";
}

const char* ShowResultName(VideoAds::ShowResult r) {
    switch (r) {
        case VideoAds::ShowResult::Failed: return "Failed";
        case VideoAds::ShowResult::Skipped: return "Skipped";
        case VideoAds::ShowResult::Finished: return "Finished";
    }
    // Reached only by a value that is none of the three results, such as one cast from an integer.
    return "?";
}

std::unique_ptr<AdScreen> AdScreen::Fallback(World&) { return std::make_unique<NoAdScreen>(); }
std::unique_ptr<PrimaryAds> PrimaryAds::Fallback(World&) { return std::make_unique<NoPrimaryAds>(); }
std::unique_ptr<OfferAds> OfferAds::Fallback(World&) { return std::make_unique<NoOfferAds>(); }
std::unique_ptr<VideoAds> VideoAds::Fallback(World&) { return std::make_unique<NoVideoAds>(); }

}  // namespace hf
