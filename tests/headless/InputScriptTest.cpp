/*
 * Pins the text format of input scripts from both sides: ParseInputScript turns text into a seed,
 * an end frame, a profile and a list of events, while FormatInputEvent and FormatProfile write
 * such text. The parser takes a source name next to the text, mostly "t" here, and puts it in
 * front of its errors with the line number. A failed parse gives a result that tests false and
 * leaves the reason in `error`. The round-trip tests feed the formatters' output back to the
 * parser, so a change to the format has to be made on both sides at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/InputScript.h"
#include "engine/core/Log.h"

namespace hf {
namespace {

using Type = InputEvent::Type;

// Ten event lines give eleven events, because a plain "key" line stands for a KeyDown and a KeyUp
// in the same frame.
TEST(InputScript, ReadsEveryKindOfLine) {
    std::string error;
    auto s = ParseInputScript(R"(# a hand-written script
seed 42
frame 0 resize 1280 720 320
frame 10 press 960 540   # trailing comment
	frame 11 move 970.5 -3
frame 40 release 970 560
frame 50 key B
frame 51 keydown Escape
frame 52 keyup escape
frame 60 touch-down 2 100 200
frame 61 touch-move 2 110 210
frame 62 touch-up 2 110 210
end 90
)",
                              "hand.txt", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->seed, 42u);
    EXPECT_EQ(s->endFrame, 90);
    // The fields checked for every event; width, height and dpi matter to the one resize alone and
    // are compared after the loop.
    struct Want {
        int64_t frame;
        Type type;
        int pointer;
        float x, y;
        Key key;
    };
    // press, move and release act on pointer 0, while the touch- lines carry their own id.
    // "Escape" and "escape" both give Key::Escape, so the case of a key's name does not matter.
    const Want want[] = {
        {0, Type::Resize, 0, 0, 0, Key::None},         {10, Type::PointerDown, 0, 960, 540, Key::None},
        {11, Type::PointerMove, 0, 970.5f, -3, Key::None}, {40, Type::PointerUp, 0, 970, 560, Key::None},
        {50, Type::KeyDown, 0, 0, 0, Key::B},          {50, Type::KeyUp, 0, 0, 0, Key::B},
        {51, Type::KeyDown, 0, 0, 0, Key::Escape},     {52, Type::KeyUp, 0, 0, 0, Key::Escape},
        {60, Type::PointerDown, 2, 100, 200, Key::None}, {61, Type::PointerMove, 2, 110, 210, Key::None},
        {62, Type::PointerUp, 2, 110, 210, Key::None},
    };
    // An ASSERT, since the loop below indexes the parsed events by the size of the table.
    ASSERT_EQ(s->events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const InputEvent& e = s->events[i].event;
        EXPECT_EQ(s->events[i].frame, want[i].frame);
        EXPECT_EQ(e.type, want[i].type);
        EXPECT_EQ(e.pointer, want[i].pointer);
        // Exact comparison of floats holds here because 970.5 and the whole numbers have exact
        // binary forms.
        EXPECT_EQ(e.x, want[i].x);
        EXPECT_EQ(e.y, want[i].y);
        EXPECT_EQ(e.key, want[i].key);
    }
    EXPECT_EQ(s->events[0].event.width, 1280);
    EXPECT_EQ(s->events[0].event.height, 720);
    EXPECT_EQ(s->events[0].event.dpi, 320);
    EXPECT_EQ(s->events[1].line, 4);
}

TEST(InputScript, BadLinesNameTheLineAndTheReason) {
    // `error` is only the start of the expected message, so a row may stop before the part it does
    // not care about.
    struct Case {
        const char* text;
        const char* error;
    };
    // Blank lines still count, hence t:3 for the text that opens with two newlines. 99999999999 is
    // a whole number but lies past the 2147483647 of a 32-bit int, and gets the same message as
    // 12.5. A key stored twice is reported at its second line. Control bytes such as \x1b come
    // back spelled out, so a message printed to a terminal cannot drive it.
    const Case cases[] = {
        {"frame 1 jump 3 4", "t:1: unknown event \"jump\""},
        {"\n\nframe x press 1 2", "t:3: frame must be a whole number from 0 up, got \"x\""},
        {"frame -1 press 1 2", "t:1: frame must be a whole number from 0 up"},
        {"frame 1 press 1", "t:1: missing values: expected \"frame N press X Y\""},
        {"frame 1 press 1 2 3", "t:1: too many values"},
        {"frame 1 press 1 abc", "t:1: y must be a number, got \"abc\""},
        {"frame 1 cancel 3", "t:1: too many values: expected \"frame N cancel\""},
        {"frame 1 touch-cancel", "t:1: missing values: expected \"frame N touch-cancel ID\""},
        {"frame 1 touch-cancel 0", "t:1: finger id must be a whole number from 1 up, got \"0\""},
        {"frame 1 pause now", "t:1: too many values: expected \"frame N pause\""},
        {"frame 1 press nan 2", "t:1: x must be a number"},
        {"frame 1 press 1e999 2", "t:1: x must be a number"},
        {"frame 1 touch-down 0 1 2", "t:1: finger id must be a whole number from 1 up, got \"0\""},
        {"frame 1 key jump", "t:1: unknown key \"jump\""},
        {"frame 1 key", "t:1: missing values"},
        {"frame 1 resize 0 100", "t:1: width must be a whole number above 0"},
        {"frame 1 resize 100 100 -5", "t:1: dpi must be a number above 0"},
        {"frame 1 resize 100", "t:1: missing values"},
        {"frame 5", "t:1: missing the event after \"frame 5\""},
        {"frame", "t:1: frame must be a whole number from 0 up, got nothing"},
        {"seed", "t:1: expected \"seed N\""},
        {"seed -4", "t:1: expected \"seed N\""},
        {"end many", "t:1: expected \"end N\""},
        {"press 1 2", "t:1: expected \"frame N EVENT ...\", \"seed N\", \"end N\""},
        {"store text_gold", "t:1: expected \"store KEY VALUE\""},
        {"store text_gold 12", "t:1: a value must be i:N, f:N or s:TEXT, got \"12\""},
        {"store text_gold i:12.5", "t:1: i: wants a whole number"},
        {"store text_gold i:99999999999", "t:1: i: wants a whole number"},
        {"store k f:nan", "t:1: f: wants a number"},
        {"store k s:a%2", "t:1: a text with a broken %XX escape"},
        {"store k%zz i:1", "t:1: a key must be non-empty, with %XX escapes"},
        {"store k i:1\nstore k s:x", "t:2: the key \"k\" is stored twice"},
        {"profile 2\nstore k i:1", "t:2: \"profile 2\" but 1 store lines"},
        {"profile x", "t:1: expected \"profile N\""},
        {"profile 1\nstore k i:1\nprofile 1", "t:3: a second \"profile\" line"},
        {"content 12", "t:1: expected \"content HEX\""},
        {"session nothex!!", "t:1: expected \"session HEX\""},
        {"frame 99999999999999999999 press 1 2", "t:1: frame must be a whole number"},
        {"frame 1 fire\x1b[2J 1 2", "t:1: unknown event \"fire\\x1b[2J\""},
        {"seed 1\nframe 2 key \x7f", "t:2: unknown key \"\\x7f\""},
        {"frame 1 tap", "t:1: missing values: expected \"frame N tap NAME\""},
        {"frame 1 tap Btn_Go Btn_Home", "t:1: too many values: expected \"frame N tap NAME\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each row, so a message left by the row before cannot make this one pass.
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, "t", error));
        // rfind with position 0 tries the start of the string alone: 0 means the message begins
        // with the expected text, npos that it does not.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// A session journal's header: the profile it starts from reads back as it was written, keys and
// texts with spaces, '#' and '%' included; no store line is no profile, "profile 0" an empty one.
TEST(InputScript, ProfileLinesReadBackTheProfileTheyWrite) {
    // One value of each stored kind: whole number, float and text. 0.35f has no exact binary form,
    // so it must be written with enough digits to read back as the same float.
    std::map<std::string, BufferedPreferences::Stored> profile = {
        {"text_gold", 3600}, {"arm1 3", 2}, {"controlSpeed", 0.35f}, {"name", std::string("a #1 100% \x01ok")}};
    // "content" is joined on directly, so FormatProfile has to end its last line with a newline.
    std::string text = FormatProfile(profile) + "content 0123456789abcdef\nsession 00ff00ff00ff00ff\nframe 2 tap Btn_Go\n";
    std::string error;
    auto script = ParseInputScript(text, "t", error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(script->profile);
    EXPECT_EQ(*script->profile, profile);
    EXPECT_EQ(FormatProfile(*script->profile), FormatProfile(profile));
    EXPECT_EQ(script->content, "0123456789abcdef");
    EXPECT_EQ(script->session, "00ff00ff00ff00ff");
    EXPECT_EQ(script->events.size(), 1u);

    auto none = ParseInputScript("frame 1 key a", "t", error);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->profile);
    auto empty = ParseInputScript("profile 0\nframe 1 key a", "t", error);
    // Both must hold before the next line looks inside the profile.
    ASSERT_TRUE(empty && empty->profile);
    EXPECT_TRUE(empty->profile->empty());
}

// A key or a text too long for a replay line (say another program's 70 MB value in the store) is
// left out of the profile with a log line: the recording still reads back, with everything else.
TEST(InputScript, AKeyOrTextTooLongForALineIsLeftOutOfTheProfile) {
    const std::string longText(5000, 'x'), escapes(400, ' ');  // a space is written %20: 1,200 characters
    // Of these, "near" just fits: "store near s:" is 13 characters and the text 1000, which makes
    // 1013 against the limit of 1024.
    std::map<std::string, BufferedPreferences::Stored> profile = {
        {"text_gold", 3600}, {longText, 1}, {"foreign", longText}, {"spaces", escapes}, {"near", std::string(1000, 'y')}};
    // Has to exist before FormatProfile runs, or the log lines would be missed.
    LogCapture log;
    const std::string text = FormatProfile(profile);
    // One log line per entry left out: the long key, "foreign" and "spaces".
    EXPECT_EQ(log.Count("is left out of the recording's profile"), 3u);
    std::string error;
    // The parser refuses a "profile N" whose N differs from the number of store lines, so any
    // count written must be that of the entries kept.
    auto script = ParseInputScript(text + "frame 1 key a", "t", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(*script->profile,
              (std::map<std::string, BufferedPreferences::Stored>{{"text_gold", 3600}, {"near", std::string(1000, 'y')}}));
}

// A line of spaces ending in \r\n counts as blank, so Windows line ends do no harm.
TEST(InputScript, EmptyAndCommentOnlyTextIsAnEmptyScript) {
    std::string error;
    auto s = ParseInputScript("\n# nothing\n   \r\n", "t", error);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->events.empty());
    EXPECT_FALSE(s->seed);
}

// The sort by frame must be stable: frames 9, 3, 9, 3 become 3, 3, 9, 9, and within frame 9 the
// press stays ahead of its release. Swapped, they would leave the pointer down.
TEST(InputScript, OutOfOrderFramesAreSortedKeepingTheOrderWithinAFrame) {
    std::string error;
    auto s = ParseInputScript("frame 9 press 1 1\nframe 3 move 1 1\nframe 9 release 2 2\nframe 3 move 3 3\n", "t", error);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->events.size(), 4u);
    EXPECT_EQ(s->events[0].event.x, 1);
    EXPECT_EQ(s->events[1].event.x, 3);
    EXPECT_EQ(s->events[2].event.type, Type::PointerDown);
    EXPECT_EQ(s->events[3].event.type, Type::PointerUp);
    EXPECT_EQ(s->LastEventFrame(), 9);
}

TEST(InputScript, AByteOrderMarkAtTheStartIsSkipped) {
    std::string error;
    // The \xBF escape ends at the 's', which is no hex digit. The literal further down is split
    // before "frame" because its 'f' would be read as part of the escape.
    auto s = ParseInputScript("\xEF\xBB\xBFseed 7\nframe 3 press 1 2\n", "t", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->seed, 7u);
    ASSERT_EQ(s->events.size(), 1u);
    // Anywhere else it is not part of the format.
    EXPECT_FALSE(ParseInputScript("seed 7\n\xEF\xBB\xBF" "frame 3 press 1 2\n", "t", error));
}

TEST(InputScript, OversizedLinesAndFilesAreErrorsNamingTheFile) {
    std::string error;
    // 19 characters and kMaxInputScriptLine more. The excess sits in a comment, which shows that
    // the limit applies to the whole line and not just to what is left once comments are cut.
    std::string longLine = "frame 1 press 1 2 #" + std::string(kMaxInputScriptLine, 'x');
    EXPECT_FALSE(ParseInputScript("seed 1\n" + longLine, "t", error));
    EXPECT_EQ(error.rfind("t:2: a line longer than 1024 characters", 0), 0u) << error;

    // An endless source is not read at all.
    EXPECT_FALSE(ReadInputScript("/dev/zero", error));
    // Errors about the file itself start with its path and have no line number, unlike those of
    // the parser.
    EXPECT_EQ(error, "/dev/zero: is a device, not a regular file");
}

TEST(InputScript, MissingFileOrAFolderIsAnError) {
    std::string error;
    EXPECT_FALSE(ReadInputScript("/nonexistent/replay.txt", error));
    EXPECT_EQ(error, "/nonexistent/replay.txt: cannot be read");
    // The temporary folder serves as a folder that exists on whatever machine runs the test.
    std::string tmp = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(ReadInputScript(tmp, error));
    EXPECT_EQ(error, tmp + ": is a folder, not a file");
}

// Each event sets just the fields its type needs. The loop compares all of them, so the rest must
// come back from the parser at their defaults.
TEST(InputScript, FormattedEventsParseBackTheSame) {
    InputEvent events[10];
    events[0].type = Type::PointerDown;
    // 0.1f is not exact in binary, so this fails if the formatter rounds to too few digits.
    events[0].x = 0.1f;
    events[0].y = 1079.25f;
    events[1].type = Type::PointerMove;
    events[1].pointer = 3;
    events[1].x = -2;
    events[2].type = Type::PointerUp;
    events[3].type = Type::KeyDown;
    events[3].key = Key::F5;
    events[4].type = Type::KeyUp;
    events[4].key = Key::Space;
    events[5].type = Type::Resize;
    events[5].width = 800;
    events[5].height = 600;
    events[5].dpi = 96.5f;
    // The pointer picks the word: Cancel(0) is written "cancel" and Cancel(2) "touch-cancel 2".
    events[6] = InputEvent::Cancel(0);
    events[7] = InputEvent::Cancel(2);
    events[8] = InputEvent::Pause(true);
    events[9] = InputEvent::Pause(false);
    std::string text;
    // Frames rise by one per event, so the parser's sort keeps the order and index i still matches
    // below.
    for (int i = 0; i < 10; ++i) text += FormatInputEvent(i + 1, events[i]) + "\n";
    std::string error;
    auto s = ParseInputScript(text, "t", error);
    ASSERT_TRUE(s) << error << "\n" << text;
    ASSERT_EQ(s->events.size(), 10u);
    // The exact words are checked as well, since a mistake shared by the formatter and the parser
    // would survive the round trip.
    EXPECT_NE(text.find("frame 7 cancel\nframe 8 touch-cancel 2\nframe 9 pause\nframe 10 resume\n"), std::string::npos) << text;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(text);
        const InputEvent& a = events[i];
        const InputEvent& b = s->events[static_cast<size_t>(i)].event;
        EXPECT_EQ(s->events[static_cast<size_t>(i)].frame, i + 1);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.pointer, b.pointer);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.dpi, b.dpi);
        EXPECT_EQ(a.paused, b.paused);
    }
}

// A tap is kept as the button's name, with no position worked out by the parser. The line and the
// source stay with the script, enough to point back to t:2 later on.
TEST(InputScript, ATapKeepsTheButtonNameAndItsLineForLater) {
    std::string error;
    auto s = ParseInputScript("# start\nframe 12 tap Btn_Go\n", "t", error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 1u);
    EXPECT_EQ(s->events[0].frame, 12);
    EXPECT_EQ(s->events[0].tap, "Btn_Go");
    EXPECT_EQ(s->events[0].line, 2);
    EXPECT_EQ(s->source, "t");
}

}  // namespace
}  // namespace hf
