// Font files, text decoding and the glyph textures' lifetime, without a window (textures go to a
// stand-in that keeps count).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "backend/gl/Font.h"
#include "engine/core/FileRead.h"
#include "backend/gl/UiRenderer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <algorithm>
#include <map>
#include <set>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wcast-qual"
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#define STBTT_STATIC
#define STBRP_STATIC
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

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
    void Update(GLuint, int, int, int, int, const unsigned char*) override {}
    void Destroy(GLuint texture) override { EXPECT_EQ(live.erase(texture), 1u) << "texture " << texture << " twice"; }
    std::set<GLuint> live;
    GLuint last = 0;
    int made = 0;
};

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
    fs::create_directories(dir / "folder.ttf");
    fs::create_symlink("/dev/zero", dir / "zero.ttf");
    ::mkfifo((dir / "pipe.ttf").c_str(), 0600);
    {
        std::ofstream big(dir / "big.ttf", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kFontFileCap));
        big.put('x');
    }
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {(dir / "absent.ttf").string(), "cannot be read"},
        {(dir / "junk.ttf").string(), "not a TrueType font"},
        {(dir / "folder.ttf").string(), "is a folder, not a file"},
        {(dir / "zero.ttf").string(), "is a device, not a regular file"},
        {(dir / "pipe.ttf").string(), "is a named pipe, not a regular file"},
        {(dir / "big.ttf").string(), std::to_string(kFontFileCap + 1) + " bytes, more than the " +
                                         std::to_string(kFontFileCap) + " allowed"},
    };
    for (const Case& c : cases) {
        Fonts fonts;
        std::string error;
        EXPECT_FALSE(fonts.Load(c.path, "", error));
        EXPECT_FALSE(fonts.Loaded());
        EXPECT_EQ(error.rfind(c.path + ": " + c.reason, 0), 0u) << error;
        // Without a font nothing is laid out, and nothing breaks.
        EXPECT_TRUE(fonts.LayoutText("Gold 100", 24, false, 0).lines.empty());
    }
    fs::remove_all(dir);
}

// Damaged font files: refused at load, before the TrueType reader walks them (it trusts every offset
// and count), so the window takes the missing-font path instead of reading past the file.
TEST(Font, ADamagedFontFileIsRefusedBeforeUse) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << kDefaultFont << " is not installed (fonts-dejavu-core)";
    namespace fs = std::filesystem;
    std::ifstream in(kDefaultFont, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 1000u);
    // A table's offset and length as stored in the directory.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(good[at])) << 24) | (uint32_t(uint8_t(good[at + 1])) << 16) |
               (uint32_t(uint8_t(good[at + 2])) << 8) | uint8_t(good[at + 3]);
    };
    auto tableAt = [&](const char* tag) -> size_t {
        const size_t tables = (uint8_t(good[4]) << 8) | uint8_t(good[5]);
        for (size_t i = 0; i < tables; ++i)
            if (good.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
        return 0;
    };
    auto withU32 = [&](size_t at, uint32_t v) {
        std::string d = good;
        for (int k = 0; k < 4; ++k) d[at + k] = static_cast<char>(v >> (24 - 8 * k));
        return d;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"a few bytes", "\x00\x01\x00\x00\x00"},
        {"the sfnt header alone", good.substr(0, 12)},
        {"the table directory cut in half", good.substr(0, 12 + 8 * 16)},
        {"cut after a tenth", good.substr(0, good.size() / 10)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut just before the end", good.substr(0, good.size() - 1)},
        {"a collection without fonts", std::string("ttcf\x00\x01\x00\x00\x00\x00\x00\x00", 12)},
        {"a table that lies outside the file", withU32(tableAt("glyf") + 12, 0x7fffffff)},
        {"the glyph index pointing past the glyphs", withU32(tableAt("loca") + 8, be32(tableAt("glyf") + 8))},
    };
    fs::path dir = fs::temp_directory_path() / ("hf_badfont_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir / "bad.ttf";
        std::ofstream(file, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        Fonts fonts(std::make_unique<CountingTextures>());
        std::string error;
        EXPECT_FALSE(fonts.Load(file.string(), "", error));
        EXPECT_FALSE(fonts.Loaded());
        EXPECT_EQ(error.rfind(file.string() + ": not a TrueType font", 0), 0u) << error;
        EXPECT_TRUE(fonts.LayoutText("Gold 100", 24, false, 0).lines.empty());
    }
    fs::remove_all(dir);
}

// The font fuzzer's seed, a hand-made face of three glyphs (one built from another), is usable.
TEST(Font, TheSmallestSeedFontLoadsAndLaysOut) {
    Fonts fonts(std::make_unique<CountingTextures>());
    std::string error;
    ASSERT_TRUE(fonts.Load(std::string(HF_SOURCE_DIR) + "/tests/fuzz/font/tiny.ttf", "", error)) << error;
    EXPECT_FALSE(fonts.LayoutText("AB az", 24, false, 0).lines.empty());
}

// The check refuses damaged files only: every TrueType font installed here loads.
TEST(Font, EveryInstalledTrueTypeFontPassesTheCheck) {
    namespace fs = std::filesystem;
    int tried = 0;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator("/usr/share/fonts", ec)) {
        if (e.path().extension() != ".ttf") continue;
        Fonts fonts(std::make_unique<CountingTextures>());
        std::string error;
        EXPECT_TRUE(fonts.Load(e.path().string(), "", error)) << error;
        EXPECT_FALSE(fonts.LayoutText("Gold 1,000", 24, false, 0).lines.empty()) << e.path();
        ++tried;
    }
    if (tried == 0) GTEST_SKIP() << "no TrueType fonts installed";
}

