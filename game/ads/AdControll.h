#pragma once
// The one place through which the game shows advertisements, over four networks: the house network
// (through the house-ad client), the primary network, the offer network and the video network.
// Interstitials and rewarded videos share one rotation over the networks; the banner alternates
// between the house and the primary network; while a full-screen ad is up the sound is stopped and
// game time frozen.
//
// Threads: every network callback reaches this controller on the frame thread. The house client
// calls back on the SDK's thread, so its handlers post themselves through World::Post; the other
// networks' services deliver their events on the frame thread already. So the request flags
// (b_SoundOff, b_SoundOn, b_RewardBasedVideoAdAction) are only ever touched on the frame thread;
// raised by callbacks, they are performed by the per-frame step.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/platform/OfferAds.h"
#include "engine/platform/PrimaryAds.h"
#include "engine/platform/VideoAds.h"
#include "game/ads/Client.h"

namespace hf {

class AdControll : public Component {
public:
    using FunFunctionDelegate = std::function<bool()>;
    static constexpr int kNetworks = 4;
    static constexpr float kPrimeRetrySeconds = 30;

    int adIndex = 0;
    std::array<FunFunctionDelegate, kNetworks> RewardBasedVideoShowFun;
    std::array<FunFunctionDelegate, kNetworks> InterstitialShowFun;
    std::shared_ptr<PrimaryAds::Ad> mBannerView;
    std::shared_ptr<PrimaryAds::Ad> mInterstitialAd;
    std::shared_ptr<PrimaryAds::Ad> mRewardBasedVideoAd;
    bool b_InterstitialLoaded = false;
    bool b_RewardBasedVideoLoaded = false;
    std::string appId, adBannerId, adInterstitialId, adRewardBasedVideoId;
    std::shared_ptr<OfferAds::Placement> mInterstitialPlacement, mRewardedVideoPlacement;
    bool b_InterstitialPlacementLoaded = false, b_RewardedVideoPlacementLoaded = false;
    std::shared_ptr<Client> client;
    bool b_Lumit2BannerShowing = false;
    std::string adHalvoBannerId, adHalvoInterstitialId, adHalvoRewardBasedVideoId;
    std::string videoNetGameID;
    VideoAds::ShowOptions m_cShowOptions;
    bool b_BannerShow = false;
    bool b_PrimeBannerShowing = false;
    bool b_SoundOn = false;
    bool b_SoundOff = false;
    bool b_RewardBasedVideoAdAction = false;
    std::function<void()> RewardBasedVideoAdAction;
    std::vector<std::shared_ptr<PrimaryAds::Ad>> PrimeReTry;
    float PrimeReTryTime = 0;
    bool b_Interstitial = false;
    bool bannerRandom = true;

    // The World's registered controller, else one found in it, else a new object with one.
    static AdControll* I(World& world);

    // A second controller destroys its object; the first survives scene changes and initialises.
    void Awake() override;
    void OnDestroy() override;
    // The per-frame step.
    void Update() override;

    // ---- public operations ----
    void RewardBasedVideoShow(std::function<void()> action);
    bool IsRewardBasedVide();
    // A network is fetching a rewarded video now (one may be ready in a moment): a house readying,
    // a primary load, an offer content request or the video network's placement still unanswered.
    // With IsRewardBasedVide false, this is what tells "still loading" from "none available".
    bool RewardBasedVideoLoading();
    // The house network's point window has offers to show (what ADSetting opens).
    bool PointWindowReady();
    // A completion action waits for its video's reward (or has been earned and not yet run).
    bool RewardPending() const { return static_cast<bool>(RewardBasedVideoAdAction); }
    void InterstitialShow();
    bool InterstitialShowPrime();
    void BannerLoad();
    void BannerShow();
    void BannerHide();
    void ADSetting();
    void OnAdStart();
    void OnAdEnd();

    // ---- house network (client callbacks) ----
    void OnInit(bool isInit, const std::string& message);
    void OnError(int product, const std::string& action, const std::string& message);
    void OnReady(int product, bool success, const std::string& message);
    void OnCreate(int product, bool success, const std::string& message);
    void OnReward(int product, const std::string& reward, int count);
    void OnClose(int product, const std::string& medID);
    // The close notification in its text form.
    void OnClose(const std::string& product);

    // ---- primary network ----
    void InterstitialLoad();
    void RewardBasedVideoLoad();
    void HandleOnAdLoaded(PrimaryAds::Ad& sender);
    void HandleOnAdFailedToLoad(PrimaryAds::Ad& sender, const std::string& message);
    void HandleOnAdOpened(PrimaryAds::Ad& sender);
    void HandleOnAdClosed(PrimaryAds::Ad& sender);
    void HandleOnAdCompleted(PrimaryAds::Ad& sender);
    void HandleOnAdRewarded(PrimaryAds::Ad& sender);
    void HandleOnAdLeavingApplication(PrimaryAds::Ad& sender);
    void PrimeRetry(const std::shared_ptr<PrimaryAds::Ad>& sender);

    // ---- offer network ----
    Routine InterstitialPlacementLoad();
    Routine RewardedVideoPlacementLoad();
    void HandlePlacementEvent(const OfferAds::PlacementEvent& e);

    // ---- video network ----
    void OnAdsShowResultCallBack(VideoAds::ShowResult result);

    // ---- show attempts of the dispatch tables ----
    bool InterstitialShowLumit();
    bool RewardBasedVideoShowLumit();
    bool RewardBasedVideoShowPrime();
    bool InterstitialShowOffer();
    bool RewardBasedVideoShowOffer();
    bool InterstitialShowVideoNet();
    bool RewardBasedVideoShowVideoNet();

    static void Describe(Fields<AdControll>& f);

private:
    void Initialise();
    // Whether a network took the show.
    bool Rotate(const std::array<FunFunctionDelegate, kNetworks>& table, bool logIndex);
    // Forgets a completion action whose video has not reported its reward.
    void DropPendingReward();
    void SubscribePrimary(PrimaryAds::Ad& ad, bool video);
    std::shared_ptr<PrimaryAds::Ad> Current(PrimaryAds::Ad& sender) const;
    PrimaryAds& Primary();
    OfferAds& Offer();
    VideoAds& Video();
    // Whether the house client says `p` can be shown now.
    bool HouseReady(int p);

    bool surviving_ = false;
    OfferAds::Subscription placementSubscription_ = 0;
    // Rewarded-video requests asked and not yet answered, per network (the video network says its own).
    bool houseVideoLoading_ = false, primeVideoLoading_ = false, offerVideoLoading_ = false;
    bool houseAnswered_ = false;  // the house SDK's init has been answered
};

}  // namespace hf
