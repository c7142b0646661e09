/*
 * Passes a request to show an ad along a table of show attempts until a network accepts it, and
 * turns what the networks report back into flags that Update acts on. Awake keeps one controller
 * alive and connects it to the networks; from then on a close asks for the next ad, a failed
 * primary load is queued for a retry, and a failed offer request starts its loader again. A reward
 * is an action stored when the video is asked for plus a flag that marks it earned; OnAdEnd
 * forgets an action whose flag is not up by then.
 */
#include "game/ads/AdControll.h"

#include <typeindex>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Services.h"
#include "game/ads/Lumit2dClient.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

namespace {

// The house callbacks carry the product as a plain int, so these are int copies of the enum values
// to compare against.
constexpr int kBanner = static_cast<int>(Product::BANNER);
constexpr int kInterstitial = static_cast<int>(Product::INTERSTITIAL);
constexpr int kVideo = static_cast<int>(Product::VIDEO);
constexpr const char* kInterstitialPlacement = "Interstitial Video";
constexpr const char* kRewardedPlacement = "Rewarded Video";
constexpr const char* kVideoNetInterstitial = "video";
constexpr const char* kVideoNetRewarded = "rewardedVideo";

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// A value the field already holds wins; the world's setting only fills an empty one.
void FillFromSetting(World& w, std::string& field, const char* key) {
    if (field.empty()) field = w.Setting(key);
}

}  // namespace

AdControll* AdControll::I(World& w) {
    return w.Singleton<AdControll>([](World& world) -> AdControll* {
        GameObject& go = world.CreateObject("AdControll");
        return &go.AddComponent<AdControll>();
    });
}

// surviving_ is set here alone, and only after no other survivor was found, so a duplicate keeps
// it false until it is destroyed. Update and OnDestroy rely on that to leave the survivor's state
// and subscription untouched.
void AdControll::Awake() {
    for (AdControll* other : world().FindObjectsOfType<AdControll>(true))
        if (other != this && other->surviving_) {
            // The controller of an earlier scene stays the one.
            world().Destroy(&gameObject());
            return;
        }
    surviving_ = true;
    // The slot is pointed at this controller explicitly, so that I() finds it even when it came
    // with a scene and was not created by I().
    world().SingletonSlot(typeid(AdControll)).Reset(this);
    world().DontDestroyOnLoad(&gameObject());
    Initialise();
}

void AdControll::OnDestroy() {
    Ref<Component>& slot = world().SingletonSlot(typeid(AdControll));
    // A duplicate is destroyed while the slot names the survivor; clearing the slot without this
    // test would unregister the wrong controller.
    if (slot.Get() == this) slot.Reset();
    if (surviving_ && placementSubscription_) Offer().Unsubscribe(placementSubscription_);
}

PrimaryAds& AdControll::Primary() { return Platform(world()).Get<PrimaryAds>(); }
OfferAds& AdControll::Offer() { return Platform(world()).Get<OfferAds>(); }
VideoAds& AdControll::Video() { return Platform(world()).Get<VideoAds>(); }
bool AdControll::HouseReady(int p) { return client && client->IsReadyAd(static_cast<Product>(p)); }

