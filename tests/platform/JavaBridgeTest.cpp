// The Java bridge: signatures in JNI form, the desktop's registry of simulated classes (calls by name
// and signature, static fields, proxies) and the errors a caller gets instead of a crash.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/platform/JavaBridge.h"
#include "backend/desktop/DesktopJavaBridge.h"

namespace hf {
namespace {

using Kind = JavaSignature::Kind;

// One row of the parse table. In a row with ok false, params and result are only placeholders,
// because the test returns before it compares them.
struct SigCase {
    const char* name;
    const char* text;
    bool ok;
    std::vector<Kind> params;
    Kind result;
};

class JavaSignatureParse : public ::testing::TestWithParam<SigCase> {};

// Runs once per row and covers both outcomes: a good signature must split into the listed kinds, a
// bad one must be refused with a message.
TEST_P(JavaSignatureParse, SplitsOrRefuses) {
    const SigCase& c = GetParam();
    JavaSignature s;
    std::string why;
    // A fatal check, so that a row with the wrong outcome stops here and its unfilled signature is
    // not compared as well.
    ASSERT_EQ(JavaSignature::Parse(c.text, s, &why), c.ok) << why;
    if (!c.ok) {
        // A refusal has to quote the text it was given: for "(J)V" the message must contain
        // "(J)V", so a caller can tell which signature was wrong.
        EXPECT_NE(why.find(c.text), std::string::npos) << why;
        return;
    }
    EXPECT_EQ(s.params, c.params);
    EXPECT_EQ(s.result, c.result);
}

// Ljava/lang/String; gives Kind::String, while another L...; name gives Kind::Object. Most refused
// rows break a single rule: "(I" has no closing parenthesis, "(I)" has nothing after it, "()VV"
// has text left over. The row's name becomes the end of the test's name, so it must be unique and
// made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Cases, JavaSignatureParse,
    ::testing::Values(SigCase{"VoidNoArgs", "()V", true, {}, Kind::Void},
                      SigCase{"IntAndString", "(ILjava/lang/String;)V", true, {Kind::Int, Kind::String}, Kind::Void},
                      SigCase{"ObjectsToBool", "(Landroid/app/Activity;Lcom/x/L;)Z", true, {Kind::Object, Kind::Object}, Kind::Bool},
                      SigCase{"StringArrayToObject", "([Ljava/lang/String;Z)Lcom/x/Y;", true, {Kind::StringArray, Kind::Bool}, Kind::Object},
                      SigCase{"ReturnsString", "()Ljava/lang/String;", true, {}, Kind::String},
                      SigCase{"NoParen", "V", false, {}, Kind::Void},
                      SigCase{"Unclosed", "(I", false, {}, Kind::Void},
                      SigCase{"NoResult", "(I)", false, {}, Kind::Void},
                      SigCase{"LongNotCarried", "(J)V", false, {}, Kind::Void},
                      SigCase{"IntArrayNotCarried", "([I)V", false, {}, Kind::Void},
                      SigCase{"ObjectWithoutSemicolon", "(Ljava/lang/String)V", false, {}, Kind::Void},
                      SigCase{"VoidParameter", "(V)V", false, {}, Kind::Void},
                      SigCase{"TrailingText", "()VV", false, {}, Kind::Void}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test starts with a simulated class, an interface for proxies, the class object in calc and
// an object in instance, both obtained through the bridge's own calls. A failed check in SetUp
// keeps the test body from running with unset references.
class DesktopJavaBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag after the signature marks the method as static: getInstance is reached with
        // CallStatic on the class object, the others with Call on an instance.
        bridge.DefineMethod("com.example.Calc", "getInstance", "()Lcom/example/Calc;", true,
                            [](const JavaRef&, const std::vector<JavaValue>&) {
                                return JavaResult{JavaValue(DesktopJavaBridge::NewObject("com.example.Calc")), {}};
                            });
        // Captures the fixture to record which object the call arrived on. The body indexes a[0]
        // and a[1] unchecked, so it relies on the bridge having matched the arguments to "(II)I"
        // first.
        bridge.DefineMethod("com.example.Calc", "add", "(II)I", false, [this](const JavaRef& self, const std::vector<JavaValue>& a) {
            lastSelf = self;
            return JavaResult{JavaValue(a[0].Int() + a[1].Int()), {}};
        });
        bridge.DefineMethod("com.example.Calc", "join", "([Ljava/lang/String;)Ljava/lang/String;", false,
                            [](const JavaRef&, const std::vector<JavaValue>& a) {
                                std::string s;
                                for (const std::string& p : a[0].StringArray()) s += p;
                                return JavaResult{JavaValue(s), {}};
                            });
        // A Java exception is modelled as a failed result whose text reaches the caller; nothing
        // is thrown in C++.
        bridge.DefineMethod("com.example.Calc", "fail", "()V", false, [](const JavaRef&, const std::vector<JavaValue>&) {
            return JavaResult::Fail("IllegalStateException: not now");
        });
        // An interface has only names and signatures here; the handler given to NewProxy supplies
        // the behaviour.
        bridge.DefineInterface("com.example.Listener", {{"onEvent", "(ILjava/lang/String;)V"}, {"ask", "()Z"}});
        // Comes after the definitions, because a class nobody defined is not found.
        JavaResult cls = bridge.FindClass("com.example.Calc");
        ASSERT_TRUE(cls) << cls.error;
        calc = cls.value.Object();
        JavaResult inst = bridge.CallStatic(calc, "getInstance", "()Lcom/example/Calc;", {});
        ASSERT_TRUE(inst) << inst.error;
        instance = inst.value.Object();
    }

