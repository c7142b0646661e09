#pragma once
// The house-ad client factory. Every BuildClient makes a new Java-bridge client and keeps it as the
// latest one (per World, so a fresh World starts with none).
#include <memory>

#include "game/ads/Client.h"

namespace hf {

class World;

class Lumit2dClient {
public:
    static std::shared_ptr<Client> BuildClient(World& world);
    // The latest client built; null before the first.
    static std::shared_ptr<Client> getClient(World& world);
};

}  // namespace hf
