#pragma once
// The house-ad client: eight operations and seven callbacks. Its user assigns the callbacks it
// wants; one left empty drops its calls. Callbacks run on whatever thread the SDK calls back on.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/ads/Product.h"
#include "game/ads/Server.h"

namespace hf {

class Client {
public:
    std::function<void(bool isInit, const std::string& message)> callbackInit;
    std::function<void(int product, const std::string& message, const std::string& detail)> callbackSuccess;
    std::function<void(int product, const std::string& message, const std::string& detail)> callbackError;
    std::function<void(int product, bool success, const std::string& message)> callbackReady;
    std::function<void(int product, bool success, const std::string& message)> callbackCreate;
    std::function<void(int product, const std::string& reward, int count)> callbackReward;
    std::function<void(int product, const std::string& medID)> callbackClose;

    virtual ~Client() = default;
    virtual void Init() = 0;
    // `medID` is the house-ad unit id.
    virtual void ReadyAd(Product type, const std::string& medID) = 0;
    virtual bool IsReadyAd(Product type) = 0;
    virtual void CreateAd(Product type) = 0;
    virtual void RemoveBanner() = 0;
    virtual void CreatePointWindow() = 0;
    virtual void SetServer(Server server, const std::vector<std::any>& further) = 0;
    virtual int32_t GetServer() = 0;

    // Any further arguments of any type go with the server.
    template <class... A>
    void SetServer(Server server, A&&... further) {
        const std::vector<std::any> args{std::any(std::forward<A>(further))...};
        SetServer(server, args);  // the virtual one: an exact match beats the template
    }
};

}  // namespace hf
