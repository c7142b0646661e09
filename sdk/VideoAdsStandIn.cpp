/*
 * Keeps the simulated network as two maps of flags, ready_ and loading_, keyed by placement id.
 * LoadPlacement asks the worker for a delayed reply that sets the flags or loads again. Show hands
 * a ready placement to the ad screen, whose closing callback starts the next load and reports the
 * result.
 */
#include "sdk/VideoAdsStandIn.h"

namespace hf {

void VideoAdsStandIn::Initialize(const std::string& gameId, bool testMode) {
    gameId_ = gameId;
    testMode_ = testMode;
    // A second call updates the id and test mode but must not start a second load beside the
    // first.
    if (initialized_) return;
    initialized_ = true;
    LoadPlacement("video");
    LoadPlacement("rewardedVideo");
}

void VideoAdsStandIn::LoadPlacement(const std::string& id) {
    ready_[id] = false;
    loading_[id] = !fill_.Never();
    if (!loading_[id]) return;
    // Drawn here, on the frame thread, because the outer lambda may run on the worker thread; it
    // only passes the value on.
    const bool fills = fill_.Fills();
    worker_.SetLatency(fill_.Latency());
    worker_.Request([this, id, fills]() -> std::function<void()> {
        return [this, id, fills] {
            if (!fills) {
                LoadPlacement(id);
                return;
            }
            ready_[id] = true;
            loading_[id] = false;
        };
    });
}

bool VideoAdsStandIn::IsReady(const std::string& placementId) {
    auto it = ready_.find(placementId);
    return it != ready_.end() && it->second;
}

bool VideoAdsStandIn::IsLoading(const std::string& placementId) {
    auto it = loading_.find(placementId);
    return it != loading_.end() && it->second;
}

void VideoAdsStandIn::Result(const ShowOptions& options, ShowResult r) {
    worker_.SetLatency(fill_.Latency());
    worker_.Request([options, r]() -> std::function<void()> {
        return [options, r] {
            if (options.resultCallback) options.resultCallback(r);
        };
    });
}

void VideoAdsStandIn::Show(const std::string& placementId, const ShowOptions& options) {
    if (!IsReady(placementId)) {
        // Even an immediate failure goes through the worker, so the callback does not run inside
        // Show.
        Result(options, ShowResult::Failed);
        return;
    }
    const bool video = placementId == "rewardedVideo";
    const bool shown = screen_.ShowFullScreen(video ? AdScreen::Kind::Video : AdScreen::Kind::Interstitial, "Video network",
                                              [this, placementId, options](bool finished) {
                                                  // Clears the ready flag before the result is queued,
                                                  // so the game's callback cannot find the ended video
                                                  // still counted as ready.
                                                  LoadPlacement(placementId);
                                                  Result(options, finished ? ShowResult::Finished : ShowResult::Skipped);
                                              });
    if (!shown) Result(options, ShowResult::Failed);
}

}  // namespace hf
