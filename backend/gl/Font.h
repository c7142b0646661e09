#pragma once
// TrueType text through stb_truetype: a font file read at run time, glyphs packed into one
// single-channel texture per pixel size (made when a size is first drawn, so text is crisp at every
// canvas scale), and line layout with wrapping at spaces.
//
// A size's texture is laid out for every character at once, but a glyph is drawn into it only when
// a text first uses it: the first frames draw the few dozen glyphs they show, not every glyph of
// every size. The texture's pixels are the same as when all are drawn at once wherever text samples.
//
// Text whose size moves from frame to frame (a scale animation) is drawn from the nearest size
// already made, scaled, so that no texture is made for each size it passes through; once it rests,
// its own size is made.
//
// Quads are built during a frame and drawn at its end, so a texture that a layout of this frame
// handed out lives until the frame is over: the cache of sizes is trimmed only of sizes that the
// current frame has not used (a scale animation can bring dozens of new sizes in one frame).
//
// The font is the "font" setting when it is set (its bold face: the same name with "-Bold" before
// the extension, else the regular face), otherwise DejaVu Sans from fonts-dejavu-core.
#include "backend/gl/Gl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDefaultBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The bold face that goes with a regular face path ("A.ttf" -> "A-Bold.ttf").
std::string BoldFontPath(const std::string& regular);

// Unicode code points of UTF-8 text; a broken sequence reads as U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view text);

// One glyph quad in pixels, y up from the baseline of its line, and its texture coordinates.
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

struct TextLine {
    std::vector<GlyphQuad> glyphs;  // x from the line's start
    float width = 0;
};

class FontFace;

// Where glyph textures live: the GPU (GlGlyphTextures), or a stand-in that counts them in tests.
class GlyphTextures {
public:
    virtual ~GlyphTextures() = default;
    // A single-channel texture of `width` x `height` bytes; 0 when none could be made.
    virtual GLuint Create(int width, int height, const unsigned char* pixels) = 0;
    // Writes `width` x `height` bytes (rows packed) into `texture` at (x, y).
    virtual void Update(GLuint texture, int x, int y, int width, int height, const unsigned char* pixels) = 0;
    virtual void Destroy(GLuint texture) = 0;
};

// Textures in the current OpenGL context.
class GlGlyphTextures : public GlyphTextures {
public:
    GLuint Create(int width, int height, const unsigned char* pixels) override;
    void Update(GLuint texture, int x, int y, int width, int height, const unsigned char* pixels) override;
    void Destroy(GLuint texture) override;
};

class Fonts {
public:
    Fonts();  // textures in the current OpenGL context
    explicit Fonts(std::unique_ptr<GlyphTextures> textures);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Reads the faces; false with `error` naming the file when the regular face cannot be used.
    // A missing bold face falls back to the regular one.
    bool Load(const std::string& regularPath, const std::string& boldPath, std::string& error);
    bool Loaded() const { return regular_ != nullptr; }

    struct Layout {
        std::vector<TextLine> lines;
        float lineHeight = 0;
        float ascent = 0, descent = 0;  // descent is negative
        GLuint texture = 0;
    };
    // Lays `text` out at `pixelSize`, wrapping at spaces to `maxWidth` (0: no wrapping). `moving`:
    // the size is not the one this text had last frame; it is then drawn from the nearest size made
    // within kMovingReach when its own is not made yet.
    Layout LayoutText(std::string_view text, float pixelSize, bool bold, float maxWidth, bool moving = false);
    static constexpr float kMovingReach = 1.3f;

    // Starts a frame: textures handed out before it may go from now on when the cache is full.
    void BeginFrame() { ++frame_; }

    // Sizes kept between frames; a frame that needs more keeps them all until it is over.
    static constexpr size_t kKeptSizes = 24;
    size_t AtlasCount() const { return atlases_.size(); }
    // The characters a size's texture has room for, in packing order.
    const std::vector<int>& Codepoints() const { return codepoints_; }

private:
    struct Atlas;
    Atlas* AtlasFor(bool bold, int pixelSize);
    // The made size nearest `pixelSize` within kMovingReach, or null.
    Atlas* NearestAtlas(bool bold, int pixelSize);
    // Draws the glyph at `index` into the atlas's texture, once.
    void DrawGlyph(Atlas& atlas, int index);
    // Drops the least recently used sizes that this frame has not used, down to `keep`.
    void Trim(size_t keep);

    std::unique_ptr<GlyphTextures> textures_;
    uint64_t frame_ = 0;
    std::unique_ptr<FontFace> regular_, bold_;
    std::map<std::pair<bool, int>, std::unique_ptr<Atlas>> atlases_;
    std::vector<int> codepoints_;                  // every packed code point, in pack order
    std::unordered_map<int, int> indexOf_;          // code point -> index into an atlas's glyphs
};

}  // namespace hf
