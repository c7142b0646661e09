#pragma once
// The desktop's Java bridge: a registry of simulated Java classes under their real names. A stand-in
// defines its class's methods (with their JNI signatures) and the interfaces it calls back through;
// the game's calls then find them exactly as they would find the real ones, and a wrong name, a
// wrong signature or an argument of the wrong type is the error it would be on a phone.
// The engine's player class is there from the start, with its current activity.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/JavaBridge.h"

namespace hf {

class DesktopJavaBridge : public JavaSimulation {
public:
    DesktopJavaBridge();

    // ---- the registry (throws std::logic_error for a malformed signature: a stand-in's own fault) ----
    void DefineMethod(const std::string& className, const std::string& method, const std::string& signature,
                      bool isStatic, Body body) override;
    void DefineStaticField(const std::string& className, const std::string& field, const std::string& signature,
                           JavaValue value) override;
    void DefineInterface(const std::string& interfaceName,
                         const std::vector<std::pair<std::string, std::string>>& methods) override;
    size_t LiveProxies() const override;

    // ---- JavaBridge ----
    JavaResult FindClass(const std::string& className) override;
    JavaResult CallStatic(const JavaRef& cls, const std::string& method, const std::string& signature,
                          const std::vector<JavaValue>& args) override;
    JavaResult Call(const JavaRef& object, const std::string& method, const std::string& signature,
                    const std::vector<JavaValue>& args) override;
    JavaResult GetStaticField(const JavaRef& cls, const std::string& field, const std::string& signature) override;
    JavaResult NewProxy(const std::string& interfaceName, ProxyHandler handler) override;
    void ReleaseProxy(const JavaRef& proxy) override;

private:
    struct Method {
        JavaSignature parsed;
        bool isStatic = false;
        Body body;
    };
    struct SimClass {
        std::map<std::string, Method> methods;  // by name + signature
        std::map<std::string, std::pair<std::string, JavaValue>> fields;
    };
    struct Interface {
        std::map<std::string, JavaSignature> methods;  // by name + signature
    };
    class ClassObject;
    class ProxyObject;

    JavaResult Invoke(const std::string& className, const JavaRef& self, bool isStatic, const std::string& method,
                      const std::string& signature, const std::vector<JavaValue>& args);

    mutable std::mutex mutex_;  // the registry; bodies and handlers run outside it
    std::map<std::string, SimClass> classes_;
    std::map<std::string, Interface> interfaces_;
    size_t liveProxies_ = 0;
};

}  // namespace hf
