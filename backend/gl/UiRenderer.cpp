/*
 * Turns the UI into one list of pixel-space triangles, cut into batches that share a shader
 * program and a texture, and draws it over the frame. A frame goes in two steps: Build fills the
 * lists and notes whether they equal the last build's, then DrawBuilt sends them to OpenGL. The
 * overlay and the splash run their own round of Begin, Use, emit and Flush on the same lists, so
 * DrawBuilt has to come between Build and DrawOverlay, or the UI is lost. Init must have succeeded
 * before anything is drawn.
 */
#include "backend/gl/UiRenderer.h"

#include <cstring>

#include <algorithm>
#include <cmath>

#include "backend/gl/GlUtil.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UISystem.h"

namespace hf {

namespace {

// Positions arrive in pixels with the origin at the bottom left and y up. aLocal is the offset
// from the rect's centre for shapes, but the texture coordinate for text. There is no version line
// here because BuildProgram puts one in front.
const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec2 aHalf;
layout(location = 4) in vec2 aParam;
uniform vec2 uScreen;
out vec4 vColor;
out vec2 vLocal;
out vec2 vHalf;
out vec2 vParam;
void main() {
    vColor = aColor;
    vLocal = aLocal;
    vHalf = aHalf;
    vParam = aParam;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// HF_MODE 0 flat, 1 rounded rect or ellipse, 2 text, 3 scope lens (HF_SCOPE_FULL true) or reticle
// (false), 4 vignette: one program each, since a software renderer runs every branch of a shader
// for every pixel (see ProgramFor).
const char* kUiFs = R"(
in vec4 vColor;
in vec2 vLocal;
in vec2 vHalf;
in vec2 vParam;
uniform sampler2D uTex;
layout(location = 0) out vec4 oColor;

vec4 over(vec4 dst, vec3 rgb, float a) {
    float oa = a + dst.a * (1.0 - a);
    vec3 c = oa > 0.0 ? (rgb * a + dst.rgb * dst.a * (1.0 - a)) / oa : vec3(0.0);
    return vec4(c, oa);
}
// 1 within `halfWidth` of a distance of 0, smoothed over a pixel of size `px` (derivatives are
// taken before any branch, where they are defined).
float bandPx(float d, float halfWidth, float px) {
    return clamp((halfWidth - d) / px + 0.5, 0.0, 1.0);
}
float roundedBox(vec2 p, vec2 h, float r) {
    vec2 q = abs(p) - h + vec2(r);
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
    vec4 c = vColor;
#if HF_MODE == 1
    float d;
    if (vParam.x < 0.0) {
        vec2 q = vLocal / max(vHalf, vec2(0.001));
        d = (length(q) - 1.0) * min(vHalf.x, vHalf.y);
    } else {
        d = roundedBox(vLocal, vHalf, min(vParam.x, min(vHalf.x, vHalf.y)));
    }
    float aa = max(fwidth(d), 0.001);
    c.a *= clamp(0.5 - d / aa, 0.0, 1.0);
#elif HF_MODE == 2
    c.a *= texture(uTex, vLocal).r;
#elif HF_MODE == 3
    // Derivatives first: the branches below skip work where nothing is drawn.
    float px = max(max(fwidth(vLocal.x), fwidth(vLocal.y)), 0.001);
    const bool full = HF_SCOPE_FULL;
    vec2 p = vLocal;
    float R = min(vHalf.x, vHalf.y) * 0.97;
    float d = length(p);
    if (full && d > R + 2.0 * px) {
        c = vColor;  // outside the lens
    } else {
        vec4 o = vec4(0.0);
        if (full) o = over(o, vColor.rgb, smoothstep(R * 0.62, R, d) * 0.7 * vColor.a);
        float inside = 1.0 - clamp((d - R) / px + 0.5, 0.0, 1.0);
        float w = max(0.8 * px, R * 0.0042);
        float pw = w * 3.2;
        float ax = abs(p.x), ay = abs(p.y);
        float reticle = 0.0;
        // The lens ("scope") leaves the cross hairs to the scene's own reticle images.
        if (!full && min(ax, ay) < 6.0 * w + 2.0 * px) {
            float thin = max(bandPx(ay, w, px), bandPx(ax, w, px));
            float posts = max(bandPx(ay, pw, px) * step(R * 0.55, ax), bandPx(ax, pw, px) * step(R * 0.55, ay));
            float ticks = 0.0;
            for (int i = 1; i <= 4; ++i) {
                float t = R * 0.11 * float(i);
                float len = (i == 4 ? 6.0 : 3.5) * w;
                ticks = max(ticks, bandPx(abs(ax - t), w, px) * bandPx(ay, len, px));
                ticks = max(ticks, bandPx(abs(ay - t), w, px) * bandPx(ax, len, px));
            }
            reticle = max(max(thin, posts), ticks) * inside;
        }
        vec3 ink = full ? vec3(0.03, 0.03, 0.04) : vColor.rgb;
        o = over(o, ink, reticle * (full ? 0.9 : vColor.a));
        if (!full) o = over(o, vec3(1.0, 0.23, 0.19), bandPx(d, max(1.8 * px, R * 0.011), px) * inside * vColor.a);
        if (full) {
            o = over(o, vec3(0.55, 0.62, 0.70), bandPx(abs(d - R), max(0.8 * px, R * 0.004), px) * 0.35 * vColor.a);
            o = over(o, vColor.rgb, clamp((d - R) / px + 0.5, 0.0, 1.0) * vColor.a);
        }
        c = o;
    }
#elif HF_MODE == 4
    vec2 q = vLocal / max(vHalf, vec2(0.001));
    c.a *= smoothstep(0.45, 1.45, length(q));
#endif
    if (c.a <= 0.002) discard;
    oColor = c;
}
)";

// A drawn rect on the screen, possibly rotated. Local coordinates start at its centre and run from
// -w/2 to w/2 and from -h/2 to h/2, in pixels.
struct Frame {
    Vec2 bl, tl, br;
    float w = 0, h = 0;  // edge lengths in pixels
    Vec2 ToScreen(Vec2 local) const {
        // With w = 200, local x = -100 gives u = 0 (the left edge) and x = 0 gives 0.5. Both edges
        // must be longer than zero, which is why Build drops tiny rects first.
        float u = local.x / w + 0.5f, v = local.y / h + 0.5f;
        return bl + (br - bl) * u + (tl - bl) * v;
    }
};

// Corners come in the order bottom left, top left, top right, bottom right. The third is not read:
// a parallelogram is fixed by the other three.
Frame FrameOf(const std::array<Vec2, 4>& c) {
    Frame f;
    f.bl = c[0];
    f.tl = c[1];
    f.br = c[3];
    f.w = glm::length(c[3] - c[0]);
    f.h = glm::length(c[1] - c[0]);
    return f;
}

// Moves a text origin so that it lands on a whole pixel (glyphs are packed for whole pixels).
Vec2 SnapToPixel(const Frame& f, Vec2 local) {
    // A point at (100.3, 49.6) on the screen goes to (100, 50), so (-0.3, 0.4) is added to the
    // local point. In an upright frame a local unit is a pixel, so the shift carries over
    // unchanged.
    Vec2 s = f.ToScreen(local);
    return local + (Vec2(std::round(s.x), std::round(s.y)) - s);
}

// Decides whether a text is light enough for a drop shadow. Against the 0.55 used in Build, pure
// green (0.587) gets one and pure red (0.299) does not.
float Luminance(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

}  // namespace

// Writes triangles into the renderer's vertex list.
struct UiEmitter {
    // Held by reference, so an emitter must not outlive its frame. It does not open a batch: call
    // Use with the matching program before emitting.
    UiRenderer& r;
    const Frame& f;
    Color color;
    // `param` depends on the mode: the corner radius in pixels for mode 1 (negative means an
    // ellipse), and for mode 3 the lens at 0 or the reticle at 1.
    float param = 0, mode = 0;