    DesktopJavaBridge bridge;
    // calc is the receiver for static calls and instance for the others; lastSelf is written only
    // by the body of add.
    JavaRef calc, instance, lastSelf;
};

TEST_F(DesktopJavaBridgeTest, CallsByNameAndSignatureWithEveryCarriedType) {
    JavaResult r = bridge.Call(instance, "add", "(II)I", {JavaValue(2), JavaValue(40)});
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.value.Int(), 42);
    // The sum alone would not show that the receiver was passed on, so the recorded object is
    // compared too.
    EXPECT_EQ(lastSelf, instance);
    r = bridge.Call(instance, "join", "([Ljava/lang/String;)Ljava/lang/String;", {JavaValue(std::vector<std::string>{"a", "b"})});
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.value.String(), "ab");
}

// A call that must fail, with a fragment its error has to contain; the rest of the wording is free
// to change.
struct BadCall {
    const char* name;
    const char* method;
    const char* signature;
    std::vector<JavaValue> args;
    bool isStatic;
    const char* errorHas;
};

// The first rows separate lookup from argument checks. "(I)I" with one int is consistent in
// itself, yet no add has that signature, so the lookup fails. "(II)I" with one int finds add and
// then fails on the count. Arguments are numbered from one, so {1, "2"} blames argument 2.
TEST_F(DesktopJavaBridgeTest, WrongNamesSignaturesAndArgumentsAreErrorsTheCallerSees) {
    const BadCall cases[] = {
        {"unknown method", "sub", "(II)I", {JavaValue(1), JavaValue(2)}, false, "NoSuchMethodError"},
        {"other signature", "add", "(I)I", {JavaValue(1)}, false, "NoSuchMethodError"},
        {"too few arguments", "add", "(II)I", {JavaValue(1)}, false, "1 arguments for 2"},
        {"a string for an int", "add", "(II)I", {JavaValue(1), JavaValue("2")}, false, "argument 2 is not int"},
        {"a bool for an int", "add", "(II)I", {JavaValue(true), JavaValue(2)}, false, "argument 1 is not int"},
        {"instance method called static", "add", "(II)I", {JavaValue(1), JavaValue(2)}, true, "NoSuchMethodError: static"},
        {"static method called on an instance", "getInstance", "()Lcom/example/Calc;", {}, false, "NoSuchMethodError"},
        {"malformed signature", "add", "(II", {}, false, "no ')'"},
        {"the method throws", "fail", "()V", {}, false, "IllegalStateException"},
    };
    for (const BadCall& c : cases) {
        // Static cases go to the class object, so a wrong receiver is not what makes them fail.
        JavaResult r = c.isStatic ? bridge.CallStatic(calc, c.method, c.signature, c.args)
                                  : bridge.Call(instance, c.method, c.signature, c.args);
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << c.name << ": " << r.error;
    }
    EXPECT_FALSE(bridge.FindClass("com.example.Missing"));
    // A null receiver has to come back as a failed result, even though the name, signature and
    // arguments are right.
    EXPECT_FALSE(bridge.Call(nullptr, "add", "(II)I", {JavaValue(1), JavaValue(2)}));
    EXPECT_FALSE(bridge.CallStatic(instance, "getInstance", "()Lcom/example/Calc;", {})) << "an instance is no class object";
}

