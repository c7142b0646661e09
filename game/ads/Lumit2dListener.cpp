/*
 * Turns Java listener calls, which arrive as a name and an argument list, into typed calls on
 * ILumit2d. MakeProxy ties a listener to the bridge, and Handle does the matching.
 */
#include "game/ads/Lumit2dListener.h"

namespace hf {

const std::vector<std::pair<std::string, std::string>>& Lumit2dListener::Methods() {
    static const std::vector<std::pair<std::string, std::string>> methods = {
        {"onInit", "(ZLjava/lang/String;)V"},
        {"onSuccess", "(ILjava/lang/String;Ljava/lang/String;)V"},
        {"onError", "(ILjava/lang/String;Ljava/lang/String;)V"},
        {"onReady", "(IZLjava/lang/String;)V"},
        {"onCreate", "(IZLjava/lang/String;)V"},
        {"onReward", "(ILjava/lang/String;I)V"},
        {"onClose", "(ILjava/lang/String;)V"},
    };
    return methods;
}

bool Lumit2dListener::Handle(const std::string& m, const std::vector<JavaValue>& a) const {
    // Locked once for the whole call, so the target cannot be destroyed while its handler runs.
    std::shared_ptr<ILumit2d> t = iLumit2d.lock();
    // The bridge checked the arguments against the interface's signatures.
    auto at = [&](size_t i) -> const JavaValue& {
        // Static because a reference to it is returned; a missing argument reads as an empty value
        // and not past the end of the list.
        static const JavaValue none;
        return i < a.size() ? a[i] : none;
    };
    if (m == "onInit") {
        if (t) t->OnInit(at(0).Bool(), at(1).String());
    } else if (m == "onSuccess") {
        if (t) t->OnSuccess(at(0).Int(), at(1).String(), at(2).String());
    } else if (m == "onError") {
        if (t) t->OnError(at(0).Int(), at(1).String(), at(2).String());
    } else if (m == "onReady") {
        if (t) t->OnReady(at(0).Int(), at(1).Bool(), at(2).String());
    } else if (m == "onCreate") {
        if (t) t->OnCreate(at(0).Int(), at(1).Bool(), at(2).String());
    } else if (m == "onReward") {
        if (t) t->OnReward(at(0).Int(), at(1).String(), at(2).Int());
    } else if (m == "onClose") {
        if (t) t->OnClose(at(0).Int(), at(1).String());
    } else {
        // Only an unknown name ends here. A known one returns true even when the target is gone.
        return false;
    }
    return true;
}

JavaResult Lumit2dListener::MakeProxy(JavaBridge& bridge, std::weak_ptr<ILumit2d> target) {
    auto listener = std::make_shared<Lumit2dListener>(std::move(target));
    // The lambda's shared_ptr keeps the listener alive as long as the handler itself. The
    // interface's methods return void, hence the empty value.
    return bridge.NewProxy(kInterface, [listener](const std::string& method, const std::vector<JavaValue>& args) {
        listener->Handle(method, args);
        return JavaValue();
    });
}

}  // namespace hf