TEST(Font, TheDefaultFaceLoadsWhenInstalled) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << kDefaultFont << " is not installed (fonts-dejavu-core)";
    Fonts fonts;
    std::string error;
    EXPECT_TRUE(fonts.Load(kDefaultFont, "/nonexistent/Bold.ttf", error)) << error;  // bold falls back to regular
    EXPECT_TRUE(fonts.Loaded());
}

// A line broken by the width ends at its last word: a separator that stood between two words goes
// with the break, and no trailing space is left to pull a centred line off centre.
TEST(Font, WrappingDropsTheSeparatorAndSpacesAtALineEnd) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << kDefaultFont << " is not installed (fonts-dejavu-core)";
    Fonts fonts(std::make_unique<CountingTextures>());
    std::string error;
    ASSERT_TRUE(fonts.Load(kDefaultFont, "", error)) << error;
    auto width = [&](const char* text) { return fonts.LayoutText(text, 24, false, 0).lines.at(0).width; };
    // Room for "House ad  ·" but not for the word after it, and room for "House ad" only.
    const float wide = width("House ad  ·") + 2, narrow = width("House ad") + 2;
    struct Case {
        const char* text;
        float room;
        const char* first;
        const char* second;
    } cases[] = {
        {"House ad  ·  VIDEO", wide, "House ad", "VIDEO"},
        {"House ad · VIDEO", wide, "House ad", "VIDEO"},
        {"House ad   VIDEO", wide, "House ad", "VIDEO"},
        {"House ad ·x VIDEO", wide, "House ad", "·x VIDEO"},  // not a lone separator: a word like any
        {"House ad  ·  VIDEO", narrow, "House ad", "VIDEO"},
        {"House ad · VIDEO", narrow, "House ad", "VIDEO"},
    };
    for (const Case& c : cases) {
        Fonts::Layout wrapped = fonts.LayoutText(c.text, 24, false, c.room);
        ASSERT_EQ(wrapped.lines.size(), 2u) << c.text << " in " << c.room;
        EXPECT_FLOAT_EQ(wrapped.lines[0].width, width(c.first)) << c.text << " in " << c.room;
        EXPECT_FLOAT_EQ(wrapped.lines[1].width, width(c.second)) << c.text << " in " << c.room;
    }
    // A separator last in the text goes with the break without leaving an empty line.
    EXPECT_EQ(fonts.LayoutText("House ad ·", 24, false, narrow).lines.size(), 1u);
    // A line that fits keeps what was written, separator and spaces included.
    EXPECT_FLOAT_EQ(fonts.LayoutText("House ad  ·  VIDEO", 24, false, 0).lines.at(0).width, width("House ad  ·  VIDEO"));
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