// The fixture does not define this class, so the desktop bridge has to bring it and its activity
// field along by itself.
TEST_F(DesktopJavaBridgeTest, ReadsTheStaticCurrentActivityOfThePlayerClass) {
    JavaResult player = bridge.FindClass(JavaBridge::kPlayerClass);
    ASSERT_TRUE(player) << player.error;
    JavaResult activity = bridge.GetStaticField(player.value.Object(), JavaBridge::kCurrentActivityField, JavaBridge::kActivitySignature);
    ASSERT_TRUE(activity) << activity.error;
    // Checked fatally before the reference is followed on the next line.
    ASSERT_TRUE(activity.value.Object());
    EXPECT_EQ(activity.value.Object()->ClassName(), "android.app.Activity");
    // The type is part of the field lookup: the name exists, but reading it as an int must fail.
    EXPECT_FALSE(bridge.GetStaticField(player.value.Object(), "currentActivity", "I")) << "a field read with another type";
    EXPECT_FALSE(bridge.GetStaticField(player.value.Object(), "other", JavaBridge::kActivitySignature));
}

TEST_F(DesktopJavaBridgeTest, AProxyGetsItsInterfacesMethodsByNameUntilReleased) {
    std::vector<std::string> seen;
    // Notes each call as name, colon, arguments, so onEvent with 3 and "x" becomes "onEvent:3x"
    // and ask becomes "ask:". The handler holds seen by reference, so seen has to outlive the
    // calls.
    JavaResult p = bridge.NewProxy("com.example.Listener", [&](const std::string& m, const std::vector<JavaValue>& a) -> JavaValue {
        seen.push_back(m + ":" + (a.empty() ? std::string() : std::to_string(a[0].Int()) + a[1].String()));
        if (m == "ask") return JavaValue(true);
        // An empty value serves as the result of a void method.
        return {};
    });
    ASSERT_TRUE(p) << p.error;
    JavaRef proxy = p.value.Object();
    EXPECT_EQ(bridge.LiveProxies(), 1u);
    EXPECT_TRUE(bridge.Call(proxy, "onEvent", "(ILjava/lang/String;)V", {JavaValue(3), JavaValue("x")}));
    JavaResult asked = bridge.Call(proxy, "ask", "()Z", {});
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked.value.Bool());
    EXPECT_FALSE(bridge.Call(proxy, "onOther", "()V", {})) << "not a method of the interface";
    // The first argument is a string where the signature has an int. This call and the unknown
    // method before it must be stopped ahead of the handler, which the two entries in seen
    // confirm.
    EXPECT_FALSE(bridge.Call(proxy, "onEvent", "(ILjava/lang/String;)V", {JavaValue("3"), JavaValue("x")}));
    EXPECT_EQ(seen, (std::vector<std::string>{"onEvent:3x", "ask:"}));

    // Releasing twice is deliberate: the second call must change nothing, and the unsigned count
    // must stay at 0 and not wrap.
    bridge.ReleaseProxy(proxy);
    bridge.ReleaseProxy(proxy);
    EXPECT_EQ(bridge.LiveProxies(), 0u);
    // The test still holds its reference after the release, so the call has a receiver but must
    // fail and leave seen at two entries.
    JavaResult late = bridge.Call(proxy, "onEvent", "(ILjava/lang/String;)V", {JavaValue(4), JavaValue("y")});
    EXPECT_FALSE(late);
    EXPECT_NE(late.error.find("released"), std::string::npos);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(bridge.NewProxy("com.example.NoSuchListener", nullptr));
}

// Nothing is registered in this World, so Get hands out the fallback bridge, which answers with
// errors where a real one would look things up.
TEST(JavaBridgeFallback, EveryLookupFailsWithoutAJavaSide) {
    World world;
    JavaBridge& bridge = Platform(world).Get<JavaBridge>();
    JavaResult r = bridge.FindClass(JavaBridge::kPlayerClass);
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("no Java side"), std::string::npos);
    EXPECT_FALSE(bridge.Call(nullptr, "x", "()V", {}));
    EXPECT_FALSE(bridge.NewProxy("a.B", nullptr));
}

}  // namespace
}  // namespace hf