// The order matters: settings come first because the network calls below pass the ids on, and
// handlers are in place before the requests whose answers they receive.
void AdControll::Initialise() {
    World& w = world();
    FillFromSetting(w, appId, "appId");
    FillFromSetting(w, adBannerId, "adBannerId");
    FillFromSetting(w, adInterstitialId, "adInterstitialId");
    FillFromSetting(w, adRewardBasedVideoId, "adRewardBasedVideoId");
    FillFromSetting(w, adHalvoBannerId, "adHalvoBannerId");
    FillFromSetting(w, adHalvoInterstitialId, "adHalvoInterstitialId");
    FillFromSetting(w, adHalvoRewardBasedVideoId, "adHalvoRewardBasedVideoId");
    FillFromSetting(w, videoNetGameID, "videoNetGameID");

    // 1, 2: the house client. Its callbacks come on the SDK's thread: each one posts itself to the
    // frame thread, where the controller's state lives.
    client = Lumit2dClient::BuildClient(world());
    World* world = &w;
    // The callbacks hold this Ref instead of a bare this, so one that arrives after the controller
    // is gone finds null and does nothing. The World is held as a raw pointer and must outlive the
    // house client's callbacks.
    Ref<AdControll> self(this);
    auto post = [world, self](std::function<void(AdControll&)> fn) {
        world->Post([self, fn = std::move(fn)] {
            if (AdControll* c = self.Get()) fn(*c);
        });
    };
    // The inner lambdas capture by copy, strings included, because they run later on the frame
    // thread, when the SDK's own arguments may no longer exist.
    client->callbackInit = [post](bool isInit, const std::string& m) { post([=](AdControll& c) { c.OnInit(isInit, m); }); };
    client->callbackError = [post](int p, const std::string& a, const std::string& m) { post([=](AdControll& c) { c.OnError(p, a, m); }); };
    client->callbackReady = [post](int p, bool ok, const std::string& m) { post([=](AdControll& c) { c.OnReady(p, ok, m); }); };
    client->callbackCreate = [post](int p, bool ok, const std::string& m) { post([=](AdControll& c) { c.OnCreate(p, ok, m); }); };
    client->callbackReward = [post](int p, const std::string& r, int n) { post([=](AdControll& c) { c.OnReward(p, r, n); }); };
    client->callbackClose = [post](int p, const std::string& id) { post([=](AdControll& c) { c.OnClose(p, id); }); };
    client->Init();

    // 3: the primary network.
    Primary().Initialize(appId);
    // Both loads ask the house client as well as the primary network, so they have to follow the
    // building of the client and Primary().Initialize.
    InterstitialLoad();
    RewardBasedVideoLoad();

    // 4: the offer network.
    placementSubscription_ = Offer().Subscribe([self](const OfferAds::PlacementEvent& e) {
        if (AdControll* c = self.Get()) c->HandlePlacementEvent(e);
    });
    // The loaders come after the subscription because the result of a content request arrives only
    // as a placement event.
    StartRoutine(InterstitialPlacementLoad());
    StartRoutine(RewardedVideoPlacementLoad());

    // 5: the video network.
    Video().Initialize(videoNetGameID, false);
    // Built once and handed to each Show on the video network, so interstitials and rewarded
    // videos end in the same callback.
    m_cShowOptions = VideoAds::ShowOptions{[self](VideoAds::ShowResult r) {
        if (AdControll* c = self.Get()) c->OnAdsShowResultCallBack(r);
    }};

    // 6: the dispatch tables, house, primary, offer, video.
    RewardBasedVideoShowFun = {[this] { return RewardBasedVideoShowLumit(); }, [this] { return RewardBasedVideoShowPrime(); },
                               [this] { return RewardBasedVideoShowOffer(); }, [this] { return RewardBasedVideoShowVideoNet(); }};
    // Both tables list the networks in the same order, so adIndex means the same network whichever
    // kind of ad is asked for. They are members and are called only through the controller, so a
    // plain this is enough here, unlike in the network callbacks.
    InterstitialShowFun = {[this] { return InterstitialShowLumit(); }, [this] { return InterstitialShowPrime(); },
                           [this] { return InterstitialShowOffer(); }, [this] { return InterstitialShowVideoNet(); }};
}

// ---- public operations ----

bool AdControll::Rotate(const std::array<FunFunctionDelegate, kNetworks>& table, bool logIndex) {
    // adIndex moves on after each attempt, taken or not, so the next request starts with the
    // network after the one that took this one. With adIndex 3 and the video network not ready, it
    // becomes 0, the house network takes the show, and it is left at 1. If all four refuse, it is
    // back where it started. The index is not checked, so it must stay within 0 to 3.
    for (int attempt = 0; attempt < kNetworks; ++attempt) {
        if (logIndex) log::Write("adIndex " + std::to_string(adIndex));
        const FunFunctionDelegate& fn = table[adIndex];
        const bool took = fn && fn();
        adIndex = (adIndex + 1) % kNetworks;
        if (took) return true;
    }
    log::Write("광고 없음");
    return false;
}

// The flag is cleared and the action stored before the rotation, so a reward reported while a
// network is starting its show belongs to this request. A new request replaces the action of an
// earlier one.
void AdControll::RewardBasedVideoShow(std::function<void()> action) {
    b_RewardBasedVideoAdAction = false;
    RewardBasedVideoAdAction = std::move(action);
    // No network took it: nothing will pay it.
    if (!Rotate(RewardBasedVideoShowFun, true)) DropPendingReward();
}

