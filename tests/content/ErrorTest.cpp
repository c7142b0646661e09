// Broken content: each case names the file, the JSON path and the reason, never crashes, and leaves
// nothing of the failed load in the World.
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

#include "engine/core/Json.h"
#include "engine/core/Transform.h"
#include "engine/core/FileRead.h"
#include "tests/content/ContentFixture.h"

namespace hf::test {
namespace {

enum class Load { Scene, Settings };

// One row: the content to set up, the text to load and the three parts expected of the
// ContentError. file and path are compared whole, reason as a fragment, so the wording around the
// fragment may change.
struct BrokenCase {
    // Becomes the last part of the gtest name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::map<std::string, std::string> files;  // written into the content folder first
    std::string text;                          // the scene (or settings) under test
    // Differs from the label of the loaded text when the fault lies in a prefab that the text
    // places.
    std::string file;                          // expected in the error
    // Steps from the root of that file, with array positions counted from 0. Empty when the error
    // concerns the document as a whole, as malformed JSON does.
    std::string path;
    std::string reason;  // a fragment of the reason
    // Last and with a default, so the scene rows can leave it out.
    Load load = Load::Scene;
};

// Gives the path of the object that lies depth levels below the first top-level one: 0 gives
// /objects/0, and 2 gives /objects/0/children/0/children/0.
std::string NestedPath(int depth) {
    std::string p = "/objects/0";
    for (int i = 0; i < depth; ++i) p += "/children/0";
    return p;
}

// Builds a chain of depth objects, one inside the other; the second loop closes what the first
// opened. Nested(1) is one object N with an empty children array, so the deepest object of
// Nested(70) is at NestedPath(69).
std::string Nested(int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

// Must equal the label that ContentTest::Load passes on, or the scene rows fail on the file name.
const char* kScene = "scenes/Test.json";

// A scene whose one component field holds `value`.
std::string WithField(const std::string& field, const std::string& value) {
    // The value is pasted in as raw JSON, so a text must bring its own quotes, and a row can hold
    // a number that no variable could: 1e400 is past the largest double, about 1.8e308. 1e39 fits
    // a double but is past the largest float, about 3.4e38, so it is refused later, at the field.
    return R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {")" + field + "\": " + value +
           "}}]}]}";
}
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// Where WithField puts its field: first object, first component. The closing slash lets the field
// name follow directly.
const std::string kFieldPath = "/objects/0/components/0/fields/";

// The rows go from faults in the JSON text through keys, values, references and event bindings to
// prefabs, size limits and settings. A prefab's error counts its path from the prefab's own root,
// so it starts at /components or /children, not at /objects. In the cycle A -> B -> A the error is
// placed in B.json, whose child names A again. AmbiguousPath fails at Dup although just one of the
// two holds an X: having a single full match does not make a path valid.
std::vector<BrokenCase> Cases() {
    return {
        {"MalformedJson", {}, "{\n  \"objects\": [\n    {\"name\": \"A\",, }\n  ]\n}", kScene, "",
         "malformed JSON at line 3, column 18"},
        {"TruncatedFile", {}, R"({"objects": [{"name": "A", "components": [)", kScene, "", "malformed JSON at line 1"},
        {"EmptyFile", {}, "", kScene, "", "malformed JSON at line 1, column 1"},
        {"DuplicateKey", {}, R"({"objects": [{"name": "A", "layer": 1, "name": "B"}]})", kScene, "/objects/0/name",
         "the key \"name\" appears twice"},
        {"DuplicateKeyDeep", {},
         R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Receiver"},
             {"type": "Everything", "fields": {"list": [[1], 2], "table": [{"hp": 1}, {"hp": 1, "hp": 2}]}}]}]})",
         kScene, "/objects/1/components/1/fields/table/1/hp", "appears twice"},
        {"NotAScene", {}, "[1, 2]", kScene, "", "expected a scene"},
        {"SceneWithoutObjects", {}, "{}", kScene, "", "needs \"objects\""},
        {"UnknownObjectKey", {}, R"({"objects": [{"name": "A", "colour": 1}]})", kScene, "/objects/0/colour",
         "unknown key \"colour\""},
        {"MissingName", {}, R"({"objects": [{"name": "A"}, {"layer": 1}]})", kScene, "/objects/1", "needs a \"name\""},
        {"LayerOutOfRange", {}, R"({"objects": [{"name": "A", "layer": 40}]})", kScene, "/objects/0/layer", "0..31"},
        {"BadRotation", {}, R"({"objects": [{"name": "A", "transform": {"rotation": [0, 90]}}]})", kScene,
         "/objects/0/transform/rotation", "expected [x, y, z]"},
        {"UnknownTransformKey", {}, R"({"objects": [{"name": "A", "transform": {"size": [1, 1, 1]}}]})", kScene,
         "/objects/0/transform/size", "unknown key \"size\""},
        {"UnknownComponentType", {}, R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", kScene,
         "/objects/0/components/0/type", "unknown component type \"Nope\""},
        {"ComponentWithoutType", {}, R"({"objects": [{"name": "A", "components": [{"fields": {}}]}]})", kScene,
         "/objects/0/components/0", "needs a \"type\""},
        {"UnknownField", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"nope": 1}}]}]})", kScene,
         "/objects/0/components/0/fields/nope", "unknown field \"nope\" of Everything"},
        {"WrongType", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"count": "x"}}]}]})", kScene,
         "/objects/0/components/0/fields/count", "expected a whole number"},
        {"WholeNumberOutOfRange", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"count": 4294967296}}]}]})",
         kScene, "/objects/0/components/0/fields/count", "out of range"},
        {"WrongTypeDeepInARecordArray", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything",
             "fields": {"table": [{"hp": 1}, {"hp": 2.5}]}}]}]})",
         kScene, "/objects/0/components/0/fields/table/1/hp", "expected a whole number"},
        {"BadColour", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"tint": "#12345"}}]}]})",
         kScene, "/objects/0/components/0/fields/tint", "colour"},
        {"UnresolvedReference", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"other": "Missing/Child"}}]}]})",
         kScene, "/objects/0/components/0/fields/other", "no object at \"Missing/Child\""},
        {"UnresolvedChild", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"other": "B/Nope"}}]},
                          {"name": "B"}]})",
         kScene, "/objects/0/components/0/fields/other", "\"B\" has no object named \"Nope\""},
        {"EmptyPath", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"other": ""}}]}]})", kScene,
         "/objects/0/components/0/fields/other", "empty object path"},
        {"AmbiguousPath", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"group": ["P", "P/Dup/X"]}}]},
                          {"name": "P", "children": [{"name": "Dup", "children": [{"name": "X"}]}, {"name": "Dup"}]}]})",
         kScene, "/objects/0/components/0/fields/group/1", "ambiguous path \"P/Dup/X\": \"P\" has 2 objects named \"Dup\""},
        {"AmbiguousTopLevel", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"other": "Dup"}}]},
                          {"name": "Dup"}, {"name": "Dup"}]})",
         kScene, "/objects/0/components/0/fields/other", "ambiguous path"},
        {"ReferenceWithoutComponent", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"target": "A"}}]}]})", kScene,
         "/objects/0/components/0/fields/target", "no component of the referenced type"},
        {"BindingTargetWithoutComponent", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything",
             "fields": {"onClick": [{"target": "A", "component": "Receiver", "method": "Hit"}]}}]}]})",
         kScene, "/objects/0/components/0/fields/onClick/0", "the target has no Receiver"},
        {"BindingUnknownOperation", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Receiver"}, {"type": "Everything",
             "fields": {"onClick": [{"target": "A", "component": "Receiver", "method": "Fly"}]}}]}]})",
         kScene, "/objects/0/components/1/fields/onClick/0", "no operation \"Fly\""},
        {"BindingArgumentOfTheWrongKind", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Receiver"}, {"type": "Everything",
             "fields": {"onClick": [{"target": "A", "component": "Receiver", "method": "Set", "arg": "x"}]}}]}]})",
         kScene, "/objects/0/components/1/fields/onClick/0/arg", "Receiver.Set cannot take \"x\""},
        {"BindingArgumentOutOfRange", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Receiver"}, {"type": "Everything",
             "fields": {"onClick": [{"target": "A", "component": "Receiver", "method": "Set", "arg": 5000000000}]}}]}]})",
         kScene, "/objects/0/components/1/fields/onClick/0/arg", "out of range"},
        {"BindingWithoutTheArgument", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Receiver"}, {"type": "Everything",
             "fields": {"onClick": [{"target": "A", "component": "Receiver", "method": "Say"}]}}]}]})",
         kScene, "/objects/0/components/1/fields/onClick/0", "Receiver.Say needs an \"arg\""},
        {"BindingArgumentToAnOperationWithoutOne", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Receiver"}, {"type": "Everything",
             "fields": {"onClick": [{"target": "A", "component": "Receiver", "method": "Hit", "arg": 1}]}}]}]})",
         kScene, "/objects/0/components/1/fields/onClick/0", "Receiver.Hit takes no argument"},
        {"UnknownPrefabEntry", {}, R"({"objects": [{"name": "A"}, {"prefab": "Nope"}]})", kScene, "/objects/1/prefab",
         "unknown prefab \"Nope\""},
        {"UnknownPrefabField", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"bullet": "Nope"}}]}]})",
         kScene, "/objects/0/components/0/fields/bullet", "unknown prefab \"Nope\""},
        {"UnknownAsset", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Everything", "fields": {"clip": "Nope"}}]}]})", kScene,
         "/objects/0/components/0/fields/clip", "asset \"Nope\""},
        {"BrokenPrefabNamesItsOwnFile",
         {{"prefabs/Bad.json", R"({"children": [{"name": "C", "components": [{"type": "Nope"}]}]})"}},
         R"({"objects": [{"name": "A"}, {"prefab": "Bad"}]})", "prefabs/Bad.json", "/children/0/components/0/type",
         "unknown component type"},
        {"PrefabReferenceOutsideItsRoot",
         {{"prefabs/Gun.json", R"({"components": [{"type": "Everything", "fields": {"other": "A"}}]})"}},
         R"({"objects": [{"name": "A"}, {"prefab": "Gun"}]})", "prefabs/Gun.json", "/components/0/fields/other",
         "no object at \"A\""},
        {"PrefabIncludesItselfByField",
         {{"prefabs/Loop.json", R"({"components": [{"type": "Everything", "fields": {"bullet": "Loop"}}]})"}},
         R"({"objects": [{"prefab": "Loop"}]})", "prefabs/Loop.json", "/components/0/fields/bullet",
         "includes itself (Loop -> Loop)"},
        {"PrefabCycleThroughTwoFiles",
         {{"prefabs/A.json", R"({"children": [{"prefab": "B"}]})"}, {"prefabs/B.json", R"({"children": [{"prefab": "A"}]})"}},
         R"({"objects": [{"prefab": "A"}]})", "prefabs/B.json", "/children/0/prefab", "includes itself (A -> B -> A)"},
        {"OverrideOfAComponentTheRootLacks", {{"prefabs/P.json", "{}"}},
         R"({"objects": [{"prefab": "P", "fields": {"Receiver": {"hits": 1}}}]})", kScene, "/objects/0/fields/Receiver",
         "has no Receiver"},
        {"UnknownPlacedPrefabKey", {{"prefabs/P.json", "{}"}}, R"({"objects": [{"prefab": "P", "components": []}]})",
         kScene, "/objects/0/components", "unknown key \"components\" of a placed prefab"},
        {"TooDeep", {}, Nested(70), kScene, NestedPath(65), "deeper than 64 levels"},
        // Refused while the text is read, before anything recurses over it.
        {"ArrayNestedThousandsDeep", {}, WithField("list", Repeat("[", 5000) + Repeat("]", 5000)), kScene,
         kFieldPath + "list" + Repeat("/0", 250), "nested deeper than 256 levels"},
        {"TooManyEntries", {}, WithField("list", "[" + Repeat("0, ", 100000) + "0]"), kScene,
         kFieldPath + "list/100000", "more than 100000 entries"},
        {"NumberNoDoubleHolds", {}, WithField("count", "1e400"), kScene, kFieldPath + "count",
         "the number 1e400 is out of range"},
        {"NumberNoFloatHolds", {}, WithField("speed", "1e39"), kScene, kFieldPath + "speed", "out of range for this field"},
        {"PrefabNameWithPathParts", {}, R"({"objects": [{"prefab": "../../outside/evil"}]})", kScene, "/objects/0/prefab",
         "is not a prefab name"},
        {"PrefabFieldWithPathParts", {}, WithField("bullet", R"("sub/Good")"), kScene, kFieldPath + "bullet",
         "is not a prefab name"},
        {"SettingsNestedObject", {}, R"({"a": 1, "b": {"c": 2}})", "settings.json", "/b", "found an object",
         Load::Settings},
        {"SettingsArray", {}, R"({"ids": ["x", "y"]})", "settings.json", "/ids", "found an array", Load::Settings},
        {"SettingsNotAnObject", {}, R"("dpi")", "settings.json", "", "one flat object", Load::Settings},
        {"SettingsDuplicateKey", {}, R"({"dpi": 160, "dpi": 320})", "settings.json", "/dpi", "appears twice",
         Load::Settings},
        {"SettingsMalformed", {}, "{\"dpi\": 160,\n", "settings.json", "", "malformed JSON at line 2", Load::Settings},
        {"SettingsUnknownKey", {}, R"({"dpi": 160, "dpj": 160})", "settings.json", "/dpj", "unknown setting \"dpj\"",
         Load::Settings},
        {"SettingsTextForANumber", {}, R"({"dpi": "lots"})", "settings.json", "/dpi",
         "\"lots\" is not a number from 1 to 2000", Load::Settings},
        {"SettingsNumberOutOfRange", {}, R"({"dpi": 0})", "settings.json", "/dpi", "is not a number from 1 to 2000",
         Load::Settings},
        {"SettingsWordForABool", {}, R"({"testFlag": "yes"})", "settings.json", "/testFlag", "is not true or false",
         Load::Settings},
        {"SettingsFractionForAWholeNumber", {}, R"({"testCount": 1.5})", "settings.json", "/testCount",
         "is not a whole number from 1 to 3 or \"many\"", Load::Settings},
    };
}

