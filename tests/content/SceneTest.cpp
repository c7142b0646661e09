// Loading scenes, prefabs and resources: fields of every kind, references, bindings, copies, order.
#include "engine/core/Json.h"
#include "engine/core/Transform.h"
#include "tests/content/ContentFixture.h"

namespace hf::test {
namespace {

// Paths in the fields count from the prefab's root, so "Barrel/Muzzle" is found in whichever copy
// is being built. "Bullet" names another prefab, so a test that loads this text has to write that
// file as well.
const char* kGun = R"json({
  // the root refers to its own children; "." is the root itself
  "components": [{"type": "Everything",
                  "fields": {"other": "Barrel/Muzzle", "pivot": ".", "target": "Barrel", "bullet": "Bullet"}}],
  "children": [{"name": "Barrel", "components": [{"type": "Receiver"}], "children": [{"name": "Muzzle"}]}]
})json";

// Root comes first but refers to Panel and Button further down, so references can only be resolved
// once all objects exist. Gun is placed twice, once with a name, a position and overrides and once
// bare, to tell what belongs to the copy from what belongs to the prefab.
const char* kScene = R"json({
  /* every kind of designer value */
  "objects": [
    {"name": "Root", "layer": 5,
     "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
     "components": [{"type": "Everything", "fields": {
        "flag": true, "count": 7, "speed": 2.5, "label": "hi",
        "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4], "tint": "#ff000080",
        "list": [1, 2, 3], "stats": {"hp": 10, "speed": 1.5}, "table": [{"hp": 1}, {"hp": 2, "speed": 0.5}],
        "mode": 2,
        "other": "Panel/Button", "pivot": "Panel", "target": "Panel", "group": ["Panel", "Panel/Button", null],
        "bullet": "Bullet", "clip": "Shot",
        "onClick": [{"target": "Panel", "component": "Receiver", "method": "Set", "arg": 5},
                    {"target": "Panel", "component": "Receiver", "method": "Say", "arg": "yes"},
                    {"target": "Panel", "component": "Receiver", "method": "Hit"}]}}]},
    {"name": "Panel", "components": [{"type": "Receiver", "enabled": false}], "children": [{"name": "Button"}]},
    {"name": "Hidden", "active": false},
    {"prefab": "Gun", "name": "Gun1", "transform": {"position": [0, 0, 5]},
     "fields": {"Everything": {"count": 3, "target": "Panel"}}},
    {"prefab": "Gun"}
  ]
})json";

