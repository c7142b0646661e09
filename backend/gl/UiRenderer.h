#pragma once
// Draws the UI canvases over the 3D view: images (plain, rounded, circle; horizontal, vertical and
// radial fills) and texts, bottom first as the UI system lists them, in screen pixels.
//
// Image sprite names that are drawn procedurally (a designer names them in content):
//   "scope"     the scope lens: dark outside a round lens that fills the rect's short side and a
//               soft dark ring inside its edge; the cross hairs are the scene's own images, so each
//               weapon keeps its reticle and the two never part when one of them moves.
//               The image colour is the colour of the dark part.
//   "reticle"   a duplex crosshair with mil ticks and a red centre dot, in the image colour.
//   "vignette"  edges darkened softly towards the corners, in the image colour.
//   "circle"    the same as the Circle shape.
// Other sprite names draw the image's shape.
#include "backend/gl/Gl.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/gl/Font.h"
#include "backend/gl/GlUtil.h"
#include "engine/core/Math.h"

namespace hf {

class World;

class UiRenderer {
public:
    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    bool Init(std::string& error);
    // Reads the font file `font` (empty: the default); a missing font is one log line and texts are
    // left out, the rest of the UI still draws.
    void LoadFont(const std::string& font);

    // Draws every canvas of the world. `screenWidth` x `screenHeight` is the screen the UI lays out
    // in (the World's); it is stretched over the `width` x `height` viewport.
    void Draw(World& world, int width, int height) {
        Build(world);
        DrawBuilt(width, height);
    }
    // The same in two steps: the frame's triangles made (no drawing; a font atlas may grow), then
    // drawn. SameAsLastBuilt says whether the triangles made are those of the frame built before.
    void Build(World& world);
    bool SameAsLastBuilt() const { return sameAsLast_; }
    void DrawBuilt(int width, int height);
    // A small panel of text lines at the top left (the F3 overlay), drawn over everything.
    void DrawOverlay(const std::vector<std::string>& lines, int width, int height, float dpi);

    // The first frame, shown while the game loads: the title on a dusk-blue backdrop.
    void DrawSplash(int width, int height);

    int DrawCalls() const { return drawCalls_; }

    struct Vertex {
        float x, y;
        float r, g, b, a;
        float lx, ly;      // point in the shape's own rect (pixels from its centre), or texture uv
        float hx, hy;      // half the shape's size
        float param, mode;  // corner radius (-1: ellipse) or sprite variant; what to draw
    };

private:
    void Begin(int screenWidth, int screenHeight);
    // The GL state the UI draws with (no depth, blending, the first texture unit).
    void BlendState();
    void Flush();
    // Opens a batch for what follows, drawn by `program` (see ProgramFor) with `texture` (0: none).
    void Use(GLuint texture, int program);
    // The program of a vertex's mode and param: one per mode, and the reticle apart from the lens.
    static int ProgramFor(float mode, float param);

    struct Program {
        GLuint id = 0;
        GLint screen = -1, tex = -1;
    };
    std::array<Program, 6> programs_{};
    GLuint white_ = 0;
    Vec2 screen_{1, 1};
    gl::StreamBuffers vertexBuffers_;
    std::vector<Vertex> vertices_;
    struct Batch {
        GLuint texture;
        int program;
        size_t first, count;
    };
    std::vector<Batch> batches_;
    // The last frame's triangles and batches, to tell a frame that would draw the same.
    std::vector<Vertex> lastVertices_;
    std::vector<Batch> lastBatches_;
    Vec2 lastScreen_{0, 0};
    bool sameAsLast_ = false;
    bool built_ = false;
    Fonts fonts_;
    // The pixel size of each text last frame and this one: a text whose size moves (a scale
    // animation) is drawn from a size already made (Fonts::LayoutText).
    std::unordered_map<const void*, float> textPx_, textPxNow_;
    int drawCalls_ = 0;

    friend struct UiEmitter;
};

}  // namespace hf
