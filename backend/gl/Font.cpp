#include "backend/gl/Font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"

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

class FontFace {
public:
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

struct Fonts::Atlas {
    GlyphTextures& textures;
    GLuint texture = 0;
    int width = 0, height = 0;
    std::vector<stbtt_packedchar> glyphs;
    float ascent = 0, descent = 0, lineGap = 0;
    uint64_t lastUsed = 0;  // the frame that last laid text out with it
    explicit Atlas(GlyphTextures& t) : textures(t) {}
    ~Atlas() {
        if (texture) textures.Destroy(texture);
    }
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
};

GLuint GlGlyphTextures::Create(int width, int height, const unsigned char* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void GlGlyphTextures::Destroy(GLuint texture) { glDeleteTextures(1, &texture); }

std::string BoldFontPath(const std::string& regular) {
    size_t slash = regular.find_last_of('/');
    size_t dot = regular.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return regular + "-Bold";
    return regular.substr(0, dot) + "-Bold" + regular.substr(dot);
}

std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (cc >> 6) == 0x2;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

namespace {

bool ReadFace(const std::string& path, FontFace& face, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    face.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    int offset = face.data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face.data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face.info, face.data.data(), offset)) {
        error = path + ": not a TrueType font";
        return false;
    }
    return true;
}

int NextPow2(int v) {
    int p = 64;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

Fonts::Fonts() : Fonts(std::make_unique<GlGlyphTextures>()) {}

Fonts::Fonts(std::unique_ptr<GlyphTextures> textures) : textures_(std::move(textures)) {
    for (int c = 32; c < 127; ++c) codepoints_.push_back(c);
    for (int c = 160; c < 256; ++c) codepoints_.push_back(c);
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2190, 0x2191, 0x2192, 0x2193,
                  0x25B6, 0x2605, 0x2606, 0x2665, 0x20AC, 0xFFFD})
        codepoints_.push_back(c);
    for (size_t i = 0; i < codepoints_.size(); ++i) indexOf_[codepoints_[i]] = static_cast<int>(i);
}

Fonts::~Fonts() = default;

bool Fonts::Load(const std::string& regularPath, const std::string& boldPath, std::string& error) {
    atlases_.clear();
    auto regular = std::make_unique<FontFace>();
    if (!ReadFace(regularPath, *regular, error)) return false;
    regular_ = std::move(regular);
    auto bold = std::make_unique<FontFace>();
    std::string boldError;
    if (!boldPath.empty() && ReadFace(boldPath, *bold, boldError)) bold_ = std::move(bold);
    else bold_.reset();
    return true;
}

void Fonts::Trim(size_t keep) {
    while (atlases_.size() > keep) {
        auto oldest = atlases_.end();
        for (auto it = atlases_.begin(); it != atlases_.end(); ++it)
            if (it->second->lastUsed < frame_ && (oldest == atlases_.end() || it->second->lastUsed < oldest->second->lastUsed))
                oldest = it;
        if (oldest == atlases_.end()) return;  // all in use by this frame's quads
        atlases_.erase(oldest);
    }
}

Fonts::Atlas* Fonts::AtlasFor(bool bold, int size) {
    FontFace* face = bold && bold_ ? bold_.get() : regular_.get();
    if (!face) return nullptr;
    bool useBold = face == bold_.get();
    auto key = std::make_pair(useBold, size);
    auto it = atlases_.find(key);
    if (it != atlases_.end()) {
        it->second->lastUsed = frame_;
        return it->second.get();
    }
    Trim(kKeptSizes - 1);  // a window dragged through many sizes

    auto atlas = std::make_unique<Atlas>(*textures_);
    atlas->lastUsed = frame_;
    const int count = static_cast<int>(codepoints_.size());
    atlas->width = size <= 20 ? 512 : size <= 64 ? 1024 : 2048;
    float cell = (static_cast<float>(size) * 0.8f + 3.0f) * (static_cast<float>(size) * 1.3f + 3.0f);
    atlas->height = NextPow2(static_cast<int>(cell * static_cast<float>(count) * 1.15f / static_cast<float>(atlas->width)));
    atlas->glyphs.resize(codepoints_.size());
    std::vector<unsigned char> pixels;
    for (;;) {
        pixels.assign(static_cast<size_t>(atlas->width) * static_cast<size_t>(atlas->height), 0);
        stbtt_pack_context ctx;
        if (!stbtt_PackBegin(&ctx, pixels.data(), atlas->width, atlas->height, 0, 1, nullptr)) return nullptr;
        stbtt_pack_range range{};
        range.font_size = STBTT_POINT_SIZE(static_cast<float>(size));
        range.array_of_unicode_codepoints = codepoints_.data();
        range.num_chars = count;
        range.chardata_for_range = atlas->glyphs.data();
        int ok = stbtt_PackFontRanges(&ctx, face->data.data(), 0, &range, 1);
        stbtt_PackEnd(&ctx);
        if (ok) break;
        if (atlas->height >= 4096) {
            log::Write("text: the glyphs of size " + std::to_string(size) + " do not fit a texture");
            return nullptr;
        }
        atlas->height *= 2;
    }
    float scale = stbtt_ScaleForMappingEmToPixels(&face->info, static_cast<float>(size));
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &asc, &desc, &gap);
    atlas->ascent = static_cast<float>(asc) * scale;
    atlas->descent = static_cast<float>(desc) * scale;
    atlas->lineGap = static_cast<float>(gap) * scale;

    atlas->texture = textures_->Create(atlas->width, atlas->height, pixels.data());
    if (!atlas->texture) return nullptr;
    Atlas* raw = atlas.get();
    atlases_[key] = std::move(atlas);
    return raw;
}