void AdControll::DropPendingReward() {
    // A reward already reported is still owed; only one not yet earned goes.
    if (!b_RewardBasedVideoAdAction) RewardBasedVideoAdAction = nullptr;
}

// The house and video networks are asked at the moment of the call, while the primary and offer
// networks are read from flags that their events keep up to date.
bool AdControll::IsRewardBasedVide() {
    return HouseReady(kVideo) || b_RewardBasedVideoLoaded || b_RewardedVideoPlacementLoaded || Video().IsReady(kVideoNetRewarded);
}

// The house flag goes up when a video is readied and comes down in OnReady or OnError. The primary
// and offer flags come down on a load or request result, successful or not, so a failure ends the
// loading state too.
bool AdControll::RewardBasedVideoLoading() {
    // The house SDK counts once it has answered at all: a phone without it never answers a readying.
    return (houseVideoLoading_ && houseAnswered_) || primeVideoLoading_ || offerVideoLoading_ || Video().IsLoading(kVideoNetRewarded);
}

bool AdControll::PointWindowReady() { return HouseReady(static_cast<int>(Product::POINT)); }

void AdControll::InterstitialShow() {
    log::Write(std::string("InterstitialShow ") + TrueFalse(b_InterstitialLoaded) + " " + TrueFalse(b_InterstitialPlacementLoaded));
    // A reward belongs to the video it was asked for, never to the next ad that shows.
    DropPendingReward();
    // The same adIndex serves rewarded videos, so an interstitial also moves the network the next
    // rewarded video starts with.
    Rotate(InterstitialShowFun, false);
}

// Switches the banner between house and primary. bannerRandom starts true and is flipped before it
// is tested, so the first call goes to the primary network, the second to the house if it has a
// banner ready, and the third to the primary again. A house turn without a ready banner falls
// through to the primary network.
void AdControll::BannerLoad() {
    log::Write("BannerLoad");
    if (mBannerView) Primary().Hide(mBannerView);
    bannerRandom = !bannerRandom;
    // The house banner stays until it is closed or hidden; the flip above still counts, and the
    // primary view stays hidden behind it.
    if (b_Lumit2BannerShowing) return;
    if (client && HouseReady(kBanner) && bannerRandom) {
        client->CreateAd(Product::BANNER);
        b_Lumit2BannerShowing = true;
        return;
    }
    // The view replaced here is hidden already; destroyed, so that a phone does not keep it.
    if (mBannerView) Primary().Destroy(mBannerView);
    mBannerView = Primary().CreateBannerView(adBannerId);
    // Handlers are attached before Load, so that no answer to the load can be missed.
    SubscribePrimary(*mBannerView, false);
    Primary().Load(mBannerView, PrimaryAds::AdRequest{});
    // Loading counts as wanting the banner: HandleOnAdLoaded shows the view only while this flag
    // is up, and AdOverlay reserves the banner's strip from it.
    b_BannerShow = true;
}

// Creates a house banner at once if one is ready. A primary banner still loading needs nothing
// more than the flag, because HandleOnAdLoaded reads it on arrival.
void AdControll::BannerShow() {
    b_BannerShow = true;
    if (HouseReady(kBanner) && !b_Lumit2BannerShowing) {
        client->CreateAd(Product::BANNER);
        b_Lumit2BannerShowing = true;
    }
}

// A house banner is removed, a primary one only hidden, so its view stays loaded. For a primary
// banner still on its way, the lowered b_BannerShow makes HandleOnAdLoaded hide it when it
// arrives.
void AdControll::BannerHide() {
    log::Write("Hide");
    b_BannerShow = false;
    if (b_Lumit2BannerShowing) {
        if (client) client->RemoveBanner();
        b_Lumit2BannerShowing = false;
    } else if (b_PrimeBannerShowing) {
        log::Write("Hide the primary banner");
        if (mBannerView) Primary().Hide(mBannerView);
    }
}

void AdControll::ADSetting() {
    if (client) client->CreatePointWindow();
}

// Only raises a flag, so two reports of the same start before the next Update stop the sound once.
void AdControll::OnAdStart() { b_SoundOff = true; }

