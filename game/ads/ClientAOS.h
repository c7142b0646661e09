#pragma once
// The house-ad client over the Java bridge: each operation is a call on the SDK's Java singleton,
// each listener call comes back through ILumit2d to the callback fields, on the thread the SDK
// chose, without a queue. A bridge call that fails (a class or method not there) is logged, and the
// operation answers as if nothing were ready.
#include <memory>

#include "engine/platform/JavaBridge.h"
#include "game/ads/Client.h"
#include "game/ads/ILumit2d.h"

namespace hf {

class ClientAOS : public Client, public ILumit2d, public std::enable_shared_from_this<ClientAOS> {
public:
    static constexpr const char* kClass = "com.halvo.aos_lumit2d_sdk.Lumit2d";

    // Made through Lumit2dClient::BuildClient (shared, so the listener can hold it weakly).
    explicit ClientAOS(JavaBridge& bridge);

    JavaRef playerClass;
    JavaRef activity;
    JavaRef lumit2d;
    bool isInit = false;

    void Init() override;
    void ReadyAd(Product type, const std::string& medID) override;
    bool IsReadyAd(Product type) override;
    void CreateAd(Product type) override;
    void RemoveBanner() override;
    void CreatePointWindow() override;
    void SetServer(Server server, const std::vector<std::any>& further) override;
    int32_t GetServer() override;
    using Client::SetServer;

    void OnInit(bool isInit, const std::string& message) override;
    void OnSuccess(int product, const std::string& message, const std::string& detail) override;
    void OnError(int product, const std::string& message, const std::string& detail) override;
    void OnReady(int product, bool success, const std::string& message) override;
    void OnCreate(int product, bool success, const std::string& message) override;
    void OnReward(int product, const std::string& reward, int count) override;
    void OnClose(int product, const std::string& medID) override;

    // Whether the SDK's singleton was reached.
    bool Connected() const { return lumit2d != nullptr; }

private:
    JavaResult Call(const char* method, const char* signature, const std::vector<JavaValue>& args);

    JavaBridge& bridge_;
    JavaRef listener_;
};

}  // namespace hf
