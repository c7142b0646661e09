#pragma once
// The video-ad network, simulated: after Initialize the placements "video" and "rewardedVideo" load
// (fill from "adFill"; a placement that did not fill tries again unless nothing ever fills); a shown
// placement stays ready until its video ends, then loads again. The result callback runs on the
// frame thread: finished after the countdown, skipped when closed early, failed when nothing could
// be shown.
#include <map>
#include <memory>
#include <string>

#include "engine/platform/VideoAds.h"
#include "sdk/AdFill.h"
#include "sdk/AdScreenStandIn.h"
#include "sdk/StandInWorker.h"

namespace hf {

class VideoAdsStandIn : public VideoAds {
public:
    VideoAdsStandIn(World& world, AdScreenStandIn& screen) : screen_(screen), fill_(world, 0x5641), worker_(world) {}

    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsReady(const std::string& placementId) override;
    bool IsLoading(const std::string& placementId) override;
    void Show(const std::string& placementId, const ShowOptions& options) override;

    // ---- for tests ----
    const std::string& GameId() const { return gameId_; }
    bool TestMode() const { return testMode_; }
    size_t Pending() const { return worker_.Pending(); }

private:
    void LoadPlacement(const std::string& id);
    void Result(const ShowOptions& options, ShowResult r);

    AdScreenStandIn& screen_;
    AdFill fill_;
    std::string gameId_;
    bool testMode_ = false, initialized_ = false;
    std::map<std::string, bool> ready_, loading_;
    StandInWorker worker_;  // last
};

}  // namespace hf
