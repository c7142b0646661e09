/*
 * Passes the component's life cycle on to the platform's attribution service, which is fetched
 * anew for each use, so no state is kept here.
 */
#include "game/platform/AttributionInit.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Attribution.h"
#include "engine/platform/Services.h"

namespace hf {

void AttributionInit::Awake() { Platform(world()).Get<Attribution>().InitPlugin(); }

void AttributionInit::Start() { StartRoutine(SetUp()); }

// The settings come before the custom event, so that the event is recorded with them in force.
Routine AttributionInit::SetUp() {
    co_await Seconds(3.0f);
    Attribution& sdk = Platform(world()).Get<Attribution>();
    sdk.SetLogLevel(5);
    sdk.EnableDeferredDeeplink();
    sdk.SetCallbackHandler("AOS-SampleObject");
    sdk.SetEventUploadCountInterval(30);
    sdk.SetEventUploadTimeInterval(60);
    sdk.CustomEvent("start android");
    log::Write("AttributionInit: the attribution SDK is set up");
}

// A pause within the first three seconds reaches the service after InitPlugin but before SetUp has
// applied its settings.
void AttributionInit::OnApplicationPause(bool paused) {
    Attribution& sdk = Platform(world()).Get<Attribution>();
    if (paused) {
        log::Write("go to Background");
        sdk.EndSession();
    } else {
        log::Write("go to Foreground");
        sdk.StartSession();
    }
}

void AttributionInit::Describe(Fields<AttributionInit>&) {}

}  // namespace hf