    // The rect's half size travels with the vertex instead of in a uniform, so that rects of
    // different sizes can share a draw call.
    void Vertex(Vec2 local, Vec2 attr) {
        Vec2 p = f.ToScreen(local);
        r.vertices_.push_back({p.x, p.y, color.r, color.g, color.b, color.a, attr.x, attr.y, f.w * 0.5f, f.h * 0.5f, param, mode});
    }
    // The local position doubles as the attribute, so the fragment shader receives its own place
    // in the rect and works out the shape's edge from it.
    void Triangle(Vec2 a, Vec2 b, Vec2 c) {
        Vertex(a, a);
        Vertex(b, b);
        Vertex(c, c);
    }
    void Quad(Vec2 min, Vec2 max) {
        Triangle(min, {max.x, min.y}, max);
        Triangle(min, max, {min.x, max.y});
    }
    // Goes through Vertex rather than Triangle because a glyph's attribute is its texture
    // coordinate, not its position.
    void Glyph(const GlyphQuad& g, Vec2 offset) {
        Vec2 a{g.x0 + offset.x, g.y0 + offset.y}, b{g.x1 + offset.x, g.y0 + offset.y};
        Vec2 c{g.x1 + offset.x, g.y1 + offset.y}, d{g.x0 + offset.x, g.y1 + offset.y};
        Vertex(a, {g.u0, g.v0});
        Vertex(b, {g.u1, g.v0});
        Vertex(c, {g.u1, g.v1});
        Vertex(a, {g.u0, g.v0});
        Vertex(c, {g.u1, g.v1});
        Vertex(d, {g.u0, g.v1});
    }
};

// Icons drawn as shapes in the image's rect, so that no icon depends on a font's glyphs: "play"
// (a triangle pointing right), "star" (five points), "chevronLeft" / "chevronRight", "plus",
// "minus". False for any other sprite name.
bool EmitIcon(UiEmitter& e, const std::string& sprite, const Rect& r) {
    const Vec2 c = r.center();
    // Half the shorter side, so an icon keeps its proportions in a rect that is not square: 80 by
    // 40 gives 20.
    const float h = std::min(r.width(), r.height()) * 0.5f;
    if (sprite == "play") {
        e.Triangle({c.x - h * 0.62f, c.y - h * 0.8f}, {c.x + h * 0.86f, c.y}, {c.x - h * 0.62f, c.y + h * 0.8f});
        return true;
    }
    if (sprite == "star") {
        Vec2 p[10];
        // Ten points, 36 degrees apart from straight up: even ones are the tips at h, odd ones the
        // notches at 0.42 h.
        for (int i = 0; i < 10; ++i) {
            const float a = 1.5707963f + static_cast<float>(i) * 0.62831853f;
            const float rad = (i % 2 == 0 ? 1.0f : 0.42f) * h;
            p[i] = {c.x + std::cos(a) * rad, c.y + std::sin(a) * rad - h * 0.06f};
        }
        // A fan around the centre; the modulo joins the last point to the first.
        for (int i = 0; i < 10; ++i) e.Triangle(c, p[i], p[(i + 1) % 10]);
        return true;
    }
    if (sprite == "plus" || sprite == "minus") {
        const float len = h * 0.5f, th = h * 0.11f;
        e.Quad({c.x - len, c.y - th}, {c.x + len, c.y + th});
        if (sprite == "plus") e.Quad({c.x - th, c.y - len}, {c.x + th, c.y + len});
        return true;
    }
    if (sprite == "chevronLeft" || sprite == "chevronRight") {
        // Mirrors the shape for the left chevron. That also flips the triangles' winding, which
        // does no harm because BlendState turns culling off.
        const float s = sprite == "chevronRight" ? 1.0f : -1.0f;
        const float th = h * 0.16f;
        // Two thick strokes meeting at the tip.
        const Vec2 tip{c.x + s * h * 0.22f, c.y};
        const Vec2 top{c.x - s * h * 0.2f, c.y + h * 0.42f}, bottom{c.x - s * h * 0.2f, c.y - h * 0.42f};
        const Vec2 tipIn{tip.x - s * th, tip.y};
        e.Triangle(top, tip, tipIn);
        e.Triangle(top, tipIn, {top.x - s * th, top.y});
        e.Triangle(bottom, tipIn, tip);
        e.Triangle(bottom, {bottom.x - s * th, bottom.y}, tipIn);
        return true;
    }
    return false;
}

// Needs the context still current. Zero ids are skipped, so this also works after an Init that
// failed halfway.
UiRenderer::~UiRenderer() {
    if (white_) glDeleteTextures(1, &white_);
    for (Program& p : programs_)
        if (p.id) glDeleteProgram(p.id);
}

// Slots 0 to 4 are the shader modes themselves and slot 5 is mode 3 built as the reticle. So (3,
// 0) gives 3 and (3, 1) gives 5, while (1, 12) stays 1, as `param` counts just for mode 3. Init
// must fill the slots in the same way.
int UiRenderer::ProgramFor(float mode, float param) {
    int m = static_cast<int>(std::lround(mode));
    if (m == 3 && param > 0.5f) return 5;  // the reticle
    return std::clamp(m, 0, 4);
}

bool UiRenderer::Init(std::string& error) {
    for (size_t i = 0; i < programs_.size(); ++i) {
        int mode = i == 5 ? 3 : static_cast<int>(i);
        // The defines must stand before the shader body, since its #if lines choose the mode from
        // them.
        std::string fs = "#define HF_MODE " + std::to_string(mode) + "\n#define HF_SCOPE_FULL " +
                         (i == 5 ? "false" : "true") + "\n" + kUiFs;
        Program& p = programs_[i];
        p.id = gl::BuildProgram(kUiVs, fs.c_str(), error);
        if (!p.id) return false;
        p.screen = glGetUniformLocation(p.id, "uScreen");
        // This is -1 in a program that does not sample the texture; OpenGL ignores a uniform set
        // at -1, so Flush need not check.
        p.tex = glGetUniformLocation(p.id, "uTex");
    }
    vertexBuffers_.Init([] {
        const GLsizei stride = sizeof(Vertex);
        // Floats per attribute, in the order of Vertex and of the locations in kUiVs: 12 in all,
        // starting at floats 0, 2, 6, 8 and 10. A change to one of the three needs the same change
        // in the others.
        const int sizes[5] = {2, 4, 2, 2, 2};
        size_t offset = 0;
        for (GLuint i = 0; i < 5; ++i) {
            glEnableVertexAttribArray(i);
            glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
            offset += static_cast<size_t>(sizes[i]);
        }
    });
    const unsigned char px = 255;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &px);
    // The default minifying filter expects mipmaps, and without them the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

// A missing font is logged and not treated as a failure: shapes still draw, and the code that lays
// out text checks Loaded first.
void UiRenderer::LoadFont(const std::string& font) {
    std::string regular = font.empty() ? kDefaultFont : font;
    std::string bold = font.empty() ? kDefaultBoldFont : BoldFontPath(font);
    std::string error;
    if (!fonts_.Load(regular, bold, error)) {
        log::Write("text: no font (" + error + "); texts are not drawn. Install fonts-dejavu-core or set \"font\" "
                   "to a .ttf file");
    }
}

// Drops whatever was emitted and not yet flushed. The size is kept at 1 or more because the vertex
// shader divides by it.
void UiRenderer::Begin(int screenWidth, int screenHeight) {
    vertices_.clear();
    batches_.clear();
    screen_ = {static_cast<float>(std::max(screenWidth, 1)), static_cast<float>(std::max(screenHeight, 1))};
    BlendState();
}

// Depth testing is off, so the order of emission decides what lies on top.
void UiRenderer::BlendState() {
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: half-transparent over 1
    // gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75 and let a page
    // show through a canvas.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Directs the vertices that follow to a program and a texture, where texture 0 means the caller
// needs none. The batch stores where it starts; Flush works out its length.
void UiRenderer::Use(GLuint texture, int program) {
    // Only text samples its texture: shapes join an open batch of their program whatever it holds.
    if (texture == 0) texture = batches_.empty() || batches_.back().program != program ? white_ : batches_.back().texture;
    if (!batches_.empty() && batches_.back().program == program && batches_.back().texture == texture) return;
    // The open batch received no vertices, so it is replaced rather than left behind empty. This
    // happens when Build opens a flat batch for an icon and the sprite turns out not to be one.
    if (!batches_.empty() && batches_.back().first == vertices_.size())
        batches_.back() = {texture, program, vertices_.size(), 0};
    else
        batches_.push_back({texture, program, vertices_.size(), 0});
}

void UiRenderer::Flush() {
    if (vertices_.empty()) return;
    // A batch ends where the next one starts, and the last at the end of the list: starts of 0, 6
    // and 24 with 30 vertices give 6, 18 and 6.
    for (size_t i = 0; i < batches_.size(); ++i)
        batches_[i].count = (i + 1 < batches_.size() ? batches_[i + 1].first : vertices_.size()) - batches_[i].first;
    vertexBuffers_.Upload(vertices_.data(), vertices_.size() * sizeof(Vertex));
    int current = -1;
    for (const Batch& b : batches_) {
        // The last batch can be empty, for example after an image whose fill is zero.
        if (!b.count) continue;
        // Uniforms belong to a program, so the screen size is set again whenever the program
        // changes.
        if (b.program != current) {
            const Program& p = programs_[static_cast<size_t>(b.program)];
            glUseProgram(p.id);
            glUniform2f(p.screen, screen_.x, screen_.y);
            glUniform1i(p.tex, 0);
            current = b.program;
        }
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++drawCalls_;
    }
    vertices_.clear();
    batches_.clear();
}

// Collects the frame's triangles without drawing them, so the caller can first learn whether the
// picture changed.
void UiRenderer::Build(World& world) {
    vertices_.clear();
    batches_.clear();
    built_ = world.FindSystem<UISystem>() != nullptr;
    if (!built_) {
        // Without a UI system the picture is the same only if the last build was empty too.
        sameAsLast_ = lastVertices_.empty() && lastBatches_.empty();
        lastVertices_.clear();
        lastBatches_.clear();
        return;
    }
    fonts_.BeginFrame();
    // Positions are scaled by this size and then stretched to the viewport given to DrawBuilt, so
    // the two sizes may differ.
    screen_ = {static_cast<float>(std::max(world.input().ScreenWidth(), 1)),
               static_cast<float>(std::max(world.input().ScreenHeight(), 1))};

    for (const UiDrawItem& item : world.GetSystem<UISystem>().DrawList(world)) {
        Color color = item.graphic->DrawColor();
        // The same limit at which the shader discards a pixel. Written as a negation so that NaN
        // is skipped too, as in the size test below.
        if (!(color.a > 0.002f)) continue;
        Frame f = FrameOf(item.corners);
        if (!(f.w > 0.01f) || !(f.h > 0.01f)) continue;
        Vec3 scale = item.graphic->transform().LossyScale();
        // Font sizes and corner radii are in canvas units while the frame is in pixels. The
        // smaller axis counts: scales of 2 and 1.5 turn font size 20 into 30 pixels.
        float unitPx = std::min(std::fabs(scale.x), std::fabs(scale.y));  // pixels per canvas unit here
        Rect local{{-f.w * 0.5f, -f.h * 0.5f}, {f.w, f.h}};

        if (auto* img = dynamic_cast<hf::Image*>(item.graphic)) {
            UiEmitter e{*this, f, color};
            const std::string& sprite = img->sprite;
            // Must come before EmitIcon, which emits at once.
            Use(0, 0);  // an icon is flat triangles
            if (EmitIcon(e, sprite, local)) continue;
            // The sprite's name wins over the image's shape; what matches nothing here stays a
            // flat rect.
            if (sprite == "scope" || sprite == "reticle") {
                e.mode = 3;
                e.param = sprite == "scope" ? 0.0f : 1.0f;
            } else if (sprite == "vignette") {
                e.mode = 4;
            } else if (sprite == "circle" || img->shape == hf::Image::Shape::Circle) {
                e.mode = 1;
                e.param = -1;
            } else if (img->shape == hf::Image::Shape::Rounded && img->cornerRadius > 0) {
                e.mode = 1;
                // The shader caps the radius at half the shorter side: 40 in a 60 by 50 rect
                // becomes 25.
                e.param = img->cornerRadius * unitPx;
            }
            Use(0, ProgramFor(e.mode, e.param));
            if (img->fillAmount() <= 0) continue;
            if (img->fillMethod == hf::Image::FillMethod::Radial360) {
                if (img->fillAmount() >= 1) {
                    e.Quad(local.min, local.max());
                } else {
                    // The fan limits which pixels are drawn, while the outline still comes from
                    // the whole rect, so a partly filled circle keeps its round rim.
                    std::vector<Vec2> fan = img->RadialFan(local, false);
                    // The first point is the hub. Testing i + 1 rather than size() - 1 keeps a fan
                    // of fewer than three points from underflowing.
                    for (size_t i = 1; i + 1 < fan.size(); ++i) e.Triangle(fan[0], fan[i], fan[i + 1]);
                }
            } else {
                Rect filled = img->FilledRect(local);
                if (filled.size.x > 0 && filled.size.y > 0) e.Quad(filled.min, filled.max());
            }
            continue;
        }
        if (auto* text = dynamic_cast<hf::Text*>(item.graphic)) {
            if (text->text.empty() || !fonts_.Loaded()) continue;
            float px = static_cast<float>(text->fontSize) * unitPx;
            if (!(px >= 1)) continue;
            const auto last = textPx_.find(text);
            // True for a text that the previous build laid out at another size, say 30 pixels then
            // and 31.2 now. A text not laid out then does not count as moving.
            const bool moving = last != textPx_.end() && last->second != px;
            textPxNow_[text] = px;
            Fonts::Layout layout = fonts_.LayoutText(text->text, px, text->bold, f.w, moving);
            if (layout.lines.empty() || !layout.texture) continue;
            float total = layout.lineHeight * static_cast<float>(layout.lines.size());
            // Both run from 0 (bottom, left) to 1 (top, right). In a rect 100 high, a block of 40
            // has its top at 50, 20 or -10 for top, middle or bottom.
            float va = text->VerticalAlign(), ha = text->HorizontalAlign();
            // Top of the block: at the rect's top, centred, or so the block ends at the bottom.
            float top = va >= 1 ? f.h * 0.5f : va <= 0 ? -f.h * 0.5f + total : total * 0.5f;
            // Centre a single line on the glyphs' body rather than on the line box.
            float shiftMiddle = va > 0 && va < 1 ? (layout.lineHeight - (layout.ascent - layout.descent)) * 0.5f : 0;
            Use(layout.texture, 2);
            // Light text gets a soft drop shadow so it reads over a bright sky; text with an outline
            // gets the outline all round instead (eight offset copies under it), which reads on
            // any background.
            const bool outlined = text->outline.a > 0.002f;
            bool shadow = !outlined && Luminance(color) > 0.55f;
            const float ow = std::max(1.0f, px * 0.07f);
            static const Vec2 kRound[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.71f, 0.71f}, {-0.71f, 0.71f}, {0.71f, -0.71f}, {-0.71f, -0.71f}};
            // Passes -8 to -1 are the outline copies, 0 is the shadow and 1 the text itself.
            // Outlined text skips 0, and plain dark text runs pass 1 alone. All share one batch,
            // whose triangles blend in order, so the text ends up on top.
            const int firstPass = outlined ? -8 : shadow ? 0 : 1;
            for (int pass = firstPass; pass < 2; ++pass) {
                if (pass == 0 && outlined) continue;
                // Outline and shadow take the text's own alpha as a factor, so they fade together
                // with it.
                Color c = pass < 0 ? Color{text->outline.r, text->outline.g, text->outline.b, text->outline.a * color.a}
                          : pass == 0 ? Color{0, 0, 0, color.a * 0.38f} : color;
                Vec2 shadowOffset = pass < 0    ? kRound[pass + 8] * ow
                                    : pass == 0 ? Vec2(std::max(1.0f, px * 0.045f), -std::max(1.0f, px * 0.06f))
                                                : Vec2(0, 0);
                UiEmitter e{*this, f, c, 0, 2};
                for (size_t i = 0; i < layout.lines.size(); ++i) {
                    const TextLine& line = layout.lines[i];
                    float baseline = top - shiftMiddle - layout.ascent - layout.lineHeight * static_cast<float>(i);
                    float x = -f.w * 0.5f + (f.w - line.width) * ha;
                    // Snapped before the pass's offset is added: the passes share one origin and
                    // the text itself lands on whole pixels, even if its shadow does not.
                    Vec2 origin = SnapToPixel(f, {x, baseline});
                    for (const GlyphQuad& g : line.glyphs) e.Glyph(g, origin + shadowOffset);
                }
            }
        }
    }
    // Keeps the sizes of this build alone, so texts no longer laid out drop off the map.
    textPx_.swap(textPxNow_);
    textPxNow_.clear();
    // The same frame as the last one built: the same triangles (bit for bit) in the same batches,
    // with the same textures, over the same screen.
    sameAsLast_ = screen_ == lastScreen_ && vertices_.size() == lastVertices_.size() &&
                  batches_.size() == lastBatches_.size() &&
                  (vertices_.empty() || std::memcmp(vertices_.data(), lastVertices_.data(), vertices_.size() * sizeof(Vertex)) == 0) &&
                  std::equal(batches_.begin(), batches_.end(), lastBatches_.begin(), [](const Batch& a, const Batch& b) {
                      // `count` is left out because Flush has not set it yet; equal starts and
                      // equal vertex totals imply it.
                      return a.texture == b.texture && a.program == b.program && a.first == b.first;
                  });
    // Copied, not swapped: DrawBuilt still needs the originals.
    lastVertices_ = vertices_;
    lastBatches_ = batches_;
    lastScreen_ = screen_;
}

// Draws a build once, since Flush empties the lists. The draw call count restarts here and
// DrawOverlay adds to it, so the overlay must come after.
void UiRenderer::DrawBuilt(int width, int height) {
    drawCalls_ = 0;
    if (!built_) return;
    glViewport(0, 0, width, height);
    BlendState();
    Flush();
    glDisable(GL_BLEND);
    // Depth writes must be back on, or the next clear would leave the depth buffer untouched.
    glDepthMask(GL_TRUE);
}

void UiRenderer::DrawOverlay(const std::vector<std::string>& lines, int width, int height, float dpi) {
    if (lines.empty()) return;
    if (!fonts_.Loaded()) return;
    glViewport(0, 0, width, height);
    Begin(width, height);
    // Follows the window's height: 1080 gives 25.5 pixels, 480 is raised to 13 and 2160 held at
    // 42. A dense screen can still go past that: 450 dpi asks for 51.
    float px = std::clamp(static_cast<float>(height) / 720.0f * 17.0f, 13.0f, 42.0f);
    if (dpi > 150) px = std::max(px, 17.0f * dpi / 150.0f);
    std::vector<Fonts::Layout> layouts;
    float wMax = 0;
    for (const std::string& s : lines) {
        layouts.push_back(fonts_.LayoutText(s, px, false, 0));
        if (!layouts.back().lines.empty()) wMax = std::max(wMax, layouts.back().lines[0].width);
    }
    float lineH = layouts.empty() ? px : layouts[0].lineHeight;
    float pad = px * 0.6f;
    float w = wMax + pad * 2, h = lineH * static_cast<float>(lines.size()) + pad * 1.4f;
    // y points up, so this puts the panel in the top left corner.
    float x0 = px * 0.8f, y1 = static_cast<float>(height) - px * 0.8f;
    std::array<Vec2, 4> corners{Vec2(x0, y1 - h), Vec2(x0, y1), Vec2(x0 + w, y1), Vec2(x0 + w, y1 - h)};
    Frame f = FrameOf(corners);
    Use(0, 1);
    UiEmitter panel{*this, f, Color{0.05f, 0.07f, 0.10f, 0.72f}, px * 0.5f, 1};
    panel.Quad({-w * 0.5f, -h * 0.5f}, {w * 0.5f, h * 0.5f});
    for (size_t i = 0; i < layouts.size(); ++i) {
        const Fonts::Layout& l = layouts[i];
        // An empty string draws nothing but keeps its row, because the baseline is counted from i.
        if (l.lines.empty() || !l.texture) continue;
        Use(l.texture, 2);
        UiEmitter e{*this, f, Color{0.92f, 0.96f, 1.0f, 1.0f}, 0, 2};
        float baseline = h * 0.5f - pad * 0.7f - l.ascent - lineH * static_cast<float>(i);
        Vec2 origin = SnapToPixel(f, {-w * 0.5f + pad, baseline});
        for (const GlyphQuad& g : l.lines[0].glyphs) e.Glyph(g, origin);
    }
    Flush();
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void UiRenderer::DrawSplash(int width, int height) {
    glViewport(0, 0, width, height);
    // A scissor left on would confine the clear to its box.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.10f, 0.16f, 0.26f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fonts_.BeginFrame();
    Begin(width, height);
    float w = static_cast<float>(width), h = static_cast<float>(height);
    std::array<Vec2, 4> screen{Vec2(0, 0), Vec2(0, h), Vec2(w, h), Vec2(w, 0)};
    Frame f = FrameOf(screen);
    // The vignette program fades the colour in away from the centre: nothing in the middle, almost
    // full strength in the corners.
    Use(0, 4);
    UiEmitter glow{*this, f, Color{0.30f, 0.45f, 0.66f, 0.55f}, 0, 4};
    glow.Quad({-w * 0.5f, -h * 0.5f}, {w * 0.5f, h * 0.5f});
    if (fonts_.Loaded()) {
        // Sizes and heights below are for a 1920 by 1080 screen. At 1280 by 720 the unit is 0.667,
        // so the 150 title becomes 100 pixels and a y of -420 lies 280 pixels below the centre.
        float unit = std::min(w / 1920.0f, h / 1080.0f);
        auto line = [&](const char* text, float px, bool bold, float y, Color c) {
            Fonts::Layout l = fonts_.LayoutText(text, px * unit, bold, 0);
            if (l.lines.empty() || !l.texture) return;
            Use(l.texture, 2);
            UiEmitter e{*this, f, c, 0, 2};
            Vec2 origin = SnapToPixel(f, {-l.lines[0].width * 0.5f, y * unit});
            for (const GlyphQuad& g : l.lines[0].glyphs) e.Glyph(g, origin);
        };
        line("HOLDFIRE", 150, true, 10, Color{0.96f, 0.97f, 1.0f, 1});
        line("hold to zoom \u00b7 drag to aim \u00b7 release to fire", 40, false, -80, Color{0.72f, 0.80f, 0.92f, 1});
        line("loading\u2026", 34, false, -420, Color{0.60f, 0.68f, 0.80f, 1});
    }
    Flush();
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace hf
