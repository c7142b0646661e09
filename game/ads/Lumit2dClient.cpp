/*
 * Chooses the client for the current World and remembers the last one built there.
 */
#include "game/ads/Lumit2dClient.h"

#include "engine/core/World.h"
#include "engine/platform/JavaBridge.h"
#include "game/ads/ClientAOS.h"
#include "game/ads/ClientDummy.h"

namespace hf {

namespace {
// Shares ownership, so the latest client outlives a caller that drops its pointer, until another
// build replaces it.
struct LatestClient : System {
    std::shared_ptr<Client> client;
};
}  // namespace

std::shared_ptr<Client> Lumit2dClient::BuildClient() {
    World* world = World::Current();
    // Without a World there is no bridge to reach the SDK through.
    if (!world) return std::make_shared<ClientDummy>();
    // Must be a shared_ptr, because ClientAOS::Init derives the listener's weak target from it.
    std::shared_ptr<Client> client = std::make_shared<ClientAOS>(Platform(*world).Get<JavaBridge>());
    world->GetSystem<LatestClient>().client = client;
    return client;
}

std::shared_ptr<Client> Lumit2dClient::getClient() {
    World* world = World::Current();
    if (!world) return nullptr;
    return world->GetSystem<LatestClient>().client;
}

}  // namespace hf
