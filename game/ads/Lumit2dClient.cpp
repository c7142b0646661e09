/*
 * Makes a ClientAOS on the platform's JavaBridge and stores it in a World system, from which
 * getClient reads it back.
 */
#include "game/ads/Lumit2dClient.h"

#include "engine/core/World.h"
#include "engine/platform/JavaBridge.h"
#include "game/ads/ClientAOS.h"

namespace hf {

namespace {
struct LatestClient : System {
    std::shared_ptr<Client> client;
};
}  // namespace

std::shared_ptr<Client> Lumit2dClient::BuildClient(World& world) {
    std::shared_ptr<Client> client = std::make_shared<ClientAOS>(Platform(world).Get<JavaBridge>());
    // Ownership is shared, so a replaced client lives on while its own caller holds it.
    world.GetSystem<LatestClient>().client = client;
    return client;
}

std::shared_ptr<Client> Lumit2dClient::getClient(World& world) { return world.GetSystem<LatestClient>().client; }

}  // namespace hf
