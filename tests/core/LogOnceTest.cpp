// Logging once per World: repeated faults (a designer reference missing in a per-frame path) leave
// one line naming the component, its object's path and the field.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/LogOnce.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf::test {
namespace {

class Holder : public Component {
public:
    static void Describe(Fields<Holder>& f) { f.Field("target", &Holder::target); }
    Ref<GameObject> target;
};

class LogOnceTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        Registry::Get().Register<Holder>("Holder");
    }
};

TEST_F(LogOnceTest, TheSameLineIsWrittenOncePerWorld) {
    LogCapture cap;
    {
        World w;
        EXPECT_TRUE(LogOnce(w, "a fault"));
        EXPECT_FALSE(LogOnce(w, "a fault"));
        EXPECT_TRUE(LogOnce(w, "another fault"));
    }
    World fresh;
    EXPECT_TRUE(LogOnce(fresh, "a fault")) << "a new World starts clean";
    EXPECT_EQ(cap.Count("a fault"), 2u);
    EXPECT_EQ(cap.Count("another fault"), 1u);
}

TEST_F(LogOnceTest, AMissingReferenceIsLoggedOnceWithTheObjectsPath) {
    World w;
    GameObject& parent = w.CreateObject("IngameWin");
    GameObject& child = w.CreateObject("Manager", &parent.transform());
    Holder& h = child.AddComponent<Holder>();
    LogCapture cap;

    // Unset, then asked for every frame: one line.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Need(h, h.target, "target"), nullptr);
    EXPECT_EQ(cap.Count("Holder IngameWin/Manager: target is not set"), 1u);

    // Set: its target, silently.
    GameObject& t = w.CreateObject("Target");
    h.target.Reset(&t);
    EXPECT_EQ(Need(h, h.target, "target"), &t);

    // Its target destroyed: missing again, under the same line already written.
    w.DestroyImmediate(&t);
    EXPECT_EQ(Need(h, h.target, "target"), nullptr);
    EXPECT_EQ(cap.Lines().size(), 1u);
    EXPECT_EQ(Need(h, h.target, "other"), nullptr);
    EXPECT_EQ(cap.Count("Holder IngameWin/Manager: other is not set"), 1u) << "each field has its line";
}

}  // namespace
}  // namespace hf::test