void AdControll::OnAdEnd() {
    log::Write("OnAdEnd");
    b_SoundOn = true;
    // A video closed before its reward (skipped, or failed) pays nothing, now or later.
    DropPendingReward();
}

// ---- the per-frame step ----

void AdControll::Update() {
    if (!surviving_) return;
    Time& time = world().time();
    // Stop is handled before resume. If an ad starts and ends between two frames, both flags are
    // up and timeScale goes to 0 and then to 1, so the game ends up running; the reverse order
    // would leave it frozen.
    if (b_SoundOff) {
        b_SoundOff = false;
        if (SoundManager* s = world().FindObjectOfType<SoundManager>()) s->Stop();
        time.timeScale = 0;
    }
    if (b_SoundOn) {
        b_SoundOn = false;
        if (SoundManager* s = world().FindObjectOfType<SoundManager>()) s->RePlay();
        time.timeScale = 1;
    }
    if (b_RewardBasedVideoAdAction) {
        b_RewardBasedVideoAdAction = false;
        if (RewardBasedVideoAdAction) {
            // The action is moved out and the member cleared before the call, so an action that
            // asks for another rewarded video can store its new action without having it wiped
            // afterwards.
            std::function<void()> action = std::move(RewardBasedVideoAdAction);
            RewardBasedVideoAdAction = nullptr;
            action();
        }
    }
    // A raised b_Interstitial waits, frame after frame, until the house or the primary network has
    // an interstitial. It goes past the rotation and leaves adIndex alone.
    if (b_Interstitial) {
        if (HouseReady(kInterstitial)) {
            client->CreateAd(Product::INTERSTITIAL);
            OnAdStart();
            b_Interstitial = false;
        } else if (b_InterstitialLoaded) {
            Primary().Show(mInterstitialAd);
            OnAdStart();
            b_Interstitial = false;
        }
    }
    // One failed primary ad is retried each time the timer passes 30 seconds, oldest first, and
    // each new failure sets the timer back to 0. If the banner fails at 0 s and the interstitial
    // at 10 s, the banner is retried just after 40 s and the interstitial just after 70 s,
    // provided nothing else fails in between.
    if (!PrimeReTry.empty()) {
        PrimeReTryTime += time.deltaTime;
        if (PrimeReTryTime > kPrimeRetrySeconds) {
            PrimeReTryTime = 0;
            // The copy keeps the ad alive once its queue entry is erased, and a failure reported
            // during the retry can append to the queue without touching it.
            std::shared_ptr<PrimaryAds::Ad> first = PrimeReTry.front();
            PrimeReTry.erase(PrimeReTry.begin());
            PrimeRetry(first);
        }
    }
}

// ---- house network ----

void AdControll::OnInit(bool isInit, const std::string& message) {
    log::Write(std::string("OnInit : ") + TrueFalse(isInit) + " message " + message);
    // Set whether or not the init succeeded: what counts is that the SDK answers at all, which is
    // when RewardBasedVideoLoading starts to believe its loading flag.
    houseAnswered_ = true;
    if (client) client->ReadyAd(Product::BANNER, adHalvoBannerId);
}

void AdControll::OnError(int product, const std::string& action, const std::string& message) {
    log::Write("OnError : " + std::to_string(product) + " : " + action + " : " + message);
    if (product == kVideo) houseVideoLoading_ = false;
}

// The success value is only logged, because HouseReady asks the client afresh whenever readiness
// matters.
void AdControll::OnReady(int product, bool success, const std::string& message) {
    log::Write("OnReady : " + std::to_string(product) + " : " + TrueFalse(success) + " : " + message);
    if (product == kVideo) houseVideoLoading_ = false;
}

void AdControll::OnCreate(int product, bool success, const std::string& message) {
    log::Write("OnCreate : " + std::to_string(product) + " : " + TrueFalse(success) + " : " + message);
    // The house show attempts do not call OnAdStart themselves; the game is paused from here once
    // the ad is really up. A banner leaves the game running.
    if (product != kBanner && success) OnAdStart();
}

