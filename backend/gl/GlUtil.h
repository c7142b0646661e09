#pragma once
// Small OpenGL helpers shared by the renderers.
//
// Shaders are written once, in the part of GLSL that OpenGL 3.3 core and OpenGL ES 3.0 share, and
// get their version line at compile time ("#version 330 core" here, "#version 300 es" with a
// default float precision on phones and WebGL2). Rules that keep them in that subset:
//   - in/out, layout(location = N) only on vertex inputs and on the one fragment output;
//   - no integer bit operations on varyings, no texelFetch on multisampled textures, no geometry
//     stages, no gl_FragData / gl_FragColor; texture() only; R8 textures read through .r;
//   - every float literal written with a point (1.0, not 1), no implicit int-to-float conversions;
//   - fwidth() and the other derivatives are core in both.
#include "backend/gl/Gl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hf::gl {

// Compiles and links a program from the two shader bodies; 0 and `error` set when it fails.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string& error);

// Vertices made anew every frame (the UI, particles), uploaded only when they changed. An upload
// never writes into a buffer that a frame still being drawn reads (a renderer would wait for that
// frame first: a software one, a tiled GPU), and is put in pieces (a threaded driver queues small
// uploads but waits for its thread to catch up before taking a large one). Vertices the same as
// those of a buffer in hand are drawn from it. Each buffer has its own vertex array with the layout.
class StreamBuffers {
public:
    StreamBuffers() = default;
    ~StreamBuffers();
    StreamBuffers(const StreamBuffers&) = delete;
    StreamBuffers& operator=(const StreamBuffers&) = delete;

    // Makes the buffers; `layout` sets the vertex attributes, called with each array and buffer bound.
    void Init(const std::function<void()>& layout);
    // Binds an array whose buffer holds `bytes` of `data`.
    void Upload(const void* data, size_t bytes);
    // Uploads that found their vertices in a buffer already.
    uint64_t Reused() const { return reused_; }

private:
    // Two uploads a frame (the UI, the overlay), frames in flight, and one to write.
    static constexpr int kCount = 5;
    struct Slot {
        GLuint vao = 0, vbo = 0;
        size_t capacity = 0;
        std::vector<unsigned char> copy;  // what the buffer holds
        uint64_t lastUse = 0;
    };
    Slot slots_[kCount];
    uint64_t uses_ = 0, reused_ = 0;
};

// True when the current context is OpenGL ES.
bool IsEs();

}  // namespace hf::gl
