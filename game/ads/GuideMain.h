#pragma once
// A screen for trying the house-ad bridge on its own, without the ad controller: its own client, a
// handler for six of the seven callbacks (each writes its line to the log and to the screen's text),
// and one operation per button: prepare the banner, show it, remove it, open the point window.
// The callbacks come on the SDK's thread; the lines are written on the frame thread.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"
#include "engine/ui/Graphic.h"
#include "game/ads/Client.h"

namespace hf {

class GuideMain : public Component {
public:
    // The house-ad unit id of the banner to try: a prompt until the test deployment's id is set.
    std::string BANNER_ID = "BANNER ID를 입력해 주세요. - ANDROID";
    Ref<Text> text;
    std::shared_ptr<Client> client;

    void Start() override;

    void ReadyAd();
    void CreateAd();
    void RemoveBanner();
    void CreatePoint();

    void OnInit(bool isInit, const std::string& message);
    void OnError(int product, const std::string& message, const std::string& detail);
    void OnReady(int product, bool success, const std::string& message);
    void OnCreate(int product, bool success, const std::string& message);
    void OnReward(int product, const std::string& reward, int count);
    void OnClose(int product, const std::string& medID);

    static void Describe(Fields<GuideMain>& f);

private:
    void Line(const std::string& line);
};

}  // namespace hf
