#pragma once
// A house-ad client with nothing behind it: nothing is ever ready and no callback comes.
#include "game/ads/Client.h"

namespace hf {

class ClientDummy : public Client {
public:
    void Init() override {}
    void ReadyAd(Product, const std::string&) override {}
    bool IsReadyAd(Product) override { return false; }
    void CreateAd(Product) override {}
    void RemoveBanner() override {}
    void CreatePointWindow() override {}
    void SetServer(Server, const std::vector<std::any>&) override {}
    int32_t GetServer() override { return -1; }
    using Client::SetServer;
};

}  // namespace hf