// Adds a row of the table to the fixture. Each row is a test of its own, with a new World and
// folder, so it cannot see the files of another.
class BrokenContent : public ContentTest, public ::testing::WithParamInterface<BrokenCase> {};

// Writes the row's files, loads its text, compares the error and then looks at the World. An
// exception of another type is not caught here, and gtest counts it as a failure.
TEST_P(BrokenContent, NamesFilePathAndReason) {
    const BrokenCase& c = GetParam();
    // Prefabs are looked up in the folder while the scene loads, so they must be there first.
    for (auto& [rel, text] : c.files) Write(rel, text);
    try {
        if (c.load == Load::Settings) LoadSettingsText(world, c.text, "settings.json");
        else Load(c.text);
        // Returns from the test, so the checks of the World below are reached only after a
        // ContentError.
        FAIL() << "loaded without an error";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, c.file) << e.what();
        EXPECT_EQ(e.path, c.path) << e.what();
        EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.what();
        // what() must join the three parts, with / standing in for an empty path:
        // SettingsNotAnObject has no path and so reads "settings.json: /: " and then the reason.
        EXPECT_EQ(std::string(e.what()), e.file + ": " + (e.path.empty() ? "/" : e.path) + ": " + e.reason);
    }
    // A load is all or nothing. In UnknownPrefabEntry the sound object A comes before the bad
    // entry, and it must be gone as well.
    EXPECT_EQ(world.ObjectCount(), 0u);
    // The same holds for settings: in SettingsUnknownKey a valid dpi comes before the unknown dpj,
    // yet it must not be kept.
    EXPECT_TRUE(world.settings().empty());
}