TEST_F(ContentTest, SceneRoundTrip) {
    // The scene names these files without folder or extension: "Gun" is read from prefabs/Gun.json
    // and "Shot" from testclips/Shot.json. They must be on disk before Load runs.
    Write("prefabs/Gun.json", kGun);
    Write("prefabs/Bullet.json", R"({"components": [{"type": "Receiver"}]})");
    Write("testclips/Shot.json", R"({"length": 42})");
    std::vector<GameObject*> roots = Load(kScene);
    // One root for each entry of "objects", in file order; Button is a child and is not counted.
    // The indices below rely on this: roots[2] is Hidden and roots[4] is the second Gun.
    ASSERT_EQ(roots.size(), 5u);

    GameObject* root = world.Find("Root");
    GameObject* panel = world.Find("Panel");
    GameObject* button = world.Find("Panel/Button");
    ASSERT_TRUE(root && panel && button);
    EXPECT_EQ(roots[0], root);
    EXPECT_FALSE(roots[2]->activeSelf());
    EXPECT_EQ(world.Find("Hidden"), nullptr);  // inactive objects are not found by name

    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->transform().LocalPosition(), Vec3(1, 2, 3));
    // The angle is compared with a tolerance, while position and scale must come back exactly.
    EXPECT_NEAR(root->transform().LocalEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(root->transform().LocalScale(), Vec3(2, 2, 2));

    auto* e = root->GetComponent<Everything>();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->flag);
    EXPECT_EQ(e->count, 7);
    EXPECT_FLOAT_EQ(e->speed, 2.5f);
    EXPECT_EQ(e->label, "hi");
    EXPECT_EQ(e->v2, Vec2(1, 2));
    EXPECT_EQ(e->v3, Vec3(1, 2, 3));
    EXPECT_EQ(e->v4, Vec4(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(e->tint.r, 1.0f);
    EXPECT_FLOAT_EQ(e->tint.g, 0.0f);
    // The last two hex digits are the alpha: 80 is 128, so 128/255 or about 0.502, while ff gives
    // exactly 1.
    EXPECT_NEAR(e->tint.a, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(e->list, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(e->stats.hp, 10);
    EXPECT_FLOAT_EQ(e->stats.speed, 1.5f);
    ASSERT_EQ(e->table.size(), 2u);
    EXPECT_EQ(e->table[1].hp, 2);
    EXPECT_FLOAT_EQ(e->table[1].speed, 0.5f);
    // The scene gives the mode as the number 2, not as a name.
    EXPECT_EQ(e->mode, Mode::C);

    auto* panelTarget = panel->GetComponent<Receiver>();
    ASSERT_NE(panelTarget, nullptr);
    // The receiver is disabled in the file and still has to be found as a target, and further down
    // it still has to take the calls of onClick.
    EXPECT_FALSE(panelTarget->enabled());
    EXPECT_EQ(e->other.Get(), button);
    // The type of the field decides what a path yields: "Panel" gives a transform here, the
    // Receiver in target and the object itself in group.
    EXPECT_EQ(e->pivot.Get(), &panel->transform());
    EXPECT_EQ(e->target.Get(), panelTarget);
    ASSERT_EQ(e->group.size(), 3u);
    EXPECT_EQ(e->group[0].Get(), panel);
    EXPECT_EQ(e->group[1].Get(), button);
    // A null in the list keeps its slot as an empty reference, so the size stays 3 and later
    // elements would not shift.
    EXPECT_FALSE(e->group[2]);

    ASSERT_TRUE(e->bullet);
    EXPECT_TRUE(e->bullet->IsTemplate());
    // The field points at the shared template rather than at a copy. Comparing addresses also
    // shows that the library gives back the same template for the same name.
    EXPECT_EQ(e->bullet.Get(), &lib().Prefab(world, "Bullet"));
    ASSERT_TRUE(e->clip);
    EXPECT_EQ(e->clip->length, 42);
    EXPECT_EQ(e->clip, lib().Asset<TestClip>("Shot"));  // loaded once, shared

    // Runs the three bindings of the scene: Set gets the number 5, Say gets the text "yes", and
    // Hit is called without an argument, once.
    e->onClick.Invoke();
    EXPECT_EQ(panelTarget->lastInt, 5);
    EXPECT_EQ(panelTarget->lastText, "yes");
    EXPECT_EQ(panelTarget->hits, 1);

    // The placed copy: overrides applied, references inside the prefab follow the copy.
    GameObject* gun = world.Find("Gun1");
    ASSERT_NE(gun, nullptr);
    EXPECT_FALSE(gun->IsTemplate());
    EXPECT_EQ(gun->transform().LocalPosition(), Vec3(0, 0, 5));
    auto* ge = gun->GetComponent<Everything>();
    ASSERT_NE(ge, nullptr);
    EXPECT_EQ(ge->count, 3);
    // The path comes from Gun.json but must lead to the Muzzle under Gun1. Pointing at the
    // template's Muzzle would make all copies share one part.
    EXPECT_EQ(ge->other.Get(), world.Find("Gun1/Barrel/Muzzle"));
    EXPECT_EQ(ge->pivot.Get(), &gun->transform());
    // An override is written in the scene, so its path counts from the scene: "Panel" is the
    // scene's Panel, although Gun1 has no such child. It replaces the prefab's own "Barrel".
    EXPECT_EQ(ge->target.Get(), panelTarget);
    // Copying a gun does not copy the prefab it refers to; both fields hold the same Bullet
    // template.
    EXPECT_EQ(ge->bullet.Get(), e->bullet.Get());

    // The second copy keeps the prefab's own name and its own inner references.
    GameObject* gun2 = roots[4];
    EXPECT_EQ(gun2->name(), "Gun");
    auto* ge2 = gun2->GetComponent<Everything>();
    // Without an override the target stays "Barrel", which has to be the Barrel of this copy and
    // not that of Gun1 or of the template.
    EXPECT_EQ(ge2->target.Get(), gun2->transform().Find("Barrel")->gameObject().GetComponent<Receiver>());

    // The template itself is untouched by the overrides.
    GameObject& templ = lib().Prefab(world, "Gun");
    auto* te = templ.GetComponent<Everything>();
    // Gun.json sets no count, so the 3 given to Gun1 would show here if overrides were written
    // into the template before copying.
    EXPECT_EQ(te->count, 0);
    EXPECT_EQ(te->other.Get(), &templ.transform().Find("Barrel/Muzzle")->gameObject());
    EXPECT_EQ(&lib().Prefab(world, "Gun"), &templ);

    // The dump writes values back in the content format.
    Json dump = DumpObject(*root);
    EXPECT_EQ(dump["name"], "Root");
    EXPECT_EQ(dump["layer"], 5);
    EXPECT_EQ(dump["components"][0]["type"], "Everything");
    EXPECT_EQ(dump["components"][0]["fields"]["count"], 7);
    // An object reference is saved as its path and a prefab as its name, the same forms the scene
    // text uses.
    EXPECT_EQ(dump["components"][0]["fields"]["other"], "Panel/Button");
    EXPECT_EQ(dump["components"][0]["fields"]["bullet"], "Bullet");
    EXPECT_EQ(dump["components"][0]["fields"]["onClick"][0]["method"], "Set");
    EXPECT_EQ(DumpObject(*panel)["children"][0]["name"], "Button");
}

// Recorder components note their hooks in one shared journal, which gives the order across all
// objects, including those that come from a prefab.
TEST_F(ContentTest, AwakeRunsInFileOrderAfterEveryObjectExists) {
    Write("prefabs/Pair.json", R"({"components": [{"type": "Recorder", "fields": {"peer": "Inner"}}],
                                   "children": [{"name": "Inner", "components": [{"type": "Recorder"}]}]})");
    // The peers point both ways: A refers to C, the last object in the file, and C refers back to
    // a child of A.
    Load(R"({"objects": [
      {"name": "A", "components": [{"type": "Recorder", "fields": {"peer": "C"}}],
       "children": [{"name": "A1", "components": [{"type": "Recorder"}]}]},
      {"name": "B", "components": [{"type": "Recorder"}]},
      {"prefab": "Pair", "name": "P"},
      {"name": "C", "components": [{"type": "Recorder", "fields": {"peer": "A/A1"}}]}
    ]})");
    // A parent comes before its children, and a whole tree is finished before the next root
    // begins. Each OnEnable follows directly on the Awake of the same object instead of waiting
    // for a second pass.
    EXPECT_EQ(Recorder::Journal(),
              (std::vector<std::string>{"Awake A", "OnEnable A", "Awake A/A1", "OnEnable A/A1", "Awake B", "OnEnable B",
                                        "Awake P", "OnEnable P", "Awake P/Inner", "OnEnable P/Inner", "Awake C",
                                        "OnEnable C"}));
    // The six are A, A/A1, B, P, P/Inner and C. The Pair template behind P is not counted.
    const size_t total = world.ObjectCount();
    EXPECT_EQ(total, 6u);
    // Each recorder kept the object count it saw in Awake. Had A been woken while the file was
    // still being read, it would have seen fewer than six.
    for (Recorder* r : world.FindObjectsOfType<Recorder>()) EXPECT_EQ(r->objectsAtAwake, total) << r->gameObject().Path();
    EXPECT_TRUE(world.Find("A")->GetComponent<Recorder>()->peerSetAtAwake);  // a later object, already resolved
    EXPECT_TRUE(world.Find("P")->GetComponent<Recorder>()->peerSetAtAwake);

    // Clears the entries from loading, so that the count below covers a single frame.
    Recorder::Journal().clear();
    world.Step(1.0f / 60);
    EXPECT_EQ(Recorder::Journal().size(), 6u);
    EXPECT_EQ(Recorder::Journal().front(), "Start A");
}

