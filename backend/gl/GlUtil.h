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
#include <functional>
#include <string>

namespace hf::gl {

// Compiles and links a program from the two shader bodies; 0 and `error` set when it fails.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string& error);

// Vertices written anew every frame (the UI, particles). The buffers are used in turn, so an upload
// never writes into one that a frame still being drawn reads: a renderer would wait for that frame
// first (a software renderer, a tiled GPU). Each buffer has its own vertex array with the layout.
class StreamBuffers {
public:
    StreamBuffers() = default;
    ~StreamBuffers();
    StreamBuffers(const StreamBuffers&) = delete;
    StreamBuffers& operator=(const StreamBuffers&) = delete;

    // Makes the buffers; `layout` sets the vertex attributes, called with each array and buffer bound.
    void Init(const std::function<void()>& layout);
    // Binds the next array and buffer and puts `bytes` of `data` in it.
    void Upload(const void* data, size_t bytes);

private:
    static constexpr int kCount = 4;  // two uploads a frame (the UI, the overlay), two frames in flight
    GLuint vao_[kCount] = {}, vbo_[kCount] = {};
    size_t capacity_[kCount] = {};
    int next_ = 0;
};

// True when the current context is OpenGL ES.
bool IsEs();

}  // namespace hf::gl