// Names a test after its row, as in Table/BrokenContent.NamesFilePathAndReason/EmptyFile, in place
// of a running number.
INSTANTIATE_TEST_SUITE_P(Table, BrokenContent, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& i) { return std::string(i.param.name); });

// The second throw shows that the first failure left no half-built prefab to be handed out. After
// the rewrite the same library must read the file again, not repeat the old failure.
TEST_F(ContentTest, AFailedPrefabIsNotCachedAndLoadsOnceMended) {
    Write("prefabs/P.json", R"({"components": [{"type": "Nope"}]})");
    EXPECT_THROW(lib().Prefab(world, "P"), ContentError);
    EXPECT_THROW(lib().Prefab(world, "P"), ContentError);
    Write("prefabs/P.json", R"({"components": [{"type": "Receiver"}]})");
    EXPECT_NE(lib().Prefab(world, "P").GetComponent<Receiver>(), nullptr);
}

// A scene may create only so many objects (prefab copies counted with their children): a small file
// placing a prefab thousands of times is refused with the limit named, and leaves nothing behind.
TEST_F(ContentTest, AFileThatWouldCreateTooManyObjectsIsRefused) {
    // One placement costs four objects, the root and its three children, so 4000 of them make
    // 16000, past the limit of 10000. The roots alone would stay below it, so the test fails if
    // children are not counted.
    Write("prefabs/M.json", R"({"children": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})");
    std::string scene = R"({"objects": [)";
    // The comma goes before all entries but the first, since JSON allows none after the last.
    for (int i = 0; i < 4000; ++i) scene += std::string(i ? "," : "") + R"({"prefab": "M"})";
    scene += "]}";
    try {
        Load(scene);
        FAIL() << "loaded";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "scenes/Test.json");
        EXPECT_NE(e.reason.find("more than 10000 objects"), std::string::npos) << e.reason;
    }
    EXPECT_EQ(world.ObjectCount(), 0u) << "nothing of the failed load stays";
}

