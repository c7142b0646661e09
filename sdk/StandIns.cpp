/*
 * Fills a World's platform services with simulated ones. The order matters: the ad screen is
 * registered before the ad networks, which are built with a reference to it, and the Java bridge
 * before the plug-ins that RegisterStandIns installs on it.
 */
#include "sdk/StandIns.h"

#include "engine/platform/Services.h"
#include "sdk/AdFill.h"
#include "sdk/AdScreenStandIn.h"
#include "sdk/AttributionStandIn.h"
#include "sdk/HouseAdSdk.h"
#include "sdk/ImageShareStandIn.h"
#include "sdk/LeaderboardStandIn.h"
#include "sdk/OfferAdsStandIn.h"
#include "sdk/PrimaryAdsStandIn.h"
#include "sdk/SharePlugins.h"
#include "sdk/VideoAdsStandIn.h"
#include "sdk/WebViewStandIn.h"

namespace hf {

void RegisterStandIns(World& world) {
    DeclareAdStandInSettings();
    PlatformServices& p = Platform(world);
    p.Register<Leaderboard>(std::make_unique<LeaderboardStandIn>(world));
    ImageShareStandIn::DeclareSettings();
    p.Register<ImageShare>(std::make_unique<ImageShareStandIn>(world));
    p.Register<WebView>(std::make_unique<WebViewStandIn>(world));
    p.Register<Attribution>(std::make_unique<AttributionStandIn>());
    // Registers the JavaBridge that the lookup below asks for, so it has to run first.
    RegisterAdStandIns(world);
    // The share and permission plug-ins on the same Java bridge.
    if (auto* bridge = dynamic_cast<JavaSimulation*>(&p.Get<JavaBridge>())) SharePlugins::Install(world, *bridge);
}

void RegisterAdStandIns(World& world) {
    // Runs a second time when called from RegisterStandIns; it is here for callers that want the
    // ad networks alone.
    DeclareAdStandInSettings();
    PlatformServices& p = Platform(world);
    AdScreenStandIn& screen = p.Register<AdScreen>(std::make_unique<AdScreenStandIn>(world));
    p.Register<PrimaryAds>(std::make_unique<PrimaryAdsStandIn>(world, screen));
    p.Register<OfferAds>(std::make_unique<OfferAdsStandIn>(world, screen));
    p.Register<VideoAds>(std::make_unique<VideoAdsStandIn>(world, screen));
    // The phone's Java side: the house-ad SDK's class under its real name.
    JavaSimulation& bridge = p.Register<JavaBridge>(MakeSimulatedJavaBridge());
    // The house-ad class draws on the same screen object as the networks above.
    HouseAdSdk::Install(world, bridge, screen);
}

}  // namespace hf
