/*
 * Loads UI components from small JSON snippets and checks that the fields arrive under their
 * names, and that a bad value is reported with a reason, a path and a file. Load finds the type in
 * the Registry, adds the component, reads its fields through a TestContext and then resolves the
 * object paths put aside meanwhile. Types must be registered before Load runs. The first test ends
 * with a tap, which follows a method binding from JSON through to the call.
 */
#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "engine/core/Json.h"
#include "engine/core/Transform.h"
#include "engine/ui/Types.h"

namespace hf {
using test::UiWorld;

namespace {

// Gives Hit a registered name so that the onClick binding in the JSON can find it; hits then shows
// whether the call arrived.
class UiTestCounter : public Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
    static void Describe(Fields<UiTestCounter>& f) { f.Method("Hit", &UiTestCounter::Hit); }
};

// Resolves object paths against the World once every field has been read, as a scene load does.
class TestContext : public LoadContext {
public:
    explicit TestContext(World& w) : world_(w) { file = "scenes/Test.json"; }
    void DeferObject(const std::string& path, std::function<std::string(GameObject*)> assign) override {
        deferred_.emplace_back(path, std::move(assign));
    }
    // Both overrides have a result type but no return statement, so they depend on Fail leaving by
    // an exception. No prefab or asset is on offer here, and a field that asks for one fails the
    // load.
    GameObject* Prefab(const std::string& name) override { Fail("no prefab " + name); }
    std::shared_ptr<const void> Asset(std::type_index, const std::string& name) override { Fail("no asset " + name); }
    // The lookup is checked before the setter runs, so assign gets a real object. It answers with
    // an empty string on success and with a message otherwise, which is passed on to Fail.
    void Resolve() {
        for (auto& [path, assign] : deferred_) {
            GameObject* go = world_.Find(path);
            if (!go) Fail("no object at " + path);
            if (std::string err = assign(go); !err.empty()) Fail(err);
        }
    }

private:
    World& world_;
    std::vector<std::pair<std::string, std::function<std::string(GameObject*)>>> deferred_;
};

// The component stays on the object if reading or resolving throws, because it is added first and
// not taken off again.
Component& Load(GameObject& go, const std::string& type, const Json& fields, World& w) {
    const TypeInfo* info = Registry::Get().Find(type);
    if (!info) throw std::runtime_error("unregistered " + type);
    Component* c = go.AddComponent(*info);
    TestContext ctx(w);
    info->LoadFields(info->self(c), fields, ctx);
    ctx.Resolve();
    return *c;
}

}  // namespace

TEST(UiContent, FieldsLoadByTheirNames) {
    RegisterUiTypes();
    Registry::Get().Register<UiTestCounter>("UiTestCounter");
    UiWorld ui;
    GameObject& target = ui.world.CreateObject("Target");
    auto& counter = target.AddComponent<UiTestCounter>();

    GameObject& go = ui.world.CreateObject("Btn", &ui.canvasObject->transform());
    auto& rt = static_cast<RectTransform&>(Load(go, "RectTransform", Json::parse(R"({"anchoredPosition": [10, 20], "sizeDelta": [300, 80]})"), ui.world));
    // Origin 3 is accepted because of Radial360: the limit depends on the fill method, and the
    // table in the next test refuses even 2 when no method is given.
    auto& img = static_cast<Image&>(Load(go, "Image", Json::parse(R"({"color": "#ff0000", "fillAmount": 0.5, "fillMethod": "Radial360", "fillOrigin": 3, "shape": "Circle"})"), ui.world));
    // The path names the Btn object and the button ends up with the Image found there, so the
    // Image is loaded first.
    auto& btn = static_cast<Button&>(Load(go, "Button", Json::parse(R"({"onClick": [{"target": "Target", "component": "UiTestCounter", "method": "Hit"}], "targetGraphic": "Canvas/Btn"})"), ui.world));
    GameObject& labelObject = ui.world.CreateObject("Label", &go.transform());
    auto& label = static_cast<Text&>(Load(labelObject, "Text", Json::parse(R"({"text": "GO", "fontSize": 30, "alignment": "MiddleCenter", "bold": true})"), ui.world));

    rt.Awake();
    EXPECT_EQ(go.transform().LocalPosition(), Vec3(10, 20, 0));
    EXPECT_EQ(img.color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(img.fillAmount(), 0.5f);
    EXPECT_EQ(img.fillMethod, Image::FillMethod::Radial360);
    EXPECT_EQ(img.shape, Image::Shape::Circle);
    EXPECT_EQ(btn.TargetGraphic(), &img);
    EXPECT_EQ(label.text, "GO");
    EXPECT_EQ(label.alignment, Text::Alignment::MiddleCenter);
    EXPECT_EQ(label.HorizontalAlign(), 0.5f);
    EXPECT_EQ(label.VerticalAlign(), 0.5f);
    EXPECT_TRUE(label.bold);
    EXPECT_EQ(TypeOf<Text>().SaveFields(&label)["alignment"], "MiddleCenter");

    // The button's centre: the canvas centre (960, 540) plus the anchored position (10, 20).
    ui.Tap({970, 560}, {970, 560});
    EXPECT_EQ(counter.hits, 1);
}

TEST(UiContent, BadFieldValuesAreNamed) {
    RegisterUiTypes();
    struct Case {
        const char* type;
        const char* fields;
        const char* reason;  // part of the message
        const char* path;    // where it points
    } cases[] = {
        {"Image", R"({"fillMethod": "Diagonal"})", "unknown value \"Diagonal\" (one of Horizontal, Vertical, Radial360)", "/fillMethod"},
        {"Image", R"({"fillMethod": 3})", "expected 0..2 or a name", "/fillMethod"},
        {"Image", R"({"fillAmount": 2})", "fillAmount must be within 0..1", ""},
        {"Image", R"({"fillOrigin": 2})", "fillOrigin must be within 0..1", ""},
        {"Text", R"({"alignment": -1})", "expected 0..8 or a name", "/alignment"},
        {"Text", R"({"fontSize": 0})", "fontSize must be above 0", ""},
        {"Text", R"({"text": 5})", "a text", "/text"},
        {"Canvas", R"({"referenceResolution": [0, 1080]})", "referenceResolution must be above 0", ""},
        {"Canvas", R"({"matchWidthOrHeight": 1.5})", "matchWidthOrHeight must be within 0..1", ""},
        {"Button", R"({"interactable": "yes"})", "true or false", "/interactable"},
        {"Button", R"({"colour": [1, 1, 1]})", "colour", ""},
        {"RectTransform", R"({"pivot": [0.5]})", "[x, y]", "/pivot"},
    };
    for (const Case& c : cases) {
        UiWorld ui;
        GameObject& go = ui.world.CreateObject("X", &ui.canvasObject->transform());
        try {
            Load(go, c.type, Json::parse(c.fields), ui.world);
            ADD_FAILURE() << c.type << " " << c.fields << " loaded";
        } catch (const ContentError& e) {
            // Both texts are matched as substrings. An empty expected path is found in any string,
            // so those rows check the reason and the file.
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.fields << " -> " << e.reason;
            EXPECT_NE(e.path.find(c.path), std::string::npos) << c.fields << " -> " << e.path;
            EXPECT_EQ(e.file, "scenes/Test.json");
        }
    }
}

}  // namespace hf