// The caller gives a bare name; the error must carry the path built from it, with the folder and
// the .json ending.
TEST_F(ContentTest, MissingFilesAreNamed) {
    try {
        lib().LoadScene(world, "Nowhere");
        FAIL();
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "scenes/Nowhere.json");
        EXPECT_NE(e.reason.find("no such file"), std::string::npos);
    }
    try {
        lib().Resource(world, "Nothing");
        FAIL();
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "resources/Nothing.json");
    }
}

// ---- the content check ----

TEST_F(ContentTest, CheckNamesEachBrokenFileAndGoesOn) {
    // Two broken files stand among sound ones: Broken.json sets a field that Receiver lacks, and
    // Other.json has a layer below 0.
    Write("settings.json", R"({"dpi": 160})");
    Write("prefabs/Good.json", R"({"components": [{"type": "Recorder"}]})");
    Write("prefabs/Broken.json", R"({"components": [{"type": "Receiver", "fields": {"nope": 1}}]})");
    Write("resources/Data.json", R"({"components": [{"type": "Everything", "fields": {"bullet": "Good"}}]})");
    // This scene places the broken prefab, yet the output expected below has no line for it: the
    // fault is told once, under the prefab's own file.
    Write("scenes/Main.json", R"({"objects": [{"prefab": "Good"}, {"prefab": "Broken"},
                                              {"name": "R", "components": [{"type": "Recorder"}]}]})");
    Write("scenes/Other.json", R"({"objects": [{"name": "X", "layer": -1}]})");
    // The expected output has no line for this file either, so a file in a content folder without
    // the .json ending is passed over.
    Write("scenes/notes.txt", "not content");
    std::ostringstream out;
    // A status, not a count of faults: the settings tests further down get 2 for a single one.
    EXPECT_EQ(CheckContent(dir, out), 2);
    // Compared whole, so the order matters too: prefabs come before scenes.
    EXPECT_EQ(out.str(),
              "prefabs/Broken.json: /components/0/fields/nope: unknown field \"nope\" of Receiver\n"
              "scenes/Other.json: /objects/0/layer: a layer is 0..31, found -1\n");
    // A Recorder stands in the prefab and another directly in the scene, so waking either would
    // have left a line.
    EXPECT_TRUE(Recorder::Journal().empty());  // the check runs no component
}