void AdControll::OnReward(int product, const std::string& reward, int count) {
    log::Write("OnReward : " + std::to_string(product) + " : " + reward + " : " + std::to_string(count));
    if (product != kVideo) return;
    // The house reports the reward and the close separately. With the reward first, this flag
    // makes OnAdEnd keep the action and the next Update runs it; a close with no reward before it
    // drops the action.
    b_RewardBasedVideoAdAction = true;
    Preferences& prefs = world().prefs();
    // A missing key reads as 0, so this branch runs on the first house video reward and not again
    // once the stored 1 is read back. The two alarm objects are switched on only then.
    if (prefs.GetInt("viewLumat", 0) == 0) {
        prefs.SetInt("viewLumat", 1);
        prefs.Save();
        if (UIGamePanel* panel = UIGamePanel::instance(world())) {
            if (GameObject* a = panel->g_AD_Alarm01.Get()) a->SetActive(true);
            if (GameObject* a = panel->g_AD_Alarm02.Get()) a->SetActive(true);
        }
    }
}

// Closing also asks for the replacement, with the id the closed ad came with, so that the next
// request can find one ready.
void AdControll::OnClose(int product, const std::string& medID) {
    log::Write("OnClose : " + std::to_string(product) + " : " + medID);
    if (product == kBanner) b_Lumit2BannerShowing = false;
    else OnAdEnd();
    if (client) {
        if (product == kVideo) houseVideoLoading_ = true;
        client->ReadyAd(static_cast<Product>(product), medID);
    }
}

// Works by substring: a text with INTERSTITIAL in it ends the ad and brings the banner back, while
// one with BANNER in it does not count as the end of a full-screen ad. Unlike the int form, it
// readies no replacement.
void AdControll::OnClose(const std::string& product) {
    log::Write("OnClose : " + product);
    if (product.find("BANNER") == std::string::npos) OnAdEnd();
    if (product.find("INTERSTITIAL") != std::string::npos) BannerShow();
}

// ---- primary network ----

void AdControll::SubscribePrimary(PrimaryAds::Ad& ad, bool video) {
    Ref<AdControll> self(this);
    // Turns a member handler into a callback that first checks that the controller still exists,
    // since the ad object can outlive it.
    auto on = [self](void (AdControll::*h)(PrimaryAds::Ad&)) {
        return [self, h](PrimaryAds::Ad& sender) {
            if (AdControll* c = self.Get()) (c->*h)(sender);
        };
    };
    ad.OnAdLoaded = on(&AdControll::HandleOnAdLoaded);
    ad.OnAdFailedToLoad = [self](PrimaryAds::Ad& sender, const std::string& message) {
        if (AdControll* c = self.Get()) c->HandleOnAdFailedToLoad(sender, message);
    };
    ad.OnAdOpening = on(&AdControll::HandleOnAdOpened);
    ad.OnAdClosed = on(&AdControll::HandleOnAdClosed);
    ad.OnAdLeavingApplication = on(&AdControll::HandleOnAdLeavingApplication);
    if (video) {
        ad.OnAdCompleted = on(&AdControll::HandleOnAdCompleted);
        ad.OnAdRewarded = on(&AdControll::HandleOnAdRewarded);
    }
}

// An interstitial object is made on the first call and again after a close, which destroys the old
// one. After a failed load the existing object is simply loaded again, with its handlers still
// attached.
void AdControll::InterstitialLoad() {
    log::Write("InterstitialLoad");
    if (client && !HouseReady(kInterstitial)) client->ReadyAd(Product::INTERSTITIAL, adHalvoInterstitialId);
    if (!mInterstitialAd) {
        mInterstitialAd = Primary().CreateInterstitial(adInterstitialId);
        SubscribePrimary(*mInterstitialAd, false);
    }
    Primary().Load(mInterstitialAd, PrimaryAds::AdRequest{});
}

void AdControll::RewardBasedVideoLoad() {
    if (client && !HouseReady(kVideo)) {
        houseVideoLoading_ = true;
        client->ReadyAd(Product::VIDEO, adHalvoRewardBasedVideoId);
    }
    if (!mRewardBasedVideoAd) {
        log::Write("RewardBasedVideoLoad");
        // This object is fetched once and kept: unlike an interstitial it is not destroyed on
        // close, only loaded again.
        mRewardBasedVideoAd = Primary().RewardedVideo();
        SubscribePrimary(*mRewardBasedVideoAd, true);
    }
    // Raised before Load, so that an answer given during the call is not overwritten and the state
    // left at loading for good.
    primeVideoLoading_ = true;
    Primary().Load(mRewardBasedVideoAd, PrimaryAds::AdRequest{}, adRewardBasedVideoId);
}

