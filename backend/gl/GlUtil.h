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
#include <string>

namespace hf::gl {

// Compiles and links a program from the two shader bodies; 0 and `error` set when it fails.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string& error);

// Puts `bytes` of `data` into the buffer bound to `target` in storage of its own (the old storage is
// orphaned, so a frame still being drawn from it is not waited for); `capacity` is the storage size,
// grown as needed and kept between calls.
void StreamUpload(GLenum target, const void* data, size_t bytes, size_t& capacity);

// True when the current context is OpenGL ES.
bool IsEs();

}  // namespace hf::gl