namespace hf {
namespace {

// A text whose size moves every frame (buttons growing in) is drawn from a size already made,
// scaled to the size asked for; a texture is made only for a size it rests at, or when none made
// is near enough.
TEST(Font, AMovingSizeIsDrawnFromTheNearestMadeSize) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << kDefaultFont << " is not installed (fonts-dejavu-core)";
    auto owned = std::make_unique<CountingTextures>();
    CountingTextures& textures = *owned;
    Fonts fonts(std::move(owned));
    std::string error;
    ASSERT_TRUE(fonts.Load(kDefaultFont, kDefaultBoldFont, error)) << error;
    const std::string text = "PLAY NOW";
    // The width of the text laid out from its own size, for comparison.
    Fonts exact(std::make_unique<CountingTextures>());
    ASSERT_TRUE(exact.Load(kDefaultFont, kDefaultBoldFont, error)) << error;
    auto width = [&](Fonts& f, float px, bool moving) {
        Fonts::Layout l = f.LayoutText(text, px, true, 0, moving);
        EXPECT_NE(l.texture, 0u);
        return l.lines.empty() ? 0.f : l.lines[0].width;
    };

    fonts.BeginFrame();
    const GLuint first = fonts.LayoutText(text, 34, true, 0).texture;  // where it starts: made
    ASSERT_EQ(textures.made, 1);
    for (float px = 34.5f; px <= 41.f; px += 0.5f) {
        SCOPED_TRACE("size " + std::to_string(px));
        fonts.BeginFrame();
        EXPECT_EQ(fonts.LayoutText(text, px, true, 0, true).texture, first);
        EXPECT_NEAR(width(fonts, px, true), width(exact, px, false), 0.03f * px);
    }
    EXPECT_EQ(textures.made, 1) << "no texture for the sizes passed through";
    // At rest its own size is made, and a size moving near it is drawn from that one.
    fonts.BeginFrame();
    const GLuint rest = fonts.LayoutText(text, 41, true, 0).texture;
    EXPECT_EQ(textures.made, 2);
    EXPECT_NE(rest, first);
    EXPECT_EQ(fonts.LayoutText(text, 40, true, 0, true).texture, rest);
    EXPECT_EQ(fonts.LayoutText(text, 36, true, 0, true).texture, first);
    // The regular face has none made: its moving size is made as it is.
    EXPECT_NE(fonts.LayoutText(text, 40, false, 0, true).texture, 0u);
    EXPECT_EQ(textures.made, 3);
    // Beyond the reach of every size made, a moving size is made too.
    const float far = 41 * Fonts::kMovingReach + 2;
    const GLuint big = fonts.LayoutText(text, far, true, 0, true).texture;
    EXPECT_EQ(textures.made, 4);
    EXPECT_TRUE(textures.live.count(big));
    EXPECT_TRUE(textures.live.count(first));
    EXPECT_TRUE(textures.live.count(rest));
}

// Textures kept as bytes, as the GPU would hold them.
class KeptTextures : public GlyphTextures {
public:
    struct Texture {
        int width = 0, height = 0;
        std::vector<unsigned char> pixels;
    };
    GLuint Create(int width, int height, const unsigned char* pixels) override {
        kept[++last] = {width, height, std::vector<unsigned char>(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height))};
        return last;
    }
    void Update(GLuint texture, int x, int y, int width, int height, const unsigned char* pixels) override {
        Texture& t = kept.at(texture);
        ASSERT_TRUE(x >= 0 && y >= 0 && x + width <= t.width && y + height <= t.height) << "outside the texture";
        for (int row = 0; row < height; ++row)
            std::copy_n(pixels + static_cast<size_t>(row) * static_cast<size_t>(width), width,
                        t.pixels.begin() + static_cast<std::ptrdiff_t>((y + row) * t.width + x));
        ++updates;
    }
    void Destroy(GLuint texture) override { kept.erase(texture); }
    std::map<GLuint, Texture> kept;
    GLuint last = 0;
    int updates = 0;
};

