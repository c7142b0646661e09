// Font files and text decoding, without a window (glyph textures need one and are not made here).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backend/sdl/Font.h"
#include "backend/sdl/UiRenderer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {
namespace {

TEST(Font, BoldFaceNameFollowsTheRegularOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/share/fonts/A.ttf", "/usr/share/fonts/A-Bold.ttf"},
        {"A.ttf", "A-Bold.ttf"},
        {"/fonts.d/Plain", "/fonts.d/Plain-Bold"},  // a dot in a folder name is not an extension
        {"NoExtension", "NoExtension-Bold"},
    };
    for (const auto& [regular, bold] : cases) EXPECT_EQ(BoldFontPath(regular), bold) << regular;
}

TEST(Font, Utf8DecodesAndBrokenBytesBecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<char32_t> want;
    };
    const Case cases[] = {
        {"ascii", "Hi 1", {'H', 'i', ' ', '1'}},
        {"two bytes", "\xC3\x97", {0xD7}},
        {"three bytes", "\xE2\x98\x85!", {0x2605, '!'}},
        {"four bytes", "\xF0\x9F\x94\xAB", {0x1F52B}},
        {"cut short at the end", "a\xE2\x98", {'a', 0xFFFD, 0xFFFD}},
        {"a stray continuation byte", "\x80z", {0xFFFD, 'z'}},
        {"a lead byte followed by ascii", "\xC3Z", {0xFFFD, 'Z'}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.want) << c.what;
}

TEST(Font, MissingOrBrokenFontFileIsAnErrorNamingIt) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("hf_font_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "junk.ttf") << "not a font at all";
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {(dir / "absent.ttf").string(), "cannot be read"},
        {(dir / "junk.ttf").string(), "not a TrueType font"},
    };
    for (const Case& c : cases) {
        Fonts fonts;
        std::string error;
        EXPECT_FALSE(fonts.Load(c.path, "", error));
        EXPECT_FALSE(fonts.Loaded());
        EXPECT_EQ(error, c.path + ": " + c.reason);
        // Without a font nothing is laid out, and nothing breaks.
        EXPECT_TRUE(fonts.LayoutText("Gold 100", 24, false, 0).lines.empty());
    }
    fs::remove_all(dir);
}

TEST(Font, TheDefaultFaceLoadsWhenInstalled) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << kDefaultFont << " is not installed (fonts-dejavu-core)";
    Fonts fonts;
    std::string error;
    EXPECT_TRUE(fonts.Load(kDefaultFont, "/nonexistent/Bold.ttf", error)) << error;  // bold falls back to regular
    EXPECT_TRUE(fonts.Loaded());
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// A font setting that points nowhere: one line that names the file and says what to do; the
// renderer keeps going without texts.
TEST(Font, UiWithAMissingFontSettingSaysSoOnce) {
    World world;
    world.SetSetting("font", "/nonexistent/Game.ttf");
    LogCapture logs;
    UiRenderer ui;
    ui.LoadFont(world);
    EXPECT_EQ(logs.Count("text: no font"), 1u);
    EXPECT_TRUE(logs.Contains("/nonexistent/Game.ttf: cannot be read"));
    EXPECT_TRUE(logs.Contains("set \"font\""));
}

}  // namespace
}  // namespace hf
