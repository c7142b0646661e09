// The house-ad bridge: the client's calls reach the simulated SDK's Java class by name, signature
// and argument order; the SDK's listener calls come back to the client's callbacks.
#include <gtest/gtest.h>

#include "engine/platform/JavaBridge.h"
#include "engine/ui/Graphic.h"
#include "game/ads/ClientAOS.h"
#include "game/ads/ClientDummy.h"
#include "game/ads/AdOverlay.h"
#include "game/ads/GuideMain.h"
#include "game/ads/Lumit2dClient.h"
#include "tests/game/AdsFixture.h"

namespace hf {
namespace {

using testing::AdsWorld;

// Exercises the house-ad client from both ends: a test builds a client over the fixture's world,
// sets its callbacks and sends requests, then steps frames so that the simulated SDK's answers
// arrive. Where an answer is awaited, checks before the step show that the request alone changes
// nothing on the client's side; checks after it compare the SDK's record, the screen and what the
// callbacks collected. Init has to come first, since answers reach a client through the listener
// it registers there. Later tests go through GuideMain, whose Start builds a client by itself, and
// two tests run with no SDK at all.
class HouseBridge : public AdsWorld {};

TEST_F(HouseBridge, InitTwiceReachesTheSdkOnceAndItsAnswerComesToTheCallback) {
    std::shared_ptr<Client> client = Lumit2dClient::BuildClient(w);
    std::vector<std::string> inits;
    // The flag and the message are joined into one string, so a single comparison with "true init
    // ok" checks both, and the vector's length checks that the answer came once.
    client->callbackInit = [&](bool ok, const std::string& m) { inits.push_back((ok ? "true " : "false ") + m); };
    client->Init();
    client->Init();
    EXPECT_EQ(Sdk().InitCalls(), 1);
    EXPECT_TRUE(inits.empty()) << "the SDK answers from its worker, later";
    Step(2);
    EXPECT_EQ(inits, std::vector<std::string>{"true init ok"});
}

TEST_F(HouseBridge, SetServerPassesTheServerNumberOnly) {
    std::shared_ptr<Client> client = Lumit2dClient::BuildClient(w);
    client->SetServer(Server::TEST, 7, std::string("extra"));
    client->SetServer(Server::CHANGE);
    // The recorded numbers come from the enumerators: TEST arrives as 3 and CHANGE as -1, while
    // the 7 and "extra" leave no trace.
    EXPECT_EQ(Sdk().SetServerCalls(), (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(client->GetServer(), -1);
}

TEST_F(HouseBridge, ReadyAdPassesTheProductNumberAndUnitThenAnswersReady) {
    std::shared_ptr<Client> client = Lumit2dClient::BuildClient(w);
    client->Init();
    std::vector<std::pair<int, bool>> ready;
    client->callbackReady = [&](int p, bool ok, const std::string&) { ready.emplace_back(p, ok); };
    client->ReadyAd(Product::VIDEO, kHouseVideo);
    EXPECT_EQ(Sdk().Unit(2), "") << "readiness comes with the answer";
    EXPECT_FALSE(client->IsReadyAd(Product::VIDEO));
    Step(2);
    EXPECT_EQ(Sdk().Unit(2), kHouseVideo);
    EXPECT_EQ(ready, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_TRUE(client->IsReadyAd(Product::VIDEO));
    // Readiness is kept per product: the answer for product 2 must not make product 0 look ready.
    EXPECT_FALSE(client->IsReadyAd(Product::BANNER));
}

// The point window's readiness, asked as the POINT product: offers to show once the SDK is up.
TEST_F(HouseBridge, ThePointWindowIsReadyWithItsOffersOnceInitIsAnswered) {
    std::shared_ptr<Client> client = Lumit2dClient::BuildClient(w);
    // POINT needs no ReadyAd call; the answer to Init alone makes it ready, so the question is put
    // before Init, between Init and the answer, and after it.
    EXPECT_FALSE(client->IsReadyAd(Product::POINT));
    client->Init();
    EXPECT_FALSE(client->IsReadyAd(Product::POINT)) << "not before the SDK has answered";
    Step(2);
    EXPECT_TRUE(client->IsReadyAd(Product::POINT));
    client->CreatePointWindow();
    const AdScreen::FullScreen shown = Screen().Showing();
    EXPECT_EQ(shown.kind, AdScreen::Kind::Offers);
    // Fatal because the loop below would pass without checking anything on an empty list.
    ASSERT_EQ(shown.offers.size(), 3u);
    for (const AdScreen::Offer& o : shown.offers) {
        EXPECT_NE(o.title, "");
        EXPECT_NE(o.task, "");
        EXPECT_NE(o.reward, "");
    }
    EXPECT_EQ(shown.secondsLeft, 0) << "closes at once";
    Screen().Close();
    EXPECT_EQ(Screen().Showing().kind, AdScreen::Kind::None);
    // With nothing to fill, none: the window opens empty and is not offered.
    w.SetSetting("adFill", "none");
    EXPECT_FALSE(client->IsReadyAd(Product::POINT));
    client->CreatePointWindow();
    EXPECT_TRUE(Screen().Showing().offers.empty());
}

TEST_F(HouseBridge, ACallbackWithoutAHandlerIsDropped) {
    std::shared_ptr<Client> client = Lumit2dClient::BuildClient(w);
    client->Init();
    // OnSuccess is called on ClientAOS itself, so the cast is needed; the raw pointer borrows the
    // object and client stays its owner.
    auto* aos = dynamic_cast<ClientAOS*>(client.get());
    ASSERT_NE(aos, nullptr);
    aos->OnSuccess(1, "m", "d");  // no handler: nothing happens
    int errors = 0;
    client->callbackError = [&](int, const std::string&, const std::string&) { ++errors; };
    client->ReadyAd(Product::BANNER, "BANNER ID를 입력해 주세요. - ANDROID");
    // Two steps bring two answers: the one to Init finds no callbackInit and is dropped, the one
    // to ReadyAd raises the error count to 1.
    Step(2);
    EXPECT_EQ(errors, 1) << "an unknown unit id is answered with an error";
}

TEST_F(HouseBridge, EveryBuildMakesANewClientAndTheFactoryKeepsTheLatest) {
    EXPECT_EQ(Lumit2dClient::getClient(w), nullptr);
    std::shared_ptr<Client> a = Lumit2dClient::BuildClient(w);
    std::shared_ptr<Client> b = Lumit2dClient::BuildClient(w);
    EXPECT_NE(a, b);
    EXPECT_EQ(Lumit2dClient::getClient(w), b);
    // Each client registers its own listener at its own first Init; both hear the SDK.
    int heardA = 0, heardB = 0;
    a->callbackReady = [&](int, bool, const std::string&) { ++heardA; };
    b->callbackReady = [&](int, bool, const std::string&) { ++heardB; };
    a->Init();
    b->Init();
    // The guard against a second Init belongs to each client, so two clients make two calls where
    // one client calling twice makes one.
    EXPECT_EQ(Sdk().InitCalls(), 2);
    a->ReadyAd(Product::BANNER, kHouseBanner);
    Step(2);
    EXPECT_EQ(heardA, 1);
    EXPECT_EQ(heardB, 1);
}

TEST_F(HouseBridge, AClientThatIsGoneDropsTheCallsItsListenerStillGets) {
    // Lives outside the inner scope because the handler holds it by reference and the answers only
    // arrive after that scope ends.
    int heard = 0;
    {
        std::shared_ptr<Client> gone = Lumit2dClient::BuildClient(w);
        gone->callbackReady = [&](int, bool, const std::string&) { ++heard; };
        gone->Init();
        gone->ReadyAd(Product::BANNER, kHouseBanner);
        Lumit2dClient::BuildClient(w);  // the factory lets go of the first
    }
    Step(2);
    EXPECT_EQ(heard, 0);
}

TEST(HouseBridgeWithoutSdk, TheBridgesErrorsAreLoggedAndNothingIsReady) {
    log::SetEcho(false);
    World w;
    // The fallback bridge: no Java side.
    LogCapture cap;
    std::shared_ptr<Client> client = Lumit2dClient::BuildClient(w);
    client->Init();
    client->ReadyAd(Product::VIDEO, "x");
    EXPECT_FALSE(client->IsReadyAd(Product::VIDEO));
    EXPECT_EQ(client->GetServer(), -1);
    EXPECT_TRUE(cap.Contains("Lumit2d: no Java side"));
    EXPECT_TRUE(cap.Contains("Client AOS"));
}

TEST(HouseBridgeDummy, NothingIsReadyAndTheServerIsMinusOne) {
    ClientDummy dummy;
    for (Product p : {Product::BANNER, Product::INTERSTITIAL, Product::VIDEO, Product::POINT}) EXPECT_FALSE(dummy.IsReadyAd(p));
    EXPECT_EQ(dummy.GetServer(), -1);
    dummy.Init();
    dummy.SetServer(Server::TEST, 1, 2);
    dummy.CreateAd(Product::BANNER);
    EXPECT_EQ(dummy.GetServer(), -1);
}

// ---- the house-ad test screen ----

class HouseAdTestScreen : public AdsWorld {
public:
    // The Text has to be attached before the Step, because Start runs in it and the callbacks
    // write their lines to that Text. The returned reference belongs to the world's object, not to
    // the caller.
    GuideMain& Make() {
        GameObject& go = w.CreateObject("GuideMain");
        line = &w.CreateObject("Line").AddComponent<Text>();
        GuideMain& g = go.AddComponent<GuideMain>();
        g.text = line;
        Step();  // Start builds the client and starts the SDK
        return g;
    }
    Text* line = nullptr;
};

TEST_F(HouseAdTestScreen, EachCallbackIsOneLineInTheLogAndOnTheScreen) {
    LogCapture cap;
    GuideMain& g = Make();
    Step(3);
    EXPECT_EQ(line->text, "OnInit : True : init ok");
    // BANNER_ID must hold a known unit before ReadyAd; left as it is, it is the prompt text and
    // the SDK answers with an error.
    g.BANNER_ID = kHouseBanner;
    g.ReadyAd();
    Step(3);
    EXPECT_EQ(line->text, "OnReady : 0 : True : ready");
    g.CreateAd();
    Step(3);
    EXPECT_EQ(line->text, "OnCreate : 0 : True : banner");
    EXPECT_EQ(Screen().Banner(), "House");
    g.RemoveBanner();
    EXPECT_EQ(Screen().Banner(), "");
    g.CreatePoint();
    EXPECT_EQ(Screen().Showing().kind, AdScreen::Kind::Offers);
    EXPECT_TRUE(cap.Contains("OnInit : True : init ok"));
    EXPECT_TRUE(cap.Contains("OnCreate : 0 : True : banner"));
}

TEST_F(HouseAdTestScreen, CreateAdBeforeTheBannerIsReadyDoesNothingAndWritesNoLine) {
    GuideMain& g = Make();
    Step(3);
    // The capture starts only after the steps that bring the init answer, whose line would
    // otherwise make the empty check fail.
    LogCapture cap;
    g.CreateAd();
    Step(3);
    EXPECT_TRUE(cap.Lines().empty());
    EXPECT_EQ(Screen().Banner(), "");
}

TEST_F(HouseAdTestScreen, ThePromptAsUnitIdIsPassedUnchangedAndTheAnswerShown) {
    GuideMain& g = Make();
    Step(3);
    g.ReadyAd();
    Step(3);
    EXPECT_EQ(line->text, "OnError : 0 : readyAd : unknown unit id: BANNER ID를 입력해 주세요. - ANDROID");
}

TEST_F(HouseAdTestScreen, TheBackKeyClosesThePointWindowWithoutTheGamesSwitcher) {
    GuideMain& g = Make();
    w.CreateObject("AdOverlay").AddComponent<AdOverlay>();
    Step(3);
    g.CreatePoint();
    ASSERT_EQ(Screen().Showing().kind, AdScreen::Kind::Offers);
    InputEvent down, up;
    down.type = InputEvent::Type::KeyDown;
    down.key = Key::Escape;
    up.type = InputEvent::Type::KeyUp;
    up.key = Key::Escape;
    w.QueueInput(down);
    w.QueueInput(up);
    // Key down and key up are queued before one Step, so a whole press is handled in a single
    // frame.
    Step();
    EXPECT_EQ(Screen().Showing().kind, AdScreen::Kind::None);
}

TEST_F(HouseAdTestScreen, ASecondInitDoesNotReachTheSdk) {
    GuideMain& g = Make();
    g.client->Init();
    EXPECT_EQ(Sdk().InitCalls(), 1);
}

}  // namespace
}  // namespace hf
