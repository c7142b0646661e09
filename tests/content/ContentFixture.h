/*
 * Gives content tests a World tied to an empty temporary folder, and types whose described fields
 * and methods the content loader can fill and bind. Before a test body runs, SetUp makes sure the
 * types are registered, empties the shared journal, makes the folder and points the World's
 * content library at it. A test then writes files with Write, or passes scene text straight to
 * Load, and inspects what comes out. Registrations and the journal outlive a test; the World and
 * the folder do not.
 */
#pragma once
// Small component and record types that exercise each field codec, and a fixture with a scratch
// content folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Json.h"
#include "engine/core/NamedEnum.h"
#include "engine/core/Settings.h"
#include "engine/core/Event.h"
#include "engine/core/World.h"

namespace hf::test {

// A plain record: Describe gives its JSON keys, so it can be a field by itself or an element of an
// array, as in Everything::stats and Everything::table.
struct Stats {
    int hp = 0;
    float speed = 0;
    static void Describe(Fields<Stats>& f) { f.Field("hp", &Stats::hp).Field("speed", &Stats::speed); }
};

enum class Mode { A, B, C };

}  // namespace hf::test

namespace hf {
// The names follow the order of the enumerators, so a change to Mode must be made here too. The
// macro is used in hf itself, which is why hf::test is closed and reopened around it.
HF_NAMED_ENUM_CODEC(test::Mode, "A", "B", "C");
}  // namespace hf

namespace hf::test {

struct TestClip {
    std::string name;
    int length = 0;
};

// A target for event bindings. Its methods take nothing, an int and a text, so a binding can be
// tried without an argument, with a fitting one and with one of the wrong kind.
class Receiver : public Component {
public:
    int hits = 0;
    // -1 tells a Set that was not called from a call with 0.
    int lastInt = -1;
    std::string lastText;
    void Hit() { ++hits; }
    void Set(int v) { lastInt = v; }
    void Say(std::string s) { lastText = std::move(s); }
    static void Describe(Fields<Receiver>& f) {
        f.Field("hits", &Receiver::hits).Method("Hit", &Receiver::Hit).Method("Set", &Receiver::Set).Method("Say", &Receiver::Say);
    }
};

class Everything : public Component {
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    std::string label;
    Vec2 v2{0};
    Vec3 v3{0};
    Vec4 v4{0};
    Color tint;
    std::vector<int> list;
    Stats stats;
    std::vector<Stats> table;
    Mode mode = Mode::A;
    Ref<GameObject> other;
    Ref<Transform> pivot;
    Ref<Receiver> target;
    std::vector<Ref<GameObject>> group;
    Prefab bullet;
    std::shared_ptr<const TestClip> clip;
    Event<> onClick;

    // The strings are the keys that scene files use. The broken-content cases spell them out, so a
    // rename here changes which error those cases get.
    static void Describe(Fields<Everything>& f) {
        f.Field("flag", &Everything::flag)
            .Field("count", &Everything::count)
            .Field("speed", &Everything::speed)
            .Field("label", &Everything::label)
            .Field("v2", &Everything::v2)
            .Field("v3", &Everything::v3)
            .Field("v4", &Everything::v4)
            .Field("tint", &Everything::tint)
            .Field("list", &Everything::list)
            .Field("stats", &Everything::stats)
            .Field("table", &Everything::table)
            .Field("mode", &Everything::mode)
            .Field("other", &Everything::other)
            .Field("pivot", &Everything::pivot)
            .Field("target", &Everything::target)
            .Field("group", &Everything::group)
            .Field("bullet", &Everything::bullet)
            .Field("clip", &Everything::clip)
            .Field("onClick", &Everything::onClick);
    }
};

// Writes what its lifecycle sees into a shared journal.
class Recorder : public Component {
public:
    // One journal for all Recorders of the program, whatever their World; it keeps growing until
    // SetUp clears it.
    static std::vector<std::string>& Journal() {
        static std::vector<std::string> j;
        return j;
    }
    Ref<GameObject> peer;
    // Equals the size of the whole scene if its objects are all built before the first Awake, and
    // less if waking is mixed with building.
    size_t objectsAtAwake = 0;
    bool peerSetAtAwake = false;
    void Awake() override {
        objectsAtAwake = world().ObjectCount();
        peerSetAtAwake = static_cast<bool>(peer);
        Journal().push_back("Awake " + gameObject().Path());
    }
    void OnEnable() override { Journal().push_back("OnEnable " + gameObject().Path()); }
    void Start() override { Journal().push_back("Start " + gameObject().Path()); }
    static void Describe(Fields<Recorder>& f) { f.Field("peer", &Recorder::peer); }
};

// Fails when it wakes.
class Grumpy : public Component {
public:
    void Awake() override { throw std::runtime_error("grumpy"); }
};

// SetUp calls this before each test, while the registry and the setting declarations last for the
// whole program; call_once keeps them from being registered twice.
inline void RegisterTestTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterEngineTypes();
        Registry::Get().Register<Receiver>("Receiver");
        Registry::Get().Register<Everything>("Everything");
        Registry::Get().Register<Recorder>("Recorder");
        Registry::Get().Register<Grumpy>("Grumpy");
        // Settings of a made-up deployment, one of each kind.
        DeclareSetting(SettingDecl::Text("testId", "", "an id"));
        DeclareSetting(SettingDecl::Text("testUrl", "", "an address"));
        DeclareSetting(SettingDecl::Number("testScale", 0, 10, "1", "a scale"));
        DeclareSetting(SettingDecl::Int("testCount", 1, 3, "2", "a count").Or("many"));
        DeclareSetting(SettingDecl::Bool("testFlag", std::nullopt, "a switch"));
        RegisterAssetLoader(typeid(TestClip), "testclips", [](const std::string& dir, const std::string& name) {
            Json j = ReadContentFile(dir, "testclips/" + name + ".json");
            auto clip = std::make_shared<TestClip>();
            clip->name = name;
            clip->length = j.value("length", 0);
            // The pointer to const void keeps the deleter of TestClip, so releasing it still
            // destroys a TestClip.
            return std::shared_ptr<const void>(clip);
        });
    });
}

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        Recorder::Journal().clear();
        std::string tmpl = (std::filesystem::temp_directory_path() / "hf_content_XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable copy with a closing NUL.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // A fatal failure here makes gtest skip the test body, so no test runs against an unset
        // folder.
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        lib().SetDirectory(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& rel, const std::string& text) {
        std::filesystem::path p = std::filesystem::path(dir) / rel;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it. Earlier text at the same path is replaced.
        std::ofstream(p, std::ios::binary) << text;
    }
    ContentLibrary& lib() { return Content(world); }
    // The path is a label for error messages: the scene is the text given, not a file of that
    // name.
    std::vector<GameObject*> Load(const std::string& text) { return lib().LoadSceneText(world, text, "scenes/Test.json"); }

    World world;
    std::string dir;
};

}  // namespace hf::test
