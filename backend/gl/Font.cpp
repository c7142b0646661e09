#include "backend/gl/Font.h"

#include "engine/core/FileRead.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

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
// The library's asserts are its own consistency checks on outline geometry (an edge a rounding
// error puts a hair above its scanline, say), not guards on memory: a Release build compiles them
// out and draws the glyph. A font from outside is made safe to read by TrueTypeCheck below, and the
// font fuzz target checks that under the sanitizers, so no build lets such an assert end the game.
#define STBTT_assert(x) ((void)sizeof(x))
#define STBRP_STATIC
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace hf {

// stbtt_InitFont stores a pointer to the bytes in info, so data must not be resized or freed while
// info is in use.
class FontFace {
public:
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

struct Fonts::Atlas {
    GlyphTextures& textures;
    GLuint texture = 0;
    int size = 0;  // pixels
    int width = 0, height = 0;
    std::vector<stbtt_packedchar> glyphs;
    // Per glyph: its place in the texture (w or h 0 for one with no pixels), its number in the
    // face, and whether it is drawn there yet.
    std::vector<stbrp_rect> places;
    std::vector<int> faceGlyphs;
    std::vector<bool> drawn;
    const FontFace* face = nullptr;
    float scale = 0;  // of the face's units to pixels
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
    // The rows are tightly packed bytes. Under GL's default alignment of 4, a width of 510 would
    // be read as 512 bytes a row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void GlGlyphTextures::Update(GLuint texture, int x, int y, int width, int height, const unsigned char* pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
}

void GlGlyphTextures::Destroy(GLuint texture) { glDeleteTextures(1, &texture); }

// Puts -Bold before the extension: fonts/Sans.ttf gives fonts/Sans-Bold.ttf. A dot in a folder
// name is not an extension, so my.fonts/Sans gives my.fonts/Sans-Bold.
std::string BoldFontPath(const std::string& regular) {
    size_t slash = regular.find_last_of('/');
    size_t dot = regular.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return regular + "-Bold";
    return regular.substr(0, dot) + "-Bold" + regular.substr(dot);
}

// Bad input never stops the decoding: a byte that cannot start a sequence, or whose sequence is
// broken or cut short, becomes U+FFFD and reading resumes at the very next byte.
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
        // The top bits of the first byte give the number of bytes that follow: 110 one, 1110 two,
        // 11110 three. Anything else, a stray continuation byte included, gives -1.
        int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // The sign is tested first, because -1 cast to size_t would wrap the sum. i + extra is the
        // last byte of the sequence and must lie inside the text.
        if (extra < 0 || i + static_cast<size_t>(extra) >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte. For E2 82 AC extra is 2 and the mask
        // 0x0F leaves 2; the loop then makes 0x82 and finally 0x20AC, the euro sign.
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

// stb_truetype trusts every offset and count in the file it is given: a file cut short or a few
// stray bytes make it read past the buffer, a composite glyph that contains itself recurses without
// end. So the structure stb walks is checked first, for every glyph of the face: the table
// directory, the tables it reads with their sizes, the character map it picks, the glyph index,
// the horizontal metrics, and each glyph's outline or components. An empty reason means usable.
class TrueTypeCheck {
public:
    // Takes the buffer itself and not a copy, since CheckCmap writes corrected search fields into
    // the bytes stb will read.
    explicit TrueTypeCheck(std::vector<unsigned char>& data) : d_(data) {}

    // Works from the outside in, and each stage leans on the one before: Off and Len need the
    // tables to be present, and CheckGlyph needs starts_ in order. The first failure ends the run
    // with its reason.
    std::string Run() {
        if (d_.size() < 12) return "too short to be a font";
        uint32_t font = 0;
        if (Tag(0) == "ttcf") {
            if (U32(8) < 1 || !Has(12, 4)) return "a font collection without fonts";
            // The first font of a collection is the one checked, matching the index 0 that
            // ReadFace asks stb for.
            font = U32(12);
        }
        if (!Has(font, 12)) return "the table directory is cut short";
        const uint32_t version = U32(font);
        if (version != 0x00010000 && Tag(font) != "true") return "not TrueType outlines";
        const uint32_t tables = U16(font + 4);
        if (!Has(font + 12, 16 * tables)) return "the table directory is cut short";
        for (uint32_t i = 0; i < tables; ++i) {
            uint32_t rec = font + 12 + 16 * i;
            uint32_t off = U32(rec + 8), len = U32(rec + 12);
            // Applies to each table listed, including those that are not needed later.
            if (!Has(off, len)) return "the table \"" + Tag(rec) + "\" lies outside the file";
            tables_[Tag(rec)] = {off, len};
        }
        for (const char* need : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"})
            if (!tables_.count(need)) return std::string("no \"") + need + "\" table";
        // Long enough for the last field read from each: the index format at byte 50 of head, the
        // metrics count at 34 of hhea and the glyph count at 4 of maxp.
        if (Len("head") < 54 || Len("hhea") < 36 || Len("maxp") < 6) return "a header table is cut short";
        const uint32_t unitsPerEm = U16(Off("head") + 18);
        if (unitsPerEm < 16 || unitsPerEm > 16384) return "units per em out of range";
        const int locFormat = static_cast<int16_t>(U16(Off("head") + 50));
        if (locFormat != 0 && locFormat != 1) return "an unknown glyph index format";
        glyphs_ = U16(Off("maxp") + 4);
        const uint32_t metrics = U16(Off("hhea") + 34);
        // metrics must not exceed glyphs_, or the subtraction in the next check would wrap.
        if (glyphs_ == 0 || metrics == 0 || metrics > glyphs_) return "no glyphs or metrics";
        // The first glyphs have 4 bytes each, an advance and a bearing; the rest share the last
        // advance and have only a 2-byte bearing. With 100 glyphs and 3 metrics that is 12 + 194 =
        // 206 bytes.
        if (Len("hmtx") < 4 * metrics + 2 * (glyphs_ - metrics)) return "the metrics are cut short";
        // The glyph index: offsets into "glyf", in order, inside it.
        const uint32_t entry = locFormat ? 4 : 2;
        if (Len("loca") < entry * (glyphs_ + 1)) return "the glyph index is cut short";
        // One entry more than there are glyphs: glyph g runs from starts_[g] to starts_[g + 1], so
        // the last one needs an end as well.
        starts_.resize(glyphs_ + 1);
        for (uint32_t g = 0; g <= glyphs_; ++g) {
            uint32_t at = Off("loca") + entry * g;
            // The short format stores half the offset: an entry of 256 means byte 512.
            starts_[g] = locFormat ? U32(at) : 2u * U16(at);
            // Equal neighbours are allowed and mean a glyph without an outline. Rising order is
            // what keeps end - begin in CheckGlyph from wrapping.
            if (starts_[g] > Len("glyf") || (g > 0 && starts_[g] < starts_[g - 1])) return "the glyph index points outside the glyphs";
        }
        if (std::string why = CheckCmap(); !why.empty()) return why;
        state_.assign(glyphs_, 0);
        box_.assign(glyphs_, Box{});
        for (uint32_t g = 0; g < glyphs_; ++g)
            if (std::string why = CheckGlyph(g, 0); !why.empty()) return "glyph " + std::to_string(g) + ": " + why;
        return {};
    }

private:
    struct Table {
        uint32_t off, len;
    };
    // The range of point coordinates on each axis. has tells a real range from the zeros it starts
    // with, so a glyph without points does not count as a point at the origin.
    struct Box {
        bool has[2] = {false, false};
        double lo[2] = {0, 0}, hi[2] = {0, 0};
        bool Empty() const { return !has[0] && !has[1]; }
        void Add(int axis, double v) {
            lo[axis] = has[axis] ? std::min(lo[axis], v) : v;
            hi[axis] = has[axis] ? std::max(hi[axis], v) : v;
            has[axis] = true;
        }
        // Within the box of the glyph's header, give or take the rounding of a moved part.
        bool Inside(int x0, int y0, int x1, int y1) const {
            return (!has[0] || (lo[0] >= x0 - 1 && hi[0] <= x1 + 1)) && (!has[1] || (lo[1] >= y0 - 1 && hi[1] <= y1 + 1));
        }
    };

    // Compares by subtraction, so a huge off + len cannot wrap round and pass; the first test
    // keeps the subtraction itself from going below zero.
    bool Has(uint64_t off, uint64_t len) const { return off <= d_.size() && len <= d_.size() - off; }
    // TrueType numbers are big-endian. A read outside the file gives 0, so where 0 would be a
    // plausible value the caller has to ask Has first.
    uint32_t U16(uint32_t at) const { return Has(at, 2) ? (uint32_t(d_[at]) << 8) | d_[at + 1] : 0; }
    uint32_t U32(uint32_t at) const { return Has(at, 4) ? (U16(at) << 16) | U16(at + 2) : 0; }
    // Has no bounds check: the caller must already have shown that both bytes are inside the
    // buffer.
    void Put16(uint32_t at, uint32_t v) {
        d_[at] = static_cast<unsigned char>(v >> 8);
        d_[at + 1] = static_cast<unsigned char>(v);
    }
    std::string Tag(uint32_t at) const { return Has(at, 4) ? std::string(d_.begin() + at, d_.begin() + at + 4) : ""; }
    // at throws for a missing tag, so Off and Len are for use after Run has found the required
    // tables.
    uint32_t Off(const char* t) const { return tables_.at(t).off; }
    uint32_t Len(const char* t) const { return tables_.at(t).len; }

    // The subtable stb picks (the last Unicode one), with everything its lookups can read inside it.
    std::string CheckCmap() {
        const uint32_t cmap = Off("cmap"), cmapLen = Len("cmap");
        if (cmapLen < 4) return "the character map is cut short";
        const uint32_t records = U16(cmap + 2);
        if (cmapLen < 4 + 8 * records) return "the character map is cut short";
        uint32_t map = 0;
        bool found = false;
        for (uint32_t i = 0; i < records; ++i) {
            uint32_t rec = cmap + 4 + 8 * i;
            uint32_t platform = U16(rec), encoding = U16(rec + 2);
            // Platform 0 is Unicode; platform 3 is Windows, where encoding 1 covers the basic
            // plane and 10 all of Unicode. There is no break, so a later match replaces an earlier
            // one.
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
                map = cmap + U32(rec + 4);
                found = true;
            }
        }
        if (!found) return "no Unicode character map";
        if (!Has(map, 4)) return "the character map points outside the file";
        const uint32_t format = U16(map);
        // Format 0 is read as far as its own length says.
        if (format == 0) return Has(map, std::max<uint32_t>(6, U16(map + 2))) ? "" : "the character map is cut short";
        if (format == 6) return Has(map, 10 + 2 * uint64_t(U16(map + 8))) ? "" : "the character map is cut short";
        // The count is widened before the multiplication: in 32 bits a count of 0x40000000 times
        // 12 would come out as 0 and pass.
        if (format == 12 || format == 13) return Has(map, 16 + 12 * uint64_t(U32(map + 12))) ? "" : "the character map is cut short";
        if (format != 4) return "a character map of format " + std::to_string(format);
        const uint32_t seg = U16(map + 6) / 2, segX2 = 2 * seg;  // an odd count is read rounded down
        // Four arrays of 2-byte entries, one entry per segment in each, plus 14 bytes of header
        // and 2 of padding between the first two arrays.
        if (seg == 0 || !Has(map, 16 + 8 * uint64_t(seg))) return "the character map is cut short";
        // The binary search steps come from the file; they are put right, so the search stays
        // inside the segment table whatever the file said.
        uint32_t pow = 1, log2 = 0;
        while (pow * 2 <= seg) pow *= 2, ++log2;
        // For 39 segments pow is 32 and log2 is 5, so the three fields become 64, 5 and 14.
        Put16(map + 8, 2 * pow);
        Put16(map + 10, log2);
        Put16(map + 12, 2 * (seg - pow));
        for (uint32_t i = 0; i < seg; ++i) {
            uint32_t last = U16(map + 14 + 2 * i), start = U16(map + 16 + segX2 + 2 * i);
            uint32_t rangeAt = map + 16 + 3 * segX2 + 2 * i;
            uint32_t range = U16(rangeAt);
            // Without a range offset the glyph number comes from the delta alone and no array is
            // read; a segment whose start lies past its end matches no character.
            if (range == 0 || start > last) continue;
            // The offset counts from its own position in the file, and the place read rises with
            // the character, so testing the segment's last character covers the others.
            if (!Has(uint64_t(rangeAt) + range + 2 * uint64_t(last - start), 2)) return "the character map points outside the file";
        }
        return {};
    }

    // 0 not seen, 1 being walked (a component that contains itself), 2 good.
    std::string CheckGlyph(uint32_t g, int depth) {
        // A part shared by many composites is walked once; later visits reuse its result and box_.
        if (state_[g] == 2) return {};
        // A chain that never repeats but nests more than 16 deep is refused as well, which bounds
        // the recursion here.
        if (state_[g] == 1 || depth > 16) return "made of itself";
        // A glyph that fails stays at 1, which has no effect because the first failure ends the
        // whole check.
        state_[g] = 1;
        uint32_t begin = Off("glyf") + starts_[g], end = Off("glyf") + starts_[g + 1];
        if (begin != end) {
            if (end - begin < 10) return "cut short";
            auto need = [&](uint64_t at, uint64_t n) { return at + n <= end; };
            // Signed: above zero it counts the contours of a simple outline, below zero the glyph
            // is built from parts.
            const int contours = static_cast<int16_t>(U16(begin));
            // The box sizes the glyph's place in the atlas: a negative one breaks the packer.
            const int xMin = static_cast<int16_t>(U16(begin + 2)), yMin = static_cast<int16_t>(U16(begin + 4));
            const int xMax = static_cast<int16_t>(U16(begin + 6)), yMax = static_cast<int16_t>(U16(begin + 8));
            if (xMin > xMax || yMin > yMax) return "a box turned inside out";
            uint32_t at = begin + 10;
            if (contours > 0) {
                if (!need(at, 2 * uint64_t(contours) + 2)) return "cut short";
                // Each contour stores the index of its last point, so the final entry plus one is
                // the number of points, at least 1.
                const uint32_t points = U16(at + 2 * (contours - 1)) + 1;
                at += 2 * contours;
                // This may step past the end of the glyph. The first need in the flag loop catches
                // that, since there is at least one point to read.
                at += 2 + U16(at);  // instructions
                uint32_t xBytes = 0, yBytes = 0;
                flags_.assign(points, 0);
                // Flags are run-length coded: bit 8 says a repeat count follows, so the bytes 0x09
                // and 3 stand for four points.
                for (uint32_t p = 0; p < points;) {
                    if (!need(at, 1)) return "cut short";
                    const uint32_t flags = d_[at++];
                    uint32_t repeat = 1;
                    if (flags & 8) {
                        if (!need(at, 1)) return "cut short";
                        repeat += d_[at++];
                    }
                    // Cut to the points still open, so a long run cannot write past flags_.
                    repeat = std::min(repeat, points - p);
                    // A coordinate takes one byte when short, none when it repeats the previous
                    // one, and two otherwise. Flags of 0x12 mean one byte for x and two for y.
                    xBytes += repeat * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
                    yBytes += repeat * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
                    for (uint32_t k = 0; k < repeat; ++k) flags_[p + k] = static_cast<unsigned char>(flags);
                    p += repeat;
                }
                // All x values come before all y values, so this one test covers both passes
                // below, which read without checks of their own.
                if (!need(at, uint64_t(xBytes) + yBytes)) return "cut short";
                // Where the points are (read as the reader does): inside the glyph's box, which
                // sizes its bitmap; the rasterizer stops on an outline that leaves it.
                Box box;
                for (int axis = 0; axis < 2; ++axis) {
                    // The second bit has two meanings: for a short value it is the sign, set for
                    // plus; for a long one, set means no change and no bytes.
                    const unsigned shortBit = axis ? 4 : 2, sameBit = axis ? 32 : 16;
                    int32_t v = 0;
                    for (uint32_t p = 0; p < points; ++p) {
                        const unsigned f = flags_[p];
                        if (f & shortBit) {
                            int32_t delta = d_[at++];
                            v += (f & sameBit) ? delta : -delta;
                        } else if (!(f & sameBit)) {
                            v += static_cast<int16_t>(U16(at));
                            at += 2;
                        }
                        // stb keeps points in 16 bits, so the sum is cut the same way: 32770
                        // becomes -32766 and then fails the box test.
                        box.Add(axis, static_cast<int16_t>(v));
                    }
                }
                if (!box.Inside(xMin, yMin, xMax, yMax)) return "points outside its box";
                // Kept for composites that use this glyph as a part.
                box_[g] = box;
                // A contour that starts off the curve is closed through its next point; one that
                // starts at the very last point has none (the reader would look past its points).
                const uint32_t ends = begin + 10;
                uint32_t nextStart = 0;
                for (int c = 0; c < contours && nextStart < points; ++c) {
                    if (!(flags_[nextStart] & 1) && nextStart + 1 >= points) return "a contour of one point off the curve";
                    uint32_t end = U16(ends + 2 * c);
                    if (end + 1 <= nextStart) break;  // the reader starts no contour there either
                    nextStart = end + 1;
                }
            } else if (contours < 0) {
                Box box;
                // Goes on until a part lacks the 0x20 flag. Each pass takes at least 6 bytes and
                // is tested against the glyph's end, so a file that never clears the flag still
                // stops.
                for (bool more = true; more;) {
                    if (!need(at, 4)) return "cut short";
                    const uint32_t flags = U16(at), part = U16(at + 2);
                    at += 4;
                    // Flag 1 makes the two offsets 16-bit instead of 8-bit. The scale that may
                    // follow is one number, one per axis, or a full 2 x 2 matrix.
                    const uint32_t argBytes = (flags & 1) ? 4 : 2;
                    const uint32_t scaleBytes = (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
                    if (!need(at, uint64_t(argBytes) + scaleBytes)) return "cut short";
                    // The reader takes the part's number as signed and places parts by offsets only.
                    if (part >= glyphs_ || part >= 0x8000) return "a part that is not a glyph";
                    if (!(flags & 2)) return "a part placed by matching points";
                    double dx, dy;
                    if (flags & 1) {
                        dx = static_cast<int16_t>(U16(at));
                        dy = static_cast<int16_t>(U16(at + 2));
                    } else {
                        dx = static_cast<int8_t>(d_[at]);
                        dy = static_cast<int8_t>(d_[at + 1]);
                    }
                    at += argBytes;
                    // Fixed point with 14 fraction bits: 0x4000 is 1.0, 0x6000 is 1.5 and 0xC000
                    // is -1.0.
                    auto f2dot14 = [&](uint32_t k) { return static_cast<int16_t>(U16(at + 2 * k)) / 16384.0; };
                    double m0 = 1, m1 = 0, m2 = 0, m3 = 1;
                    if (flags & 8) m0 = m3 = f2dot14(0);
                    else if (flags & 0x40) m0 = f2dot14(0), m3 = f2dot14(1);
                    else if (flags & 0x80) m0 = f2dot14(0), m1 = f2dot14(1), m2 = f2dot14(2), m3 = f2dot14(3);
                    at += scaleBytes;
                    // Must run before box_[part] is read, because this call fills it. box_ was
                    // sized in Run and does not grow, so the reference below stays valid through
                    // the loop.
                    if (std::string why = CheckGlyph(part, depth + 1); !why.empty()) return why;
                    // Where the part's points land, as the reader moves them (it keeps 16-bit numbers).
                    const Box& pb = box_[part];
                    if (!pb.Empty()) {
                        // stb scales the offset along with the point. With a scale of 0.5 and dx
                        // of 100, x = 200 lands at 0.5 * (0.5 * 200 + 100) = 100.
                        const double sx = std::sqrt(m0 * m0 + m1 * m1), sy = std::sqrt(m2 * m2 + m3 * m3);
                        // The four corners are enough: a linear map keeps the part's points within
                        // them, so the result can be larger than the true outline but not smaller.
                        for (double px : {pb.lo[0], pb.hi[0]})
                            for (double py : {pb.lo[1], pb.hi[1]}) {
                                const double x = sx * (m0 * px + m2 * py + dx), y = sy * (m1 * px + m3 * py + dy);
                                if (std::abs(x) > 32767 || std::abs(y) > 32767) return "a part placed outside the coordinate range";
                                box.Add(0, x);
                                box.Add(1, y);
                            }
                    }
                    more = flags & 0x20;
                }
                // Saved in turn for composites that nest this one.
                box_[g] = box;
            }
        }
        state_[g] = 2;
        return {};
    }

    std::vector<unsigned char>& d_;
    std::map<std::string, Table> tables_;
    uint32_t glyphs_ = 0;
    std::vector<uint32_t> starts_;
    std::vector<unsigned char> state_;
    std::vector<unsigned char> flags_;  // of the simple glyph being read, per point
    std::vector<Box> box_;              // per glyph: where its points are
};

// The order matters: stb gets to see the bytes only after the check has passed. After a failure
// face may be half filled and should be dropped, as Load does.
bool ReadFace(const std::string& path, const std::vector<int>& codepoints, FontFace& face, std::string& error) {
    std::string bytes;
    if (FileRead r = ReadWholeFile(path, kFontFileCap, bytes); !r) {
        error = r.status == FileRead::Status::Missing ? path + ": cannot be read" : r.error;
        return false;
    }
    face.data.assign(bytes.begin(), bytes.end());
    if (std::string why = TrueTypeCheck(face.data).Run(); !why.empty()) {
        error = path + ": not a TrueType font (" + why + ")";
        return false;
    }
    int offset = stbtt_GetFontOffsetForIndex(face.data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face.info, face.data.data(), offset)) {
        error = path + ": not a TrueType font";
        return false;
    }
    // The metrics of a glyph are read by its number unchecked: each character drawn must map to
    // a glyph the face has.
    for (int cp : codepoints)
        if (int glyph = stbtt_FindGlyphIndex(&face.info, cp); glyph < 0 || glyph >= face.info.numGlyphs) {
            error = path + ": not a TrueType font (a character maps to a glyph it does not have)";
            return false;
        }
    return true;
}

// stb's packing of a whole range (stbtt_PackFontRanges) without drawing: the glyphs' rectangles are
// gathered and packed as it does, and each glyph's quad data is worked out as its drawing step
// does, so the layout and the texture coordinates are the same. Each glyph's place (the rectangle
// less the padding) is kept for drawing it later. False when a glyph does not fit.
bool PlaceRange(stbtt_pack_context& ctx, const stbtt_fontinfo& info, stbtt_pack_range& range, std::vector<stbrp_rect>& places,
                std::vector<int>& faceGlyphs) {
    for (int j = 0; j < range.num_chars; ++j) {
        stbtt_packedchar& bc = range.chardata_for_range[j];
        bc.x0 = bc.y0 = bc.x1 = bc.y1 = 0;
    }
    places.assign(static_cast<size_t>(range.num_chars), stbrp_rect{});
    faceGlyphs.assign(static_cast<size_t>(range.num_chars), 0);
    const int n = stbtt_PackFontRangesGatherRects(&ctx, &info, &range, 1, places.data());
    stbtt_PackFontRangesPackRects(&ctx, places.data(), n);
    const float fh = range.font_size;
    const float scale = fh > 0 ? stbtt_ScaleForPixelHeight(&info, fh) : stbtt_ScaleForMappingEmToPixels(&info, -fh);
    const float recipH = 1.0f / static_cast<float>(range.h_oversample), recipV = 1.0f / static_cast<float>(range.v_oversample);
    const float subX = stbtt__oversample_shift(range.h_oversample), subY = stbtt__oversample_shift(range.v_oversample);
    int missing = -1;
    bool ok = true;
    for (int j = 0; j < range.num_chars; ++j) {
        stbrp_rect& r = places[static_cast<size_t>(j)];
        stbtt_packedchar& bc = range.chardata_for_range[j];
        if (r.was_packed && r.w != 0 && r.h != 0) {
            const int glyph = stbtt_FindGlyphIndex(&info, range.array_of_unicode_codepoints[j]);
            faceGlyphs[static_cast<size_t>(j)] = glyph;
            const auto pad = static_cast<stbrp_coord>(ctx.padding);
            r.x += pad;
            r.y += pad;
            r.w -= pad;
            r.h -= pad;
            int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphHMetrics(&info, glyph, &advance, &lsb);
            stbtt_GetGlyphBitmapBox(&info, glyph, scale * static_cast<float>(range.h_oversample),
                                    scale * static_cast<float>(range.v_oversample), &x0, &y0, &x1, &y1);
            bc.x0 = static_cast<stbtt_int16>(r.x);
            bc.y0 = static_cast<stbtt_int16>(r.y);
            bc.x1 = static_cast<stbtt_int16>(r.x + r.w);
            bc.y1 = static_cast<stbtt_int16>(r.y + r.h);
            bc.xadvance = scale * static_cast<float>(advance);
            bc.xoff = static_cast<float>(x0) * recipH + subX;
            bc.yoff = static_cast<float>(y0) * recipV + subY;
            bc.xoff2 = static_cast<float>(x0 + r.w) * recipH + subX;
            bc.yoff2 = static_cast<float>(y0 + r.h) * recipV + subY;
            if (glyph == 0) missing = j;
        } else if (r.was_packed && r.w == 0 && r.h == 0 && missing >= 0) {
            bc = range.chardata_for_range[missing];
            r = places[static_cast<size_t>(missing)];
            faceGlyphs[static_cast<size_t>(j)] = faceGlyphs[static_cast<size_t>(missing)];
        } else {
            ok = false;
        }
    }
    return ok;
}

// The smallest power of two that holds v, but at least 64: 700 gives 1024 and 0 gives 64.
int NextPow2(int v) {
    int p = 64;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

Fonts::Fonts() : Fonts(std::make_unique<GlGlyphTextures>()) {}

// Fixes the characters that can be drawn: printable ASCII, the upper part of Latin-1 and a few
// marks and symbols. A character's position in codepoints_ is also its glyph's position in each
// atlas, and indexOf_ leads back to it.
Fonts::Fonts(std::unique_ptr<GlyphTextures> textures) : textures_(std::move(textures)) {
    for (int c = 32; c < 127; ++c) codepoints_.push_back(c);
    for (int c = 160; c < 256; ++c) codepoints_.push_back(c);
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2190, 0x2191, 0x2192, 0x2193,
                  0x25B6, 0x2605, 0x2606, 0x2665, 0x2713, 0x20AC, 0xFFFD})
        codepoints_.push_back(c);
    for (size_t i = 0; i < codepoints_.size(); ++i) indexOf_[codepoints_[i]] = static_cast<int>(i);
}

// Defined here because destroying the atlases and faces needs their complete types.
Fonts::~Fonts() = default;

bool Fonts::Load(const std::string& regularPath, const std::string& boldPath, std::string& error) {
    // The cached glyphs belong to the faces being replaced. If the regular file fails, the earlier
    // faces stay and their atlases are built again on demand.
    atlases_.clear();
    auto regular = std::make_unique<FontFace>();
    if (!ReadFace(regularPath, codepoints_, *regular, error)) return false;
    regular_ = std::move(regular);
    auto bold = std::make_unique<FontFace>();
    std::string boldError;
    // A bold file that cannot be used is no failure: bold_ becomes null and bold text is drawn
    // with the regular face.
    if (!boldPath.empty() && ReadFace(boldPath, codepoints_, *bold, boldError)) bold_ = std::move(bold);
    else bold_.reset();
    return true;
}

// Removes the least recently used atlas until keep are left. When one frame needs more sizes than
// that, the cache grows past the limit.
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
    atlas->size = size;
    const int count = static_cast<int>(codepoints_.size());
    atlas->width = size <= 20 ? 512 : size <= 64 ? 1024 : 2048;
    float cell = (static_cast<float>(size) * 0.8f + 3.0f) * (static_cast<float>(size) * 1.3f + 3.0f);
    atlas->height = NextPow2(static_cast<int>(cell * static_cast<float>(count) * 1.15f / static_cast<float>(atlas->width)));
    atlas->glyphs.resize(codepoints_.size());
    for (;;) {
        stbtt_pack_context ctx;
        if (!stbtt_PackBegin(&ctx, nullptr, atlas->width, atlas->height, 0, 1, nullptr)) return nullptr;
        stbtt_pack_range range{};
        range.font_size = STBTT_POINT_SIZE(static_cast<float>(size));
        range.array_of_unicode_codepoints = codepoints_.data();
        range.num_chars = count;
        range.chardata_for_range = atlas->glyphs.data();
        const bool ok = PlaceRange(ctx, face->info, range, atlas->places, atlas->faceGlyphs);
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

    atlas->face = face;
    atlas->scale = scale;
    atlas->drawn.assign(codepoints_.size(), false);
    // Empty until its glyphs are drawn (DrawGlyph); the gaps between glyphs stay empty.
    const std::vector<unsigned char> empty(static_cast<size_t>(atlas->width) * static_cast<size_t>(atlas->height), 0);
    atlas->texture = textures_->Create(atlas->width, atlas->height, empty.data());
    if (!atlas->texture) return nullptr;
    Atlas* raw = atlas.get();
    atlases_[key] = std::move(atlas);
    return raw;
}

void Fonts::DrawGlyph(Atlas& atlas, int index) {
    const auto i = static_cast<size_t>(index);
    if (atlas.drawn[i]) return;
    atlas.drawn[i] = true;
    const stbrp_rect& r = atlas.places[i];
    if (r.w <= 0 || r.h <= 0) return;
    // As stb's packer draws it (one sample per pixel), into the glyph's own rows.
    std::vector<unsigned char> pixels(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), 0);
    stbtt_MakeGlyphBitmapSubpixel(&atlas.face->info, pixels.data(), r.w, r.h, r.w, atlas.scale, atlas.scale, 0, 0,
                                  atlas.faceGlyphs[i]);
    textures_->Update(atlas.texture, r.x, r.y, r.w, r.h, pixels.data());
}

// Reuses a cached atlas near the asked size, so text that changes size does not rasterize one for
// each step. Null when none is within kMovingReach; LayoutText then turns to AtlasFor.
Fonts::Atlas* Fonts::NearestAtlas(bool bold, int size) {
    FontFace* face = bold && bold_ ? bold_.get() : regular_.get();
    if (!face) return nullptr;
    const bool useBold = face == bold_.get();
    Atlas* best = nullptr;
    float bestApart = 0;
    for (auto& [key, atlas] : atlases_) {
        if (key.first != useBold) continue;
        const float ratio = static_cast<float>(key.second) / static_cast<float>(size);
        // Puts larger and smaller on one scale, with 1 an exact match: for size 40, atlases of 20
        // and 80 are both 2 apart.
        const float apart = std::max(ratio, 1 / ratio);
        // On a tie the larger: drawn smaller it stays sharp.
        if (apart <= kMovingReach && (!best || apart < bestApart || (apart == bestApart && key.second > best->size))) {
            best = atlas.get();
            bestApart = apart;
        }
    }
    // Marks it as used, so Trim cannot drop a texture this frame's quads refer to.
    if (best) best->lastUsed = frame_;
    return best;
}

Fonts::Layout Fonts::LayoutText(std::string_view text, float pixelSize, bool bold, float maxWidth, bool moving) {
    Layout out;
    if (!regular_ || !(pixelSize >= 1)) return out;
    // Sizes above the cap are drawn from the largest texture, scaled up.
    constexpr int kMaxAtlasSize = 160;
    int size = std::clamp(static_cast<int>(std::lround(pixelSize)), 4, kMaxAtlasSize);
    Atlas* atlas = moving ? NearestAtlas(bold, size) : nullptr;
    if (!atlas) atlas = AtlasFor(bold, size);
    if (!atlas) return out;
    const float k = pixelSize / static_cast<float>(atlas->size);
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
    // within it (a word longer than the width stays whole). A line broken by the width ends at its
    // last word and the next starts at the next word: the spaces between go, and so does a lone
    // separator ("House ad  ·  VIDEO" breaks as "House ad" / "VIDEO", wherever the break falls).
    std::vector<std::vector<int>> lines(1);
    std::vector<int> word;
    float lineWidth = 0, wordWidth = 0, spaceWidth = advance(indexFor(' '));
    const int space = indexFor(' ');
    size_t lastWordStart = 0;        // where the line's last word begins
    bool lastWordSeparator = false;  // that word is a lone separator
    bool wordSeparator = true;       // the word being read has only separator characters so far
    bool atBreak = false;            // a line was just broken by the width and has no word yet
    auto flushWord = [&] {
        if (word.empty()) return;
        std::vector<int>& line = lines.back();
        float needed = (line.empty() ? 0 : spaceWidth) + wordWidth;
        if (maxWidth > 0 && !line.empty() && lineWidth + needed > maxWidth + 0.5f) {
            if (lastWordSeparator && lastWordStart > 0) line.resize(lastWordStart);
            while (!line.empty() && line.back() == space) line.pop_back();
            lines.emplace_back();
            lineWidth = 0;
            needed = wordWidth;
            // The new line starts at the next word: without this separator or the spaces after it.
            atBreak = true;
            if (wordSeparator) {
                word.clear();
                wordWidth = 0;
                return;
            }
        }
        atBreak = false;
        std::vector<int>& target = lines.back();
        if (!target.empty()) target.push_back(space);
        lastWordStart = target.size();
        lastWordSeparator = wordSeparator;
        target.insert(target.end(), word.begin(), word.end());
        lineWidth += needed;
        word.clear();
        wordWidth = 0;
        wordSeparator = true;
    };
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == '\r') continue;
        if (c == '\n') {
            flushWord();
            atBreak = false;
            lines.emplace_back();
            lineWidth = 0;
            continue;
        }
        if (c == ' ') {
            if (word.empty() && atBreak) continue;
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
        if (c != U'\u00B7' && c != U'\u2022' && c != U'|') wordSeparator = false;
        int idx = indexFor(c);
        word.push_back(idx);
        wordWidth += advance(idx);
    }
    flushWord();
    if (atBreak && lines.size() > 1 && lines.back().empty()) lines.pop_back();

    for (const std::vector<int>& indices : lines) {
        TextLine line;
        float x = 0, y = 0;
        for (int idx : indices) {
            DrawGlyph(*atlas, idx);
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
