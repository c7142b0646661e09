#pragma once
// The video-ad network: a game id and placements by id, each ready or not, shown with options whose
// result callback runs on the frame thread when the video ends.
#include <functional>
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class VideoAds : public Service {
public:
    enum class ShowResult { Failed, Skipped, Finished };
    struct ShowOptions {
        std::function<void(ShowResult)> resultCallback;
    };

    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool IsReady(const std::string& placementId) = 0;
    // The network is fetching a video for the placement (it may be ready soon); false once it is
    // ready or has given up.
    virtual bool IsLoading(const std::string& placementId) = 0;
    virtual void Show(const std::string& placementId, const ShowOptions& options) = 0;

    // No network: nothing is ever ready.
    static std::unique_ptr<VideoAds> Fallback(World& world);
};

const char* ShowResultName(VideoAds::ShowResult r);

}  // namespace hf