std::shared_ptr<PrimaryAds::Ad> AdControll::Current(PrimaryAds::Ad& sender) const {
    for (const auto* held : {&mBannerView, &mInterstitialAd, &mRewardBasedVideoAd})
        if (held->get() == &sender) return *held;
    return nullptr;
}

// Senders are recognised by address, so a late event from a banner or interstitial that has since
// been replaced matches none of the three and changes nothing.
void AdControll::HandleOnAdLoaded(PrimaryAds::Ad& sender) {
    log::Write("HandleAdLoaded event received " + sender.ToString());
    if (&sender == mBannerView.get()) {
        b_PrimeBannerShowing = true;
        if (b_BannerShow) Primary().Show(mBannerView);
        else Primary().Hide(mBannerView);
    } else if (&sender == mInterstitialAd.get()) {
        b_InterstitialLoaded = true;
    } else if (&sender == mRewardBasedVideoAd.get()) {
        b_RewardBasedVideoLoaded = true;
        primeVideoLoading_ = false;
    }
}

void AdControll::HandleOnAdFailedToLoad(PrimaryAds::Ad& sender, const std::string& message) {
    log::Write(sender.ToString() + " HandleFailedToReceiveAd event received with message: " + message);
    if (&sender == mRewardBasedVideoAd.get()) primeVideoLoading_ = false;
    // The queue needs shared ownership, as the event passes only a reference. An ad replaced
    // before its turn comes is still taken out, and PrimeRetry then ignores it because it matches
    // no current ad.
    PrimeReTry.push_back(sender.shared_from_this());
    PrimeReTryTime = 0;
}

void AdControll::HandleOnAdOpened(PrimaryAds::Ad& sender) {
    log::Write("HandleAdOpened event received " + sender.ToString());
    if (&sender == mBannerView.get()) {
        // An opening banner does not pause the game; it is only hidden again if BannerHide was
        // called in the meantime.
        if (!b_BannerShow) Primary().Hide(mBannerView);
        return;
    }
    OnAdStart();
}

void AdControll::HandleOnAdClosed(PrimaryAds::Ad& sender) {
    log::Write("HandleAdClosed event received " + sender.ToString());
    if (&sender == mBannerView.get()) {
        b_PrimeBannerShowing = false;
        // Destroy needs the pointer, so it comes before the reset; with the pointer null,
        // BannerLoad does not hide or destroy the old view a second time. The sender may be gone
        // after the reset and must not be used below it.
        Primary().Destroy(mBannerView);
        mBannerView = nullptr;
        BannerLoad();
    } else if (&sender == mInterstitialAd.get()) {
        Primary().Destroy(mInterstitialAd);
        b_InterstitialLoaded = false;
        mInterstitialAd = nullptr;
        InterstitialLoad();
        OnAdEnd();
    } else if (&sender == mRewardBasedVideoAd.get()) {
        b_RewardBasedVideoLoaded = false;
        // The loaded flag is lowered first, so the closed video is not offered again before its
        // reload has been answered.
        RewardBasedVideoLoad();
        OnAdEnd();
    }
}

void AdControll::HandleOnAdCompleted(PrimaryAds::Ad& sender) {
    // Completion alone pays nothing; the action waits for HandleOnAdRewarded.
    log::Write("HandleOnAdCompleted event received " + sender.ToString());
}

void AdControll::HandleOnAdRewarded(PrimaryAds::Ad& sender) {
    log::Write("HandleOnAdRewarded event received " + sender.ToString());
    b_RewardBasedVideoAdAction = true;
}

void AdControll::HandleOnAdLeavingApplication(PrimaryAds::Ad& sender) {
    log::Write("HandleAdLeftApplication event received " + sender.ToString());
}

// A banner retry goes through BannerLoad, which flips the turn, so the retry may put up a house
// banner in place of the failed primary one.
void AdControll::PrimeRetry(const std::shared_ptr<PrimaryAds::Ad>& sender) {
    if (!sender) return;
    if (sender == mBannerView) {
        BannerLoad();
    } else if (sender == mInterstitialAd) {
        b_InterstitialLoaded = false;
        InterstitialLoad();
    } else if (sender == mRewardBasedVideoAd) {
        RewardBasedVideoLoad();
    }
}

