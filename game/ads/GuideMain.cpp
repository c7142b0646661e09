/*
 * Drives one house-ad client by hand and prints what it reports. Start builds the client, fills
 * its callback fields with lambdas that repost each call to the World, and calls Init last. A
 * posted call runs the matching handler, which formats one line and passes it to Line. The button
 * methods test the client pointer first, so a press before Start has built it does nothing.
 */
#include "game/ads/GuideMain.h"

#include <functional>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/ads/Lumit2dClient.h"

namespace hf {

namespace {
const char* TrueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

void GuideMain::Start() {
    client = Lumit2dClient::BuildClient(world());
    World* w = &world();
    Ref<GuideMain> self(this);
    // Each callback goes through this wrapper, so its handler runs from the World's queue and not
    // inside the SDK's call. The Ref is resolved when the posted function runs, so a call queued
    // before this component went away is dropped.
    auto post = [w, self](std::function<void(GuideMain&)> fn) {
        w->Post([self, fn = std::move(fn)] {
            if (GuideMain* g = self.Get()) fn(*g);
        });
    };
    // The strings come in as references that may end with the callback, so [=] copies them into
    // the posted function.
    client->callbackInit = [post](bool i, const std::string& m) { post([=](GuideMain& g) { g.OnInit(i, m); }); };
    client->callbackError = [post](int p, const std::string& m, const std::string& d) { post([=](GuideMain& g) { g.OnError(p, m, d); }); };
    client->callbackReady = [post](int p, bool ok, const std::string& m) { post([=](GuideMain& g) { g.OnReady(p, ok, m); }); };
    client->callbackCreate = [post](int p, bool ok, const std::string& m) { post([=](GuideMain& g) { g.OnCreate(p, ok, m); }); };
    client->callbackReward = [post](int p, const std::string& r, int n) { post([=](GuideMain& g) { g.OnReward(p, r, n); }); };
    client->callbackClose = [post](int p, const std::string& id) { post([=](GuideMain& g) { g.OnClose(p, id); }); };
    client->Init();
}

void GuideMain::ReadyAd() {
    if (client) client->ReadyAd(Product::BANNER, BANNER_ID);
}

void GuideMain::CreateAd() {
    // Readiness is asked at the moment of the press: before the banner is ready nothing is shown
    // and no line is written.
    if (client && client->IsReadyAd(Product::BANNER)) client->CreateAd(Product::BANNER);
}

void GuideMain::RemoveBanner() {
    if (client) client->RemoveBanner();
}

void GuideMain::CreatePoint() {
    if (client) client->CreatePointWindow();
}

// The log keeps every line, while the text holds just the latest one. A screen without the text
// still logs.
void GuideMain::Line(const std::string& line) {
    log::Write(line);
    if (Text* t = text.Get()) t->text = line;
}

void GuideMain::OnInit(bool isInit, const std::string& message) { Line(std::string("OnInit : ") + TrueFalse(isInit) + " : " + message); }
void GuideMain::OnError(int product, const std::string& message, const std::string& detail) {
    Line("OnError : " + std::to_string(product) + " : " + message + " : " + detail);
}
// The product is printed as its number, so a ready banner gives "OnReady : 0 : True : " and then
// the message.
void GuideMain::OnReady(int product, bool success, const std::string& message) {
    Line("OnReady : " + std::to_string(product) + " : " + TrueFalse(success) + " : " + message);
}
void GuideMain::OnCreate(int product, bool success, const std::string& message) {
    Line("OnCreate : " + std::to_string(product) + " : " + TrueFalse(success) + " : " + message);
}
void GuideMain::OnReward(int product, const std::string& reward, int count) {
    Line("OnReward : " + std::to_string(product) + " : " + reward + " : " + std::to_string(count));
}
void GuideMain::OnClose(int product, const std::string& medID) { Line("OnClose : " + std::to_string(product) + " : " + medID); }

void GuideMain::Describe(Fields<GuideMain>& f) {
    f.Field("BANNER_ID", &GuideMain::BANNER_ID)
        .Field("text", &GuideMain::text)
        .Method("ReadyAd", &GuideMain::ReadyAd)
        .Method("CreateAd", &GuideMain::CreateAd)
        .Method("RemoveBanner", &GuideMain::RemoveBanner)
        .Method("CreatePoint", &GuideMain::CreatePoint);
}

}  // namespace hf
