#pragma once
// The bridge to the Java side of the phone's OS: find a class by its Java name, call static and
// instance methods by name and JNI signature, read a static field, and implement a Java interface by
// a proxy whose methods arrive by name. The desktop has no Java; its bridge is a registry of
// simulated classes under their real names (JavaSimulation below, backend/desktop's), so that every call is
// checked at the level of names and signatures. A class, method or field that is not there, or an
// argument that does not fit the signature, is an error the caller gets back, never a crash.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/platform/Services.h"

namespace hf {

// A Java object (a class object, an instance, a proxy); the bridge's implementation derives from it.
class JavaObject {
public:
    explicit JavaObject(std::string className) : className_(std::move(className)) {}
    virtual ~JavaObject() = default;
    const std::string& ClassName() const { return className_; }

private:
    std::string className_;
};
using JavaRef = std::shared_ptr<JavaObject>;

// An argument or a result: void/null, int, boolean, String, String[] or an object.
class JavaValue {
public:
    JavaValue() = default;
    JavaValue(int32_t i) : v_(i) {}
    JavaValue(bool b) : v_(b) {}
    JavaValue(std::string s) : v_(std::move(s)) {}
    JavaValue(const char* s) : v_(std::string(s)) {}
    JavaValue(std::vector<std::string> a) : v_(std::move(a)) {}
    JavaValue(JavaRef o) : v_(std::move(o)) {}

    bool IsVoid() const { return v_.index() == 0; }
    bool IsInt() const { return std::holds_alternative<int32_t>(v_); }
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsStringArray() const { return std::holds_alternative<std::vector<std::string>>(v_); }
    bool IsObject() const { return std::holds_alternative<JavaRef>(v_); }
    // The value, or the type's zero when it holds something else.
    int32_t Int() const { return IsInt() ? std::get<int32_t>(v_) : 0; }
    bool Bool() const { return IsBool() && std::get<bool>(v_); }
    std::string String() const { return IsString() ? std::get<std::string>(v_) : std::string(); }
    std::vector<std::string> StringArray() const { return IsStringArray() ? std::get<std::vector<std::string>>(v_) : std::vector<std::string>(); }
    JavaRef Object() const { return IsObject() ? std::get<JavaRef>(v_) : nullptr; }

private:
    std::variant<std::monostate, int32_t, bool, std::string, std::vector<std::string>, JavaRef> v_;
};

// What a call gives back: a value, or why there is none.
struct JavaResult {
    JavaValue value;
    std::string error;  // empty on success

    explicit operator bool() const { return error.empty(); }
    static JavaResult Fail(std::string why) { return {JavaValue(), std::move(why)}; }
};

// A method signature in JNI form, e.g. "(ILjava/lang/String;)V", split into the kinds the bridge
// carries. Only what JavaValue holds is taken: I, Z, java.lang.String, String[] and objects.
struct JavaSignature {
    enum class Kind { Void, Int, Bool, String, StringArray, Object };
    std::vector<Kind> params;
    Kind result = Kind::Void;

    // False (with the reason) for a malformed signature or a type the bridge does not carry.
    static bool Parse(const std::string& text, JavaSignature& out, std::string* why);
    // Empty when `args` fit the parameters; otherwise which one does not (an object may be null).
    std::string Check(const std::vector<JavaValue>& args) const;
    // Whether `v` is a value of the result kind.
    bool ResultFits(const JavaValue& v) const;
};

class JavaBridge : public Service {
public:
    // Called with the Java method's name and its arguments; returns the method's result.
    using ProxyHandler = std::function<JavaValue(const std::string& method, const std::vector<JavaValue>& args)>;

    // The class object of `className` ("com.example.Foo").
    virtual JavaResult FindClass(const std::string& className) = 0;
    virtual JavaResult CallStatic(const JavaRef& cls, const std::string& method, const std::string& signature,
                                  const std::vector<JavaValue>& args) = 0;
    // An instance method; on a proxy, the interface's method reaches the proxy's handler.
    virtual JavaResult Call(const JavaRef& object, const std::string& method, const std::string& signature,
                            const std::vector<JavaValue>& args) = 0;
    virtual JavaResult GetStaticField(const JavaRef& cls, const std::string& field, const std::string& signature) = 0;
    // An object implementing the Java interface `interfaceName`, its methods handed to `handler`.
    virtual JavaResult NewProxy(const std::string& interfaceName, ProxyHandler handler) = 0;
    // The proxy's handler is dropped; later calls on the proxy are errors.
    virtual void ReleaseProxy(const JavaRef& proxy) = 0;

    // The engine's player class on the Java side and its static field of the current activity.
    static constexpr const char* kPlayerClass = "org.holdfire.engine.PlayerActivity";
    static constexpr const char* kCurrentActivityField = "currentActivity";
    static constexpr const char* kActivitySignature = "Landroid/app/Activity;";

    // No Java here: every lookup fails, saying so.
    static std::unique_ptr<JavaBridge> Fallback(World& world);
};

// A bridge whose Java classes are simulated: the stand-ins define their classes' methods (with their
// JNI signatures) and the interfaces they call back through; the game's calls then find them exactly
// as they would find the real ones.
class JavaSimulation : public JavaBridge {
public:
    // A simulated method; `self` is the instance (null for a static method). An error it returns
    // is what the caller gets, as a thrown Java exception would be.
    using Body = std::function<JavaResult(const JavaRef& self, const std::vector<JavaValue>& args)>;

    // Each throws std::logic_error for a malformed signature: a stand-in's own fault.
    virtual void DefineMethod(const std::string& className, const std::string& method, const std::string& signature,
                              bool isStatic, Body body) = 0;
    virtual void DefineStaticField(const std::string& className, const std::string& field,
                                   const std::string& signature, JavaValue value) = 0;
    virtual void DefineInterface(const std::string& interfaceName,
                                 const std::vector<std::pair<std::string, std::string>>& methods) = 0;
    // Proxies made and not released.
    virtual size_t LiveProxies() const = 0;
    // A new object of a simulated class (what a simulated method returns).
    static JavaRef NewObject(const std::string& className) { return std::make_shared<JavaObject>(className); }
};

// The build's simulated bridge (the desktop's, in backend/desktop, which every build with the
// stand-ins links).
std::unique_ptr<JavaSimulation> MakeSimulatedJavaBridge();

}  // namespace hf