// Sound content gives status 0 and no output, not even a closing line of success.
TEST_F(ContentTest, CheckOfCleanContentIsQuiet) {
    Write("settings.json", R"({"dpi": 160})");
    Write("prefabs/Good.json", R"({"components": [{"type": "Receiver"}]})");
    Write("scenes/Main.json", R"({"objects": [{"prefab": "Good"}]})");
    std::ostringstream out;
    EXPECT_EQ(CheckContent(dir, out), 0);
    EXPECT_EQ(out.str(), "");
}

// The cut-off JSON is named by no scene, prefab or resource. RegisterTestTypes gives the folder
// testclips along with the loader, and the check must try the files in it by itself.
TEST_F(ContentTest, CheckLoadsAssetsThatNoSceneNames) {
    Write("testclips/Unused.json", R"({"length": )");
    std::ostringstream out;
    EXPECT_EQ(CheckContent(dir, out), 2);
    EXPECT_NE(out.str().find("testclips/Unused.json: "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("malformed JSON"), std::string::npos) << out.str();
}

TEST_F(ContentTest, ResourceAndSceneNamesArePlainNames) {
    Write("outside.json", R"({"components": [{"type": "Receiver"}]})");
    // Both lookups must turn down a step to the parent folder, an absolute path, a leading dot and
    // a slash within the name, and must do so with a ContentError.
    for (const char* name : {"../outside", "/etc/passwd", ".hidden", "a/b", ""}) {
        EXPECT_THROW(lib().Resource(world, name), ContentError) << name;
        EXPECT_THROW(lib().LoadScene(world, name), ContentError) << name;
    }
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST_F(ContentTest, ARequiredResourceMustCarryItsComponentAndExist) {
    // The requirement is kept for the whole program, not for one World or folder, so it applies to
    // the calls below until the last line undoes it. The test takes the resource through three
    // states: wrong component, no file, right component.
    RequireResource("Tables", "Receiver");
    // Valid by itself: the type is registered and the JSON is well formed. The requirement alone
    // makes it an error.
    Write("resources/Tables.json", R"({"components": [{"type": "Recorder"}]})");
    try {
        lib().Resource(world, "Tables");
        FAIL() << "loaded without the required component";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file, "resources/Tables.json");
        EXPECT_NE(e.reason.find("carries no Receiver component"), std::string::npos) << e.what();
    }
    EXPECT_EQ(world.ObjectCount(), 0u);
    std::ostringstream broken;
    // The same fault seen through the check, which prints it with /components as its place and
    // goes on, where Resource throws.
    EXPECT_EQ(CheckContent(dir, broken), 2);
    EXPECT_NE(broken.str().find("resources/Tables.json: /components: carries no Receiver"), std::string::npos)
        << broken.str();

    // With the file gone, nothing in the folder mentions Tables, so the line expected below can
    // come from the requirement alone.
    std::filesystem::remove(dir + "/resources/Tables.json");
    std::ostringstream missing;
    EXPECT_EQ(CheckContent(dir, missing), 2);
    EXPECT_NE(missing.str().find("resources/Tables.json: /: missing"), std::string::npos) << missing.str();

    Write("resources/Tables.json", R"({"components": [{"type": "Receiver"}]})");
    std::ostringstream clean;
    EXPECT_EQ(CheckContent(dir, clean), 0) << clean.str();
    RequireResource("Tables", "");  // the other tests of this program need no such resource
}

// An absent folder is a failure with status 2, so a mistyped path cannot pass for content without
// faults.
TEST_F(ContentTest, CheckOfAMissingFolderSaysSo) {
    std::ostringstream out;
    EXPECT_EQ(CheckContent(dir + "/absent", out), 2);
    EXPECT_NE(out.str().find("content folder not found"), std::string::npos);
}

// The path stops at /ids and does not go down to a: a setting that holds an object is refused as a
// whole.
TEST_F(ContentTest, CheckReportsBrokenSettings) {
    Write("settings.json", R"({"ids": {"a": 1}})");
    std::ostringstream out;
    EXPECT_EQ(CheckContent(dir, out), 2);
    EXPECT_EQ(out.str(), "settings.json: /ids: a setting is a text, a number or true/false, found an object\n");
}

// The full output is compared, so the font setting beside the bad dpi must add no line of its own.
TEST_F(ContentTest, CheckReportsASettingOfTheWrongKind) {
    Write("settings.json", R"({"font": "", "dpi": "lots"})");
    std::ostringstream out;
    EXPECT_EQ(CheckContent(dir, out), 2);
    EXPECT_EQ(out.str(), "settings.json: /dpi: \"lots\" is not a number from 1 to 2000\n");
}

// Every file is read through one reader: what is not a regular file, or is over the cap, is one
// error naming the file, never a hang on a pipe or a read of /dev/zero until memory runs out.
TEST_F(ContentTest, FilesThatAreNotRegularOrTooLargeAreErrorsNamingThem) {
    namespace fs = std::filesystem;
    // make gets the full path and puts the odd entry there. reason is a std::string because one
    // row builds it from kContentFileCap at run time.
    struct Case {
        const char* rel;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    // An ordinary open of a pipe for reading waits for a writer, and none comes here, so the kind
    // of file has to be found out without such a wait. The link row expects the link to be
    // followed: the reason speaks of the device it points to, not of a link.
    const Case cases[] = {
        {"settings.json", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "is a named pipe, not a regular file"},
        {"settings.json", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a device, not a regular file"},
        {"settings.json", [](const fs::path& p) { fs::create_directories(p); }, "is a folder, not a file"},
        {"prefabs/Big.json",
         [](const fs::path& p) {
             std::ofstream f(p, std::ios::binary);
             // Seeking to the cap and then writing one byte gives a file of cap + 1 bytes, the
             // smallest size over the limit, without writing the bytes before it.
             f.seekp(static_cast<std::streamoff>(kContentFileCap));
             f.put(' ');
         },
         std::to_string(kContentFileCap + 1) + " bytes, more than the " + std::to_string(kContentFileCap) + " allowed"},
        {"prefabs/Pipe.json", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + ": " + c.reason);
        // Three rows use settings.json, and neither mkfifo nor create_symlink replaces what is
        // already there, so each row starts from an empty folder.
        fs::remove_all(dir);
        // Brings back dir along with prefabs, since the pipe, link and big-file rows create the
        // entry itself but not its parent.
        fs::create_directories(fs::path(dir) / "prefabs");
        c.make(fs::path(dir) / c.rel);
        std::ostringstream out;
        EXPECT_EQ(CheckContent(dir, out), 2);
        // The path is / because the file is refused as a whole, before there is any JSON to point
        // into.
        EXPECT_NE(out.str().find(std::string(c.rel) + ": /: " + c.reason), std::string::npos) << out.str();
        // LoadSettings reads the settings file, so the fault of a prefab row would not make it
        // throw.
        if (std::string(c.rel) == "settings.json") {
            World world;
            // The same fault seen from the loading side, where it is thrown to the caller, not
            // printed.
            EXPECT_THROW(LoadSettings(world, dir), ContentError);
        }
    }
}

}  // namespace
}  // namespace hf::test