// ---- offer network ----

Routine AdControll::InterstitialPlacementLoad() {
    while (!Offer().IsConnected()) co_await NextFrame();
    log::Write("mInterstitialPlacementLoad");
    // Reached only once the network is connected. The new placement replaces the old one, whose
    // later events then no longer match in HandlePlacementEvent.
    mInterstitialPlacement = Offer().CreatePlacement(kInterstitialPlacement);
    Offer().RequestContent(mInterstitialPlacement);
}

Routine AdControll::RewardedVideoPlacementLoad() {
    while (!Offer().IsConnected()) co_await NextFrame();
    log::Write("mRewardedVideoPlacementLoad");
    mRewardedVideoPlacement = Offer().CreatePlacement(kRewardedPlacement);
    // Raised only now, so time spent waiting for the connection does not count as loading a video.
    offerVideoLoading_ = true;
    Offer().RequestContent(mRewardedVideoPlacement);
}

void AdControll::HandlePlacementEvent(const OfferAds::PlacementEvent& e) {
    using Event = OfferAds::Event;
    // The null test matters: before a loader has run, its placement is null too, and an event
    // without a placement would otherwise match it.
    const bool interstitial = e.placement && e.placement == mInterstitialPlacement.get();
    const bool rewarded = e.placement && e.placement == mRewardedVideoPlacement.get();
    const std::string name = e.placement ? e.placement->Name() : std::string("?");
    switch (e.event) {
        case Event::RequestSuccess:
            log::Write("OnRequestSuccess " + name);
            if (interstitial) b_InterstitialPlacementLoaded = true;
            if (rewarded) {
                b_RewardedVideoPlacementLoaded = true;
                offerVideoLoading_ = false;
            }
            break;
        case Event::RequestFailure:
            log::Write("OnRequestFailure " + name + " : " + e.error);
            if (interstitial) {
                b_InterstitialPlacementLoaded = false;
                // A failed request is repeated as soon as the network is connected, without the 30
                // second wait of the primary network.
                StartRoutine(InterstitialPlacementLoad());
            }
            if (rewarded) {
                b_RewardedVideoPlacementLoaded = false;
                offerVideoLoading_ = false;  // until the loader asks again
                StartRoutine(RewardedVideoPlacementLoad());
            }
            break;
        case Event::ContentReady: log::Write("OnContentReady " + name); break;
        case Event::ContentShow:
            log::Write("OnContentShow " + name);
            // Offer content earns its reward when it is shown, so the next Update runs the action
            // without waiting for the dismissal.
            if (rewarded) b_RewardBasedVideoAdAction = true;
            OnAdStart();
            break;
        case Event::ContentDismiss:
            log::Write("OnContentDismiss " + name);
            if (interstitial) {
                b_InterstitialPlacementLoaded = false;
                StartRoutine(InterstitialPlacementLoad());
                OnAdEnd();
            } else if (rewarded) {
                b_RewardedVideoPlacementLoaded = false;
                StartRoutine(RewardedVideoPlacementLoad());
                OnAdEnd();
            }
            break;
        case Event::RewardRequest:
            log::Write("OnRewardRequest " + name + " : " + e.itemId + " x" + std::to_string(e.quantity));
            // The request is reported as completed; its item and quantity are only logged and
            // grant nothing here.
            Offer().CompleteActionRequest(e.request);
            break;
    }
}

// ---- video network ----

void AdControll::OnAdsShowResultCallBack(VideoAds::ShowResult result) {
    log::Write(std::string("OnAdsShowResultCallBack ") + ShowResultName(result));
    switch (result) {
        case VideoAds::ShowResult::Failed:
        case VideoAds::ShowResult::Skipped: OnAdEnd(); break;
        case VideoAds::ShowResult::Finished:
            // This network's reward is paid on the spot, without the flag, and has to come before
            // OnAdEnd, which would drop an unflagged action. A finished interstitial finds no
            // action here, because InterstitialShow dropped it before showing.
            if (RewardBasedVideoAdAction) {
                std::function<void()> action = std::move(RewardBasedVideoAdAction);
                RewardBasedVideoAdAction = nullptr;
                action();
            }
            OnAdEnd();
            break;
    }
}

