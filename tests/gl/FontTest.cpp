// Font files, text decoding and the glyph textures' lifetime, without a window (textures go to a
// stand-in that keeps count).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backend/gl/Font.h"
#include "backend/gl/UiRenderer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <set>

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
    LogCapture logs;
    UiRenderer ui;
    ui.LoadFont("/nonexistent/Game.ttf");
    EXPECT_EQ(logs.Count("text: no font"), 1u);
    EXPECT_TRUE(logs.Contains("/nonexistent/Game.ttf: cannot be read"));
    EXPECT_TRUE(logs.Contains("set \"font\""));
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// Texture names handed out and taken back, as a driver would reuse them.
class CountingTextures : public GlyphTextures {
public:
    GLuint Create(int, int, const unsigned char*) override {
        live.insert(++last);
        ++made;
        return last;
    }
    void Destroy(GLuint texture) override { EXPECT_EQ(live.erase(texture), 1u) << "texture " << texture << " twice"; }
    std::set<GLuint> live;
    GLuint last = 0;
    int made = 0;
};

// Quads are drawn when the frame ends: every texture a layout of the frame named must still be
// there then, even when the frame brings more sizes than the cache keeps (a HUD scaling in).
TEST(Font, TexturesOfTheFrameLiveUntilItIsDrawn) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << kDefaultFont << " is not installed (fonts-dejavu-core)";
    auto owned = std::make_unique<CountingTextures>();
    CountingTextures& textures = *owned;
    Fonts fonts(std::move(owned));
    std::string error;
    ASSERT_TRUE(fonts.Load(kDefaultFont, "", error)) << error;

    const int sizes = static_cast<int>(Fonts::kKeptSizes) + 12;
    for (int frame = 0; frame < 3; ++frame) {
        fonts.BeginFrame();
        std::vector<GLuint> named;
        // Each frame lays out a fresh run of sizes, then the first size again.
        for (int i = 0; i < sizes; ++i) named.push_back(fonts.LayoutText("Gold 100", 10.0f + static_cast<float>(frame * sizes + i), false, 0).texture);
        named.push_back(fonts.LayoutText("Stage 1", 10.0f + static_cast<float>(frame * sizes), false, 0).texture);
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(named.back(), named.front()) << "a size laid out twice in a frame shares its texture";
        for (GLuint t : named) {
            ASSERT_NE(t, 0u);
            EXPECT_TRUE(textures.live.count(t)) << "texture " << t << " went before its quads were drawn";
        }
        EXPECT_EQ(std::set<GLuint>(named.begin(), named.end()).size(), static_cast<size_t>(sizes));
    }
    // Between frames the cache comes back to its size: the older sizes went.
    fonts.BeginFrame();
    fonts.LayoutText("x", 8, false, 0);
    EXPECT_LE(fonts.AtlasCount(), Fonts::kKeptSizes);
    EXPECT_EQ(textures.live.size(), fonts.AtlasCount());
}

}  // namespace
}  // namespace hf