// Two files are nested here, and each path must be resolved from the root of the file it is
// written in: "Tip" from Inner, "Body" from Outer, even though both end up on the same component.
TEST_F(ContentTest, PrefabPlacedInsidePrefabKeepsEachFilesPaths) {
    Write("prefabs/Inner.json", R"({"components": [{"type": "Everything", "fields": {"pivot": ".", "other": "Tip"}}],
                                    "children": [{"name": "Tip"}]})");
    // Body is listed after In1, so the override on In1 names an object that is not built yet when
    // it is read.
    Write("prefabs/Outer.json", R"({"children": [
        {"prefab": "Inner", "name": "In1", "transform": {"position": [0, 1, 0]},
         "fields": {"Everything": {"target": "Body"}}},
        {"name": "Body", "components": [{"type": "Receiver"}]}]})");
    Load(R"({"objects": [{"prefab": "Outer"}]})");
    GameObject* in1 = world.Find("Outer/In1");
    ASSERT_NE(in1, nullptr);
    EXPECT_EQ(in1->transform().LocalPosition(), Vec3(0, 1, 0));
    auto* e = in1->GetComponent<Everything>();
    EXPECT_EQ(e->pivot.Get(), &in1->transform());
    EXPECT_EQ(e->other.Get(), world.Find("Outer/In1/Tip"));
    // "Body" is a sibling of In1, so looking it up below In1, where the component sits, would find
    // nothing.
    EXPECT_EQ(e->target.Get(), world.Find("Outer/Body")->GetComponent<Receiver>());
}