Fonts::Layout Fonts::LayoutText(std::string_view text, float pixelSize, bool bold, float maxWidth) {
    Layout out;
    if (!regular_ || !(pixelSize >= 1)) return out;
    // Sizes above the cap are drawn from the largest texture, scaled up.
    constexpr int kMaxAtlasSize = 160;
    int size = std::clamp(static_cast<int>(std::lround(pixelSize)), 4, kMaxAtlasSize);
    float k = pixelSize / static_cast<float>(size);
    Atlas* atlas = AtlasFor(bold, size);
    if (!atlas) return out;
    out.texture = atlas->texture;
    out.ascent = atlas->ascent * k;
    out.descent = atlas->descent * k;
    out.lineHeight = (atlas->ascent - atlas->descent + atlas->lineGap) * k;

    auto advance = [&](int index) { return atlas->glyphs[static_cast<size_t>(index)].xadvance * k; };
    auto indexFor = [&](char32_t c) {
        auto found = indexOf_.find(static_cast<int>(c));
        if (found != indexOf_.end()) return found->second;
        return indexOf_.at('?');
    };

    std::vector<char32_t> cps = DecodeUtf8(text);
    // Split into lines at '\n' and, when there is a width, at the last space that keeps a line
    // within it (a word longer than the width stays whole).
    std::vector<std::vector<int>> lines(1);
    std::vector<int> word;
    float lineWidth = 0, wordWidth = 0, spaceWidth = advance(indexFor(' '));
    auto flushWord = [&] {
        if (word.empty()) return;
        std::vector<int>& line = lines.back();
        float needed = (line.empty() ? 0 : spaceWidth) + wordWidth;
        if (maxWidth > 0 && !line.empty() && lineWidth + needed > maxWidth + 0.5f) {
            lines.emplace_back();
            lineWidth = 0;
            needed = wordWidth;
        }
        std::vector<int>& target = lines.back();
        if (!target.empty()) target.push_back(indexFor(' '));
        target.insert(target.end(), word.begin(), word.end());
        lineWidth += needed;
        word.clear();
        wordWidth = 0;
    };
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == '\r') continue;
        if (c == '\n') {
            flushWord();
            lines.emplace_back();
            lineWidth = 0;
            continue;
        }
        if (c == ' ') {
            if (word.empty() && (i == 0 || cps[i - 1] == ' ' || cps[i - 1] == '\n')) {
                // Leading or repeated spaces are kept as written.
                lines.back().push_back(indexFor(' '));
                lineWidth += spaceWidth;
                continue;
            }
            flushWord();
            continue;
        }
        if (c == '\t') c = ' ';
        int idx = indexFor(c);
        word.push_back(idx);
        wordWidth += advance(idx);
    }
    flushWord();

    for (const std::vector<int>& indices : lines) {
        TextLine line;
        float x = 0, y = 0;
        for (int idx : indices) {
            stbtt_aligned_quad q;
            float gx = 0, gy = 0;
            stbtt_GetPackedQuad(atlas->glyphs.data(), atlas->width, atlas->height, idx, &gx, &gy, &q, 0);
            if (q.x1 > q.x0 && q.y1 > q.y0) {
                // stb lays out with y down from the baseline; here y is up.
                line.glyphs.push_back({x + q.x0 * k, y - q.y1 * k, x + q.x1 * k, y - q.y0 * k, q.s0, q.t1, q.s1, q.t0});
            }
            x += gx * k;
        }
        line.width = x;
        out.lines.push_back(std::move(line));
    }
    return out;
}

}  // namespace hf
