/*
 * Carries the Client operations to the Java SDK and the SDK's answers back. The constructor looks
 * up the current activity and the SDK singleton, Init hands the SDK a proxy listener, and the
 * operations go through Call with a JNI method name and signature. In the other direction the
 * listener calls the On methods, which pass their arguments on to the callback fields, so a user
 * sets those before Init to miss nothing.
 */
#include "game/ads/ClientAOS.h"

#include "engine/core/Log.h"
#include "game/ads/Lumit2dListener.h"

namespace hf {

namespace {
// Java takes the product as a plain int, so VIDEO, for example, crosses as 2.
int32_t Wire(Product p) { return static_cast<int32_t>(p); }
}  // namespace

// The two lookups are independent: without the player class only playerClass and activity stay
// unset, while without the SDK class or its instance lumit2d stays null, which is what the
// operations test.
ClientAOS::ClientAOS(JavaBridge& bridge) : bridge_(bridge) {
    if (JavaResult player = bridge_.FindClass(JavaBridge::kPlayerClass)) {
        playerClass = player.value.Object();
        JavaResult a = bridge_.GetStaticField(playerClass, JavaBridge::kCurrentActivityField, JavaBridge::kActivitySignature);
        if (a) activity = a.value.Object();
        else log::Write("Lumit2d: " + a.error);
    } else {
        log::Write("Lumit2d: " + player.error);
    }
    if (JavaResult cls = bridge_.FindClass(kClass)) {
        JavaResult inst = bridge_.CallStatic(cls.value.Object(), "getInstance", "()Lcom/halvo/aos_lumit2d_sdk/Lumit2d;", {});
        if (inst) lumit2d = inst.value.Object();
        else log::Write("Lumit2d: " + inst.error);
    } else {
        log::Write("Lumit2d: " + cls.error);
    }
    log::Write("Client AOS");
}

// One failure path for the operations. Without an SDK object it fails without a log line, since
// the constructor has logged the failed lookup once already; a failed bridge call is logged here,
// so callers need not do it.
JavaResult ClientAOS::Call(const char* method, const char* signature, const std::vector<JavaValue>& args) {
    if (!lumit2d) return JavaResult::Fail("no SDK object");
    JavaResult r = bridge_.Call(lumit2d, method, signature, args);
    if (!r) log::Write("Lumit2d: " + r.error);
    return r;
}

void ClientAOS::Init() {
    // A repeated Init must not register a second listener with the SDK.
    if (isInit) return;
    isInit = true;
    // weak_from_this finds an owner only if a shared_ptr holds this client; otherwise the proxy
    // would get an empty target and drop its calls.
    JavaResult proxy = Lumit2dListener::MakeProxy(bridge_, std::weak_ptr<ILumit2d>(weak_from_this().lock()));
    if (!proxy) {
        log::Write("Lumit2d: " + proxy.error);
        return;
    }
    listener_ = proxy.value.Object();
    Call("init", "(Landroid/app/Activity;Lcom/halvo/aos_lumit2d_sdk/listener/IListenerLumit2d;)V", {JavaValue(activity), JavaValue(listener_)});
}

void ClientAOS::ReadyAd(Product type, const std::string& medID) {
    Call("readyAd", "(ILjava/lang/String;)V", {JavaValue(Wire(type)), JavaValue(medID)});
}

bool ClientAOS::IsReadyAd(Product type) {
    if (!lumit2d) return false;
    return Call("isReadyAd", "(I)Z", {JavaValue(Wire(type))}).value.Bool();
}

void ClientAOS::CreateAd(Product type) { Call("createAd", "(I)V", {JavaValue(Wire(type))}); }
void ClientAOS::RemoveBanner() { Call("removeBanner", "()V", {}); }
void ClientAOS::CreatePointWindow() { Call("createPointWindow", "()V", {}); }

void ClientAOS::SetServer(Server server, const std::vector<std::any>&) {
    Call("setServer", "(I)V", {JavaValue(static_cast<int32_t>(server))});
}

int32_t ClientAOS::GetServer() {
    // -1 stands for no answer here and after a failed call, the same value ClientDummy gives.
    if (!lumit2d) return -1;
    JavaResult r = Call("getServer", "()I", {});
    return r ? r.value.Int() : -1;
}

// Calling an empty std::function throws, so each On method tests its field first.
void ClientAOS::OnInit(bool init, const std::string& message) {
    if (callbackInit) callbackInit(init, message);
}
void ClientAOS::OnSuccess(int product, const std::string& message, const std::string& detail) {
    if (callbackSuccess) callbackSuccess(product, message, detail);
}
void ClientAOS::OnError(int product, const std::string& message, const std::string& detail) {
    if (callbackError) callbackError(product, message, detail);
}
void ClientAOS::OnReady(int product, bool success, const std::string& message) {
    if (callbackReady) callbackReady(product, success, message);
}
void ClientAOS::OnCreate(int product, bool success, const std::string& message) {
    if (callbackCreate) callbackCreate(product, success, message);
}
void ClientAOS::OnReward(int product, const std::string& reward, int count) {
    if (callbackReward) callbackReward(product, reward, count);
}
void ClientAOS::OnClose(int product, const std::string& medID) {
    if (callbackClose) callbackClose(product, medID);
}

}  // namespace hf