TEST_F(ContentTest, ResourcesAreTemplatesLoadedOnce) {
    Write("resources/Data.json", R"({"components": [{"type": "Everything", "fields": {"list": [4, 5], "bullet": "B"}}]})");
    Write("prefabs/B.json", "{}");
    GameObject& data = lib().Resource(world, "Data");
    EXPECT_TRUE(data.IsTemplate());
    // The file gives no name, so the object takes the name it was asked for by.
    EXPECT_EQ(data.name(), "Data");
    EXPECT_EQ(&lib().Resource(world, "Data"), &data);
    // Templates are kept apart from the live objects, so loading one leaves the count at zero;
    // only Instantiate makes an object that counts.
    EXPECT_EQ(world.ObjectCount(), 0u);
    GameObject& copy = world.Instantiate(data);
    EXPECT_EQ(copy.GetComponent<Everything>()->list, (std::vector<int>{4, 5}));
    // The copy still refers to the prefab B, so references to templates survive instantiation.
    EXPECT_EQ(copy.GetComponent<Everything>()->bullet->name(), "B");
}

TEST_F(ContentTest, SettingsBecomeTextAndOverridesApply) {
    // Values of several JSON kinds go in, and the world keeps them all as text: 160 becomes "160"
    // and false becomes "false". Readers such as SettingNumber turn the text back into a number.
    LoadSettingsText(world, R"({"testId": "x-1", "dpi": 160, "testScale": 2.5, "testFlag": false, "font": ""})",
                     "settings.json");
    EXPECT_EQ(world.Setting("testId"), "x-1");
    EXPECT_EQ(world.Setting("dpi"), "160");
    EXPECT_EQ(world.Setting("testScale"), "2.5");
    EXPECT_EQ(SettingNumber(world, "testScale"), 2.5);
    EXPECT_EQ(world.Setting("testFlag"), "false");
    EXPECT_EQ(world.Setting("font", "unset"), "");
    EXPECT_TRUE(ApplySettingOverride(world, "dpi=320"));
    // Only the first "=" separates key from value, so the second one stays part of the value.
    EXPECT_TRUE(ApplySettingOverride(world, "testUrl=http://a/?b=c"));
    // testCount is a whole number from 1 to 3 that also accepts the word "many".
    EXPECT_TRUE(ApplySettingOverride(world, "testCount=many"));
    EXPECT_EQ(world.Setting("dpi"), "320");
    EXPECT_EQ(world.Setting("testUrl"), "http://a/?b=c");

    LoadSettings(world, dir);  // no settings.json: nothing changes
    EXPECT_EQ(world.Setting("dpi"), "320");
}

// For a key that is not set, the reader's own default comes first, then the declared one, and
// failing both the result is empty. testCount shows the first two steps with 3 and 2, noSuchKey
// the last.
TEST_F(ContentTest, AnAbsentSettingReadsItsDeclaredDefault) {
    EXPECT_EQ(world.Setting("testCount"), "2");
    EXPECT_EQ(SettingInt(world, "testCount"), 2);
    EXPECT_EQ(world.Setting("testFlag"), "") << "no default: the reader decides";
    EXPECT_EQ(world.Setting("testCount", "3"), "3") << "a default given by the reader wins";
    EXPECT_EQ(world.Setting("noSuchKey"), "");
}

TEST_F(ContentTest, BadOverridesNameTheKeyAndSetNothing) {
    struct Case {
        const char* arg;
        const char* error;
    };
    // The error column holds only a part of the expected message. The rows go from a broken form,
    // through an unknown key, to values that do not fit the declaration. "nan", "2.0" and a number
    // after a space are refused although a lenient number parser would accept them or their
    // beginning.
    const Case cases[] = {
        {"=3", "wants key=value"},
        {"novalue", "wants key=value"},
        {"nosuch=1", "unknown setting \"nosuch\""},
        {"msaa=banana", "\"banana\" is not a whole number from 0 to 16 or \"auto\""},
        {"testCount=4", "\"4\" is not a whole number from 1 to 3 or \"many\""},
        {"testCount=2.0", "is not a whole number"},
        {"testCount=", "\"\" is not a whole number"},
        {"testScale=lots", "\"lots\" is not a number from 0 to 10"},
        {"testScale=nan", "is not a number"},
        {"testScale=11", "is not a number from 0 to 10"},
        {"testScale= 1", "is not a number"},
        {"testFlag=yes", "\"yes\" is not true or false"},
        {"testFlag=True", "is not true or false"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ApplySettingOverride(world, c.arg, &error)) << c.arg;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.arg << ": " << error;
    }
    // A refused override leaves no entry behind, and declared defaults are not stored among the
    // settings either.
    EXPECT_TRUE(world.settings().empty());
}

