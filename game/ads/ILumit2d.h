#pragma once
// The house-ad SDK's callbacks, as the game receives them (the Java listener forwards each one).
#include <string>

namespace hf {

class ILumit2d {
public:
    virtual ~ILumit2d() = default;
    virtual void OnInit(bool isInit, const std::string& message) = 0;
    virtual void OnSuccess(int product, const std::string& message, const std::string& detail) = 0;
    virtual void OnError(int product, const std::string& message, const std::string& detail) = 0;
    virtual void OnReady(int product, bool success, const std::string& message) = 0;
    virtual void OnCreate(int product, bool success, const std::string& message) = 0;
    virtual void OnReward(int product, const std::string& reward, int count) = 0;
    virtual void OnClose(int product, const std::string& medID) = 0;
};

}  // namespace hf
