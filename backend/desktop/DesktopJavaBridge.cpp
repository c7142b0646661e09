/*
 * Looks up simulated methods, fields and interfaces by exact name and signature, and checks
 * arguments and results against the parsed signature. Class methods go through Invoke, which
 * CallStatic and the ordinary side of Call share; a call on a proxy goes to the handler stored in
 * that proxy. One mutex guards the registry and another each proxy's handler, and both are let go
 * before a body or handler runs, so these can call back into the bridge. Definitions must come
 * before the calls that need them, or the lookup fails.
 */
#include "backend/desktop/DesktopJavaBridge.h"

#include <stdexcept>

namespace hf {

// What FindClass hands out: name is the simulated class that CallStatic and GetStaticField search,
// while the object's own class is java.lang.Class.
class DesktopJavaBridge::ClassObject : public JavaObject {
public:
    explicit ClassObject(std::string name) : JavaObject("java.lang.Class"), name(std::move(name)) {}
    std::string name;
};

// Carries the interface's name as its class name, which is how Call finds the method table. The
// handler has its own mutex because a release and a call may come from different threads.
class DesktopJavaBridge::ProxyObject : public JavaObject {
public:
    ProxyObject(std::string iface, ProxyHandler h) : JavaObject(iface), handler(std::move(h)) {}
    std::mutex mutex;
    ProxyHandler handler;  // empty once released
};

namespace {

JavaSignature ParseOrThrow(const std::string& signature) {
    JavaSignature parsed;
    std::string why;
    if (!JavaSignature::Parse(signature, parsed, &why)) throw std::logic_error(why);
    return parsed;
}

}  // namespace

DesktopJavaBridge::DesktopJavaBridge() {
    // This also creates the class entry, so FindClass knows the player class before any method is
    // defined on it.
    DefineStaticField(kPlayerClass, kCurrentActivityField, kActivitySignature, JavaValue(NewObject("android.app.Activity")));
}

void DesktopJavaBridge::DefineMethod(const std::string& className, const std::string& method, const std::string& signature,
                                     bool isStatic, Body body) {
    // Parsed before the lock and the map are touched, so a malformed signature throws with the
    // registry unchanged.
    Method m{ParseOrThrow(signature), isStatic, std::move(body)};
    std::lock_guard lock(mutex_);
    // The joined key lets overloads live side by side, such as run()V and run(I)V; defining the
    // same pair again replaces the earlier body.
    classes_[className].methods[method + signature] = std::move(m);
}

void DesktopJavaBridge::DefineStaticField(const std::string& className, const std::string& field, const std::string& signature,
                                          JavaValue value) {
    std::lock_guard lock(mutex_);
    // Keyed by name alone; the signature is kept beside the value for GetStaticField to compare.
    classes_[className].fields[field] = {signature, std::move(value)};
}

void DesktopJavaBridge::DefineInterface(const std::string& interfaceName,
                                        const std::vector<std::pair<std::string, std::string>>& methods) {
    Interface iface;
    for (const auto& [name, signature] : methods) iface.methods[name + signature] = ParseOrThrow(signature);
    std::lock_guard lock(mutex_);
    interfaces_[interfaceName] = std::move(iface);
}

size_t DesktopJavaBridge::LiveProxies() const {
    std::lock_guard lock(mutex_);
    return liveProxies_;
}

JavaResult DesktopJavaBridge::FindClass(const std::string& className) {
    std::lock_guard lock(mutex_);
    if (!classes_.count(className)) return JavaResult::Fail("ClassNotFoundException: " + className);
    return {JavaValue(JavaRef(std::make_shared<ClassObject>(className))), {}};
}

JavaResult DesktopJavaBridge::Invoke(const std::string& className, const JavaRef& self, bool isStatic, const std::string& method,
                                     const std::string& signature, const std::vector<JavaValue>& args) {
    const std::string what = className + "." + method + signature;
    JavaSignature parsed;
    std::string why;
    if (!JavaSignature::Parse(signature, parsed, &why)) return JavaResult::Fail(what + ": " + why);
    Body body;
    {
        std::lock_guard lock(mutex_);
        auto c = classes_.find(className);
        if (c == classes_.end()) return JavaResult::Fail("ClassNotFoundException: " + className);
        auto m = c->second.methods.find(method + signature);
        // A static method called as an instance one, or the reverse, counts as missing, since JNI
        // looks the two up separately.
        if (m == c->second.methods.end() || m->second.isStatic != isStatic)
            return JavaResult::Fail(std::string("NoSuchMethodError: ") + (isStatic ? "static " : "") + what);
        // A copy, so the body stays valid outside the lock even if the method is redefined
        // meanwhile.
        body = m->second.body;
    }
    if (std::string bad = parsed.Check(args); !bad.empty()) return JavaResult::Fail(what + ": " + bad);
    JavaResult r = body ? body(self, args) : JavaResult{};
    // A failure from the body passes through as it is; only a successful value is held to the
    // signature.
    if (r && !parsed.ResultFits(r.value)) return JavaResult::Fail(what + ": the simulated method returned a value of another type");
    return r;
}

JavaResult DesktopJavaBridge::CallStatic(const JavaRef& cls, const std::string& method, const std::string& signature,
                                         const std::vector<JavaValue>& args) {
    auto* c = dynamic_cast<ClassObject*>(cls.get());
    if (!c) return JavaResult::Fail("CallStatic " + method + ": not a class object");
    return Invoke(c->name, nullptr, true, method, signature, args);
}

JavaResult DesktopJavaBridge::Call(const JavaRef& object, const std::string& method, const std::string& signature,
                                   const std::vector<JavaValue>& args) {
    if (!object) return JavaResult::Fail("NullPointerException: " + method + signature + " on null");
    auto* proxy = dynamic_cast<ProxyObject*>(object.get());
    // The object's own class name is the only one searched; there is no walk up to a superclass.
    if (!proxy) return Invoke(object->ClassName(), object, false, method, signature, args);

    const std::string what = proxy->ClassName() + "." + method + signature;
    JavaSignature parsed;
    {
        std::lock_guard lock(mutex_);
        auto i = interfaces_.find(proxy->ClassName());
        if (i == interfaces_.end()) return JavaResult::Fail("ClassNotFoundException: " + proxy->ClassName());
        auto m = i->second.methods.find(method + signature);
        if (m == i->second.methods.end()) return JavaResult::Fail("NoSuchMethodError: " + what);
        parsed = m->second;
    }
    if (std::string bad = parsed.Check(args); !bad.empty()) return JavaResult::Fail(what + ": " + bad);
    ProxyHandler handler;
    {
        std::lock_guard lock(proxy->mutex);
        // Copied here and called after the lock is gone, so a handler may release its own proxy. A
        // release that comes after this copy does not stop the call under way.
        handler = proxy->handler;
    }
    if (!handler) return JavaResult::Fail(what + ": the proxy was released");
    JavaValue v = handler(method, args);
    if (!parsed.ResultFits(v)) return JavaResult::Fail(what + ": the proxy's handler returned a value of another type");
    return {std::move(v), {}};
}

JavaResult DesktopJavaBridge::GetStaticField(const JavaRef& cls, const std::string& field, const std::string& signature) {
    auto* c = dynamic_cast<ClassObject*>(cls.get());
    if (!c) return JavaResult::Fail("GetStaticField " + field + ": not a class object");
    std::lock_guard lock(mutex_);
    auto k = classes_.find(c->name);
    if (k == classes_.end()) return JavaResult::Fail("ClassNotFoundException: " + c->name);
    auto f = k->second.fields.find(field);
    // A field of the right name but another signature is reported as missing too.
    if (f == k->second.fields.end() || f->second.first != signature)
        return JavaResult::Fail("NoSuchFieldError: " + c->name + "." + field + " " + signature);
    return {f->second.second, {}};
}

JavaResult DesktopJavaBridge::NewProxy(const std::string& interfaceName, ProxyHandler handler) {
    std::lock_guard lock(mutex_);
    if (!interfaces_.count(interfaceName)) return JavaResult::Fail("ClassNotFoundException: " + interfaceName);
    // Lowered in ReleaseProxy and not by a destructor, so a proxy dropped without a release still
    // counts as live.
    ++liveProxies_;
    return {JavaValue(JavaRef(std::make_shared<ProxyObject>(interfaceName, std::move(handler)))), {}};
}

void DesktopJavaBridge::ReleaseProxy(const JavaRef& proxy) {
    auto* p = dynamic_cast<ProxyObject*>(proxy.get());
    if (!p) return;
    bool was;
    {
        std::lock_guard l(p->mutex);
        // Tells whether this call emptied the handler, so a second release leaves the count alone.
        // The two locks are taken one after the other, never nested.
        was = static_cast<bool>(p->handler);
        p->handler = nullptr;
    }
    if (was) {
        std::lock_guard lock(mutex_);
        --liveProxies_;
    }
}

std::unique_ptr<JavaSimulation> MakeSimulatedJavaBridge() { return std::make_unique<DesktopJavaBridge>(); }

}  // namespace hf