TEST(SettingDeclarations, ADifferentSecondDeclarationIsAMistake) {
    // Declaring takes no World, so the declaration is shared beyond this test. A test that adds a
    // key must pick a name that is not declared differently elsewhere.
    DeclareSetting(SettingDecl::Bool("declTwice", true, "once"));
    EXPECT_NO_THROW(DeclareSetting(SettingDecl::Bool("declTwice", true, "once")));
    EXPECT_THROW(DeclareSetting(SettingDecl::Bool("declTwice", false, "once")), std::logic_error);
    // The default "9" lies outside the declared range 0 to 4. The declaration is refused as a
    // whole, so the key stays unknown afterwards.
    EXPECT_THROW(DeclareSetting(SettingDecl::Int("badDefault", 0, 4, "9", "out of its range")), std::logic_error);
    EXPECT_EQ(FindSetting("badDefault"), nullptr);
}

TEST_F(ContentTest, AssetLoaderFailuresBecomeContentErrors) {
    struct Unloadable {};
    struct Thrower {};
    // This loader always throws a plain runtime_error. The library has to turn it into a
    // ContentError, so that callers need to catch only one type for content that cannot be loaded.
    RegisterAssetLoader(typeid(Thrower), "throwers",
                        [](const std::string&, const std::string&) -> std::shared_ptr<const void> {
                            throw std::runtime_error("recipe has no notes");
                        });
    try {
        lib().Asset(typeid(Unloadable), "X");
        FAIL() << "no loader";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("no loader"), std::string::npos);
    }
    try {
        lib().Asset(typeid(Thrower), "Y");
        FAIL() << "loader threw";
    } catch (const ContentError& e) {
        // The file of the error is the asset's name as requested, and the reason is the loader's
        // message unchanged.
        EXPECT_EQ(e.file, "Y");
        EXPECT_EQ(e.reason, "recipe has no notes");
    }
}

TEST_F(ContentTest, LoadingAgainAfterAFailureWorks) {
    // A is valid and the fault is in B, whose layer is a text. The load therefore fails with a
    // good object ahead of the bad one, and that object must neither wake up nor remain in the
    // world.
    EXPECT_THROW(Load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}, {"name": "B", "layer": "x"}]})"),
                 ContentError);
    EXPECT_TRUE(Recorder::Journal().empty());  // nothing of the failed load woke up
    EXPECT_EQ(world.ObjectCount(), 0u);
    // The same world is used again, so a batch or reference left open by the failure would spoil
    // this load.
    Load(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
    EXPECT_EQ(world.ObjectCount(), 1u);
    EXPECT_EQ(Recorder::Journal().front(), "Awake A");
}

TEST_F(ContentTest, ASecondSceneResolvesAgainstItsOwnObjects) {
    Load(R"({"objects": [{"name": "Panel"}]})");
    // Both scenes have a root called Panel, but only the second one carries a Receiver. Paths are
    // looked up among the objects of the load that is running.
    std::vector<GameObject*> second =
        Load(R"({"objects": [{"name": "Panel", "components": [{"type": "Receiver"}]},
                             {"name": "A", "components": [{"type": "Everything", "fields": {"target": "Panel"}}]}]})");
    ASSERT_EQ(second.size(), 2u);
    auto* e = second[1]->GetComponent<Everything>();
    ASSERT_TRUE(e->target);  // not ambiguous with the first scene's Panel, and not that one
    EXPECT_EQ(&e->target->gameObject(), second[0]);
    // The first Panel is still there, next to the second Panel and A; loading a scene does not
    // unload the one before.
    EXPECT_EQ(world.ObjectCount(), 3u);
}

TEST_F(ContentTest, WhatAWokenComponentThrowsReachesTheCaller) {
    // The objects were loaded whole; the failure is the component's own, not the content's.
    EXPECT_THROW(Load(R"({"objects": [{"name": "G", "components": [{"type": "Grumpy"}]}]})"), std::runtime_error);
}

}  // namespace
}  // namespace hf::test
