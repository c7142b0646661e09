/*
 * Turns JNI signatures into the few kinds the bridge carries, checks arguments and results against
 * them, and supplies the bridge whose calls fail where there is no Java. Parsing walks the text
 * once with a shared index: parameters and result go through the same type reader, which moves the
 * index past what it took. The checks then compare values with the parsed kinds by position.
 */
#include "engine/platform/JavaBridge.h"

#include "engine/core/Log.h"

namespace hf {

namespace {

using Kind = JavaSignature::Kind;

// One type at `text[i]`; advances `i` past it.
bool ParseType(const std::string& text, size_t& i, Kind& out, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = "signature \"" + text + "\": " + reason;
        return false;
    };
    if (i >= text.size()) return fail("ends inside a type");
    const char c = text[i];
    if (c == 'I') { ++i; out = Kind::Int; return true; }
    if (c == 'Z') { ++i; out = Kind::Bool; return true; }
    if (c == 'V') { ++i; out = Kind::Void; return true; }
    bool array = false;
    // `at` steps over a '[' while `i` stays on the type's first character, so a failure leaves `i`
    // unmoved and "[I" is reported as type '['.
    size_t at = i;
    if (c == '[') {
        array = true;
        ++at;
    }
    if (at >= text.size() || text[at] != 'L') return fail(std::string("type '") + text[i] + "' is not carried by the bridge");
    // For "Ljava/lang/String;" with `at` 0, `end` is 17, the name is the 16 characters between,
    // and `i` moves on to 18.
    const size_t end = text.find(';', at);
    if (end == std::string::npos || end == at + 1) return fail("an object type without its class name and ';'");
    const std::string name = text.substr(at + 1, end - at - 1);
    i = end + 1;
    if (array) {
        if (name != "java/lang/String") return fail("only String[] arrays are carried");
        out = Kind::StringArray;
    } else {
        out = name == "java/lang/String" ? Kind::String : Kind::Object;
    }
    return true;
}

// A void value stands for null, so it fits the reference kinds (String, String[], object) but not
// int or boolean.
bool Fits(Kind k, const JavaValue& v) {
    switch (k) {
        case Kind::Void: return v.IsVoid();
        case Kind::Int: return v.IsInt();
        case Kind::Bool: return v.IsBool();
        case Kind::String: return v.IsString() || v.IsVoid();
        case Kind::StringArray: return v.IsStringArray() || v.IsVoid();
        case Kind::Object: return v.IsObject() || v.IsVoid();  // null
    }
    return false;
}

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Void: return "void";
        case Kind::Int: return "int";
        case Kind::Bool: return "boolean";
        case Kind::String: return "String";
        case Kind::StringArray: return "String[]";
        case Kind::Object: return "an object";
    }
    return "?";
}

class NoJavaBridge : public JavaBridge {
public:
    JavaResult FindClass(const std::string& className) override { return Fail("class " + className); }
    JavaResult CallStatic(const JavaRef&, const std::string& method, const std::string&, const std::vector<JavaValue>&) override {
        return Fail("static method " + method);
    }
    JavaResult Call(const JavaRef&, const std::string& method, const std::string&, const std::vector<JavaValue>&) override {
        return Fail("method " + method);
    }
    JavaResult GetStaticField(const JavaRef&, const std::string& field, const std::string&) override { return Fail("field " + field); }
    JavaResult NewProxy(const std::string& interfaceName, ProxyHandler) override { return Fail("interface " + interfaceName); }
    // Nothing to drop, since NewProxy here never hands out a proxy.
    void ReleaseProxy(const JavaRef&) override {}

private:
    JavaResult Fail(const std::string& what) {
        if (!said_) {
            said_ = true;
            log::Write("JavaBridge: no Java side on this platform; calls fail");
        }
        // The log line comes once, but each failed call still returns its own error naming what
        // was asked for.
        return JavaResult::Fail("no Java side on this platform (" + what + ")");
    }
    bool said_ = false;
};

}  // namespace

bool JavaSignature::Parse(const std::string& text, JavaSignature& out, std::string* why) {
    // Cleared first so that nothing of an earlier parse remains; after a failure it may hold the
    // parameters read so far.
    out = {};
    if (text.empty() || text[0] != '(') {
        if (why) *why = "signature \"" + text + "\": does not start with '('";
        return false;
    }
    size_t i = 1;
    while (i < text.size() && text[i] != ')') {
        Kind k;
        if (!ParseType(text, i, k, why)) return false;
        // The type reader accepts 'V' because it is valid as a result, so it has to be refused
        // here.
        if (k == Kind::Void) {
            if (why) *why = "signature \"" + text + "\": a parameter of type void";
            return false;
        }
        out.params.push_back(k);
    }
    // The loop also stops at the end of the text, as for "(I", and the result must not be read
    // then.
    if (i >= text.size()) {
        if (why) *why = "signature \"" + text + "\": no ')'";
        return false;
    }
    ++i;
    // In "(I)V" the result is read at index 3 and leaves `i` at 4, the text's size; anything
    // longer is refused below.
    if (!ParseType(text, i, out.result, why)) return false;
    if (i != text.size()) {
        if (why) *why = "signature \"" + text + "\": text after the result type";
        return false;
    }
    return true;
}

std::string JavaSignature::Check(const std::vector<JavaValue>& args) const {
    // The counts are compared first, because the loop below indexes both lists with one counter.
    if (args.size() != params.size())
        return std::to_string(args.size()) + " arguments for " + std::to_string(params.size()) + " parameters";
    for (size_t i = 0; i < args.size(); ++i)
        if (!Fits(params[i], args[i])) return "argument " + std::to_string(i + 1) + " is not " + KindName(params[i]);
    return {};
}

bool JavaSignature::ResultFits(const JavaValue& v) const { return Fits(result, v); }

std::unique_ptr<JavaBridge> JavaBridge::Fallback(World&) { return std::make_unique<NoJavaBridge>(); }

}  // namespace hf