// ---- show attempts ----

bool AdControll::InterstitialShowLumit() {
    // A true result also means that client is not null, so the call below needs no test of its
    // own.
    if (!HouseReady(kInterstitial)) return false;
    client->CreateAd(Product::INTERSTITIAL);
    return true;
}

bool AdControll::RewardBasedVideoShowLumit() {
    if (!HouseReady(kVideo)) return false;
    client->CreateAd(Product::VIDEO);
    return true;
}

bool AdControll::InterstitialShowPrime() {
    // The flag goes up only for the interstitial currently held and comes down when that one
    // closes, so the pointer is set whenever the flag is.
    if (!b_InterstitialLoaded) return false;
    Primary().Show(mInterstitialAd);
    return true;
}

bool AdControll::RewardBasedVideoShowPrime() {
    if (!b_RewardBasedVideoLoaded) return false;
    Primary().Show(mRewardBasedVideoAd);
    return true;
}

bool AdControll::InterstitialShowOffer() {
    // The flag stays up from a successful request until the placement is dismissed or a later
    // request fails.
    if (!b_InterstitialPlacementLoaded) return false;
    Offer().ShowContent(mInterstitialPlacement);
    return true;
}

bool AdControll::RewardBasedVideoShowOffer() {
    if (!b_RewardedVideoPlacementLoaded) return false;
    Offer().ShowContent(mRewardedVideoPlacement);
    return true;
}

bool AdControll::InterstitialShowVideoNet() {
    if (!Video().IsReady(kVideoNetInterstitial)) return false;
    Video().Show(kVideoNetInterstitial, m_cShowOptions);
    OnAdStart();
    return Video().IsReady(kVideoNetInterstitial);
}

bool AdControll::RewardBasedVideoShowVideoNet() {
    if (!Video().IsReady(kVideoNetRewarded)) return false;
    Video().Show(kVideoNetRewarded, m_cShowOptions);
    OnAdStart();
    return Video().IsReady(kVideoNetRewarded);
}

void AdControll::Describe(Fields<AdControll>& f) {
    // Ties registry names to members. The listed methods take no arguments; those that do, such as
    // RewardBasedVideoShow, are left out.
    f.Field("adIndex", &AdControll::adIndex)
        .Field("appId", &AdControll::appId)
        .Field("adBannerId", &AdControll::adBannerId)
        .Field("adInterstitialId", &AdControll::adInterstitialId)
        .Field("adRewardBasedVideoId", &AdControll::adRewardBasedVideoId)
        .Field("adHalvoBannerId", &AdControll::adHalvoBannerId)
        .Field("adHalvoInterstitialId", &AdControll::adHalvoInterstitialId)
        .Field("adHalvoRewardBasedVideoId", &AdControll::adHalvoRewardBasedVideoId)
        .Field("videoNetGameID", &AdControll::videoNetGameID)
        .Field("b_Interstitial", &AdControll::b_Interstitial)
        .Field("bannerRandom", &AdControll::bannerRandom)
        .Field("b_BannerShow", &AdControll::b_BannerShow)
        .Field("b_Lumit2BannerShowing", &AdControll::b_Lumit2BannerShowing)
        .Field("b_PrimeBannerShowing", &AdControll::b_PrimeBannerShowing)
        .Field("b_InterstitialLoaded", &AdControll::b_InterstitialLoaded)
        .Field("b_RewardBasedVideoLoaded", &AdControll::b_RewardBasedVideoLoaded)
        .Field("b_InterstitialPlacementLoaded", &AdControll::b_InterstitialPlacementLoaded)
        .Field("b_RewardedVideoPlacementLoaded", &AdControll::b_RewardedVideoPlacementLoaded)
        .Field("PrimeReTryTime", &AdControll::PrimeReTryTime)
        .Method("InterstitialShow", &AdControll::InterstitialShow)
        .Method("BannerLoad", &AdControll::BannerLoad)
        .Method("BannerShow", &AdControll::BannerShow)
        .Method("BannerHide", &AdControll::BannerHide)
        .Method("ADSetting", &AdControll::ADSetting)
        .Method("OnAdStart", &AdControll::OnAdStart)
        .Method("OnAdEnd", &AdControll::OnAdEnd);
}

}  // namespace hf
