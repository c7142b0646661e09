#pragma once
// The one way the renderer reaches OpenGL: epoxy on the desktop (it loads whatever the driver offers
// at run time), the GLES 3 headers in a browser build, where WebGL 2 is OpenGL ES 3.0.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
