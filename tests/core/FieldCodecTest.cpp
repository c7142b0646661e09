// The field codecs at the edges of each type: what loads, what fails with which reason, and that what
// loads is saved back as the same JSON.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Math.h"
#include "engine/core/NamedEnum.h"

namespace hf {
namespace {

// The values run from 0 to 2, and files may use either the number or the name.
enum class Mode { Off, Slow, Fast };
}  // namespace

// The names must follow the order of the enum, since index 1 is saved as "Slow". The unnamed
// namespace is closed around this line so that the macro expands in hf itself, where Mode can
// still be seen.
HF_NAMED_ENUM_CODEC(Mode, "Off", "Slow", "Fast");

namespace {

// One member for each kind of codec under test. The JSON keys equal the member names, which is why
// a failure in u8 is reported at "/u8".
struct Widths {
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    bool flag = false;
    float f = 0;
    std::string text;
    Vec3 v{0, 0, 0};
    Color c;
    Mode mode = Mode::Off;
    std::vector<uint8_t> bytes;

    // Ties each key to its member for both loading and saving. A member without a line here is
    // neither read nor written, and a new line also changes the field count expected in
    // SavesEveryFieldIntoOneObject.
    static void Describe(Fields<Widths>& f) {
        f.Field("i8", &Widths::i8)
            .Field("u8", &Widths::u8)
            .Field("i32", &Widths::i32)
            .Field("u32", &Widths::u32)
            .Field("i64", &Widths::i64)
            .Field("u64", &Widths::u64)
            .Field("flag", &Widths::flag)
            .Field("f", &Widths::f)
            .Field("text", &Widths::text)
            .Field("v", &Widths::v)
            .Field("c", &Widths::c)
            .Field("mode", &Widths::mode)
            .Field("bytes", &Widths::bytes);
    }
};

// Widths holds no references to objects, prefabs or assets, so a call to one of these is itself an
// error. Prefab and Asset have no return statement and rely on Fail not returning.
struct NoScene : LoadContext {
    void DeferObject(const std::string&, std::function<std::string(GameObject*)>) override { Fail("no objects"); }
    GameObject* Prefab(const std::string&) override { Fail("no prefabs"); }
    std::shared_ptr<const void> Asset(std::type_index, const std::string&) override { Fail("no assets"); }
};

struct Case {
    const char* name;
    const char* json;     // one field of Widths
    const char* saved;    // what SaveFields writes for that field; null when loading must fail
    const char* path;     // where it fails
    const char* reason;   // part of the reason
};

TEST(FieldCodec, EdgesOfEachType) {
    // Integer rows stand on both sides of a limit: 127 loads into an int8_t and 128 does not.
    // Values past the end must be refused, not cut down: 300 would turn into 44 in a uint8_t, and
    // 4294967296 into 0 in 32 bits. Rows that load leave path and reason null.
    const Case cases[] = {
        {"Int8Lowest", R"({"i8": -128})", "-128"},
        {"Int8BelowLowest", R"({"i8": -129})", nullptr, "/i8", "the number -129 is out of range for this field"},
        {"Int8Highest", R"({"i8": 127})", "127"},
        {"Int8AboveHighest", R"({"i8": 128})", nullptr, "/i8", "the number 128 is out of range"},
        {"Uint8Highest", R"({"u8": 255})", "255"},
        {"Uint8Wraps", R"({"u8": 300})", nullptr, "/u8", "the number 300 is out of range"},
        {"Uint8Negative", R"({"u8": -1})", nullptr, "/u8", "the number -1 is out of range"},
        {"Int32Negative", R"({"i32": -5})", "-5"},
        {"Int32TooBig", R"({"i32": 4294967296})", nullptr, "/i32", "out of range"},
        {"Uint32Highest", R"({"u32": 4294967295})", "4294967295"},
        {"Int64Lowest", R"({"i64": -9223372036854775808})", "-9223372036854775808"},
        {"Int64AboveHighest", R"({"i64": 9223372036854775808})", nullptr, "/i64", "out of range"},
        {"Uint64Highest", R"({"u64": 18446744073709551615})", "18446744073709551615"},
        {"WholeNumberAsFraction", R"({"i32": 2.5})", nullptr, "/i32", "expected a whole number, found 2.5"},
        {"WholeNumberAsText", R"({"u8": "7"})", nullptr, "/u8", "expected a whole number"},
        {"Bool", R"({"flag": true})", "true"},
        {"BoolAsNumber", R"({"flag": 1})", nullptr, "/flag", "expected true or false, found 1"},
        {"FloatFromWhole", R"({"f": 2})", "2.0"},
        {"FloatAsText", R"({"f": "x"})", nullptr, "/f", "expected a number"},
        {"Text", R"({"text": "hi"})", R"("hi")"},
        {"TextAsNull", R"({"text": null})", nullptr, "/text", "expected a text, found null"},
        {"Vec3", R"({"v": [1, 2, 3]})", "[1.0,2.0,3.0]"},
        {"Vec3TooShort", R"({"v": [1, 2]})", nullptr, "/v", "expected [x, y, z]"},
        {"Vec3ElementNotANumber", R"({"v": [1, "y", 3]})", nullptr, "/v/1", "expected a number"},
        {"ColourHex", R"({"c": "#ff000080"})", "[1.0,0.0,0.0,0.501960813999176]"},
        {"ColourThreeChannels", R"({"c": [0, 0.5, 1]})", "[0.0,0.5,1.0,1.0]"},
        {"ColourFiveChannels", R"({"c": [0, 0, 0, 0, 0]})", nullptr, "/c", "colour"},
        {"EnumByName", R"({"mode": "Fast"})", R"("Fast")"},
        {"EnumByIndex", R"({"mode": 1})", R"("Slow")"},
        {"EnumIndexPastTheEnd", R"({"mode": 3})", nullptr, "/mode", "expected 0..2 or a name (one of Off, Slow, Fast), got 3"},
        {"EnumUnknownName", R"({"mode": "Warp"})", nullptr, "/mode", "unknown value \"Warp\" (one of Off, Slow, Fast)"},
        {"EnumAsBool", R"({"mode": true})", nullptr, "/mode", "expected a name or a whole number"},
        {"ArrayOfBytes", R"({"bytes": [0, 255]})", "[0,255]"},
        {"ArrayEmpty", R"({"bytes": []})", "[]"},
        {"ArrayElementOutOfRange", R"({"bytes": [0, 256]})", nullptr, "/bytes/1", "out of range"},
        {"ArrayAsObject", R"({"bytes": {}})", nullptr, "/bytes", "expected an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json in = Json::parse(c.json);
        NoScene ctx;
        ctx.file = "t.json";
        Widths w;
        // Without a saved text the row expects a failure, and only then are path and reason read.
        if (!c.saved) {
            try {
                TypeOf<Widths>().LoadFields(&w, in, ctx);
                // Records the failure without leaving the test, so the remaining rows still run.
                ADD_FAILURE() << "loaded";
            } catch (const ContentError& e) {
                // The path leads to the exact element: in [0, 256] the second one is at fault,
                // which gives "/bytes/1".
                EXPECT_EQ(e.path, c.path);
                EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.reason;
            }
            continue;
        }
        TypeOf<Widths>().LoadFields(&w, in, ctx);
        // Each row sets a single field, so the first key is the one under test.
        const std::string key = in.begin().key();
        const Json saved = TypeOf<Widths>().SaveFields(&w)[key];
        // Compared as text, so that a float saved as 2.0 is told apart from a whole 2.
        EXPECT_EQ(saved.dump(), c.saved);
        // Saved numbers keep their sign kind, so a reload reads the same value.
        Widths again;
        // Loads the saved form, which may differ from the input: mode 1 was saved as "Slow" and
        // now has to be read by name.
        TypeOf<Widths>().LoadFields(&again, Json{{key, saved}}, ctx);
        // Compares all fields, so a codec that wrote into a neighbouring member would show as
        // well.
        EXPECT_EQ(TypeOf<Widths>().SaveFields(&again), TypeOf<Widths>().SaveFields(&w));
    }
}

TEST(FieldCodec, SavesEveryFieldIntoOneObject) {
    Widths w;
    // The highest uint64_t does not fit a signed 64-bit number, so it must be kept as unsigned in
    // the JSON.
    w.u64 = std::numeric_limits<uint64_t>::max();
    w.i8 = -1;
    w.mode = Mode::Fast;
    Json out = 7;  // replaced, not merged
    TypeOf<Widths>().SaveFields(&w, out);
    ASSERT_TRUE(out.is_object());
    // One entry for each line in Describe, including the fields that still have their default.
    EXPECT_EQ(out.size(), 13u);
    EXPECT_TRUE(out["u64"].is_number_unsigned());
    EXPECT_EQ(out["i8"], -1);
    EXPECT_EQ(out["mode"], "Fast");
    // An empty vector is saved as an empty array, not as null and not left out.
    EXPECT_EQ(out["bytes"], Json::array());
}

}  // namespace
}  // namespace hf