size_t LitPixels(const std::vector<unsigned char>& pixels) {
    return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(), [](unsigned char p) { return p != 0; }));
}

// Glyphs are drawn into a size's texture as text first uses them; once every character has been
// used, the texture and the quads are byte for byte what packing the whole range at once gives.
TEST(Font, GlyphsAreDrawnWhenFirstUsedIntoTheWholeRangesPlaces) {
    if (!std::filesystem::exists(kDefaultFont)) GTEST_SKIP() << "no default font";
    auto owned = std::make_unique<KeptTextures>();
    KeptTextures& textures = *owned;
    Fonts fonts(std::move(owned));
    std::string error;
    ASSERT_TRUE(fonts.Load(kDefaultFont, "", error)) << error;
    for (const int size : {14, 37, 90}) {
        SCOPED_TRACE("size " + std::to_string(size));
        fonts.BeginFrame();
        const Fonts::Layout few = fonts.LayoutText("AA", static_cast<float>(size), false, 0);
        ASSERT_TRUE(textures.kept.count(few.texture));
        const KeptTextures::Texture& t = textures.kept.at(few.texture);
        const int drawnForA = textures.updates;
        const size_t litByA = LitPixels(t.pixels);
        EXPECT_GT(litByA, 0u);

        // Every character, laid out a line each.
        std::string all;
        for (int cp : fonts.Codepoints()) {
            const auto c = static_cast<char32_t>(cp);
            if (c < 0x80) all += static_cast<char>(c);
            else if (c < 0x800) all += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            else all += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
            all += '\n';
        }
        const Fonts::Layout every = fonts.LayoutText(all, static_cast<float>(size), false, 0);
        ASSERT_EQ(every.texture, few.texture);
        EXPECT_GT(LitPixels(t.pixels), litByA * 20) << "only the A was drawn at first";
        EXPECT_GT(textures.updates, drawnForA + 100);
        const int updatesAfterAll = textures.updates;
        fonts.LayoutText(all, static_cast<float>(size), false, 0);
        EXPECT_EQ(textures.updates, updatesAfterAll) << "a glyph drawn twice";

        std::vector<unsigned char> whole(t.pixels.size(), 0);
        std::vector<int> codepoints = fonts.Codepoints();
        std::vector<stbtt_packedchar> chars(codepoints.size());
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(kDefaultFont, kFontFileCap, bytes));
        stbtt_pack_context ctx;
        ASSERT_TRUE(stbtt_PackBegin(&ctx, whole.data(), t.width, t.height, 0, 1, nullptr));
        stbtt_pack_range range{};
        range.font_size = STBTT_POINT_SIZE(static_cast<float>(size));
        range.array_of_unicode_codepoints = codepoints.data();
        range.num_chars = static_cast<int>(codepoints.size());
        range.chardata_for_range = chars.data();
        ASSERT_TRUE(stbtt_PackFontRanges(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()), 0, &range, 1));
        stbtt_PackEnd(&ctx);
        EXPECT_TRUE(t.pixels == whole) << "the texture differs from the whole range's";

        // The quads: each line's one glyph where the whole range puts it.
        size_t line = 0;
        for (size_t i = 0; i < codepoints.size(); ++i, ++line) {
            ASSERT_LT(line, every.lines.size());
            if (every.lines[line].glyphs.empty()) continue;  // a space
            const GlyphQuad& g = every.lines[line].glyphs[0];
            float x = 0, y = 0;
            stbtt_aligned_quad q;
            stbtt_GetPackedQuad(chars.data(), t.width, t.height, static_cast<int>(i), &x, &y, &q, 0);
            EXPECT_TRUE(g.u0 == q.s0 && g.u1 == q.s1 && g.v0 == q.t1 && g.v1 == q.t0 && g.x0 == q.x0 && g.x1 == q.x1)
                << "U+" << std::hex << codepoints[i];
        }
    }
}

}  // namespace
}  // namespace hf
