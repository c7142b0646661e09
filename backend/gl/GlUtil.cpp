#include "backend/gl/GlUtil.h"

#include <algorithm>
#include <cstring>

#include <vector>

namespace hf::gl {

bool IsEs() {
#if defined(__EMSCRIPTEN__)
    // A browser context is WebGL, so the answer needs no query; elsewhere epoxy asks the context,
    // which must be current.
    return true;
#else
    return !epoxy_is_desktop_gl();
#endif
}

namespace {

// The info log of a shader or a program, read through the matching pair of GL calls.
template <class GetIv, class GetLog>
std::string InfoLog(GLuint id, GetIv getIv, GetLog getLog) {
    GLint len = 0;
    getIv(id, GL_INFO_LOG_LENGTH, &len);
    // At least one byte, so an empty log still reads as a terminated string.
    std::vector<char> log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    getLog(id, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return log.data();
}

GLuint Compile(GLenum type, const char* body) {
    const char* header = IsEs() ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                                : "#version 330 core\n";
    const char* sources[2] = {header, body};
    GLuint s = glCreateShader(type);
    glShaderSource(s, 2, sources, nullptr);
    glCompileShader(s);
    return s;
}

// Why a shader did not compile, or empty when it did.
std::string CompileError(GLuint s, GLenum type) {
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return "";
    return std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " +
           InfoLog(s, glGetShaderiv, glGetShaderInfoLog);
}

}  // namespace

// The link status is the one answer waited for: a shader that did not compile fails the link, and
// only then are the shaders asked why. A driver (the browser's GPU process among them) answers each
// question only once it has caught up, so every question asked is a wait.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody);
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = CompileError(vs, GL_VERTEX_SHADER);
        if (error.empty()) error = CompileError(fs, GL_FRAGMENT_SHADER);
        if (error.empty()) error = "link: " + InfoLog(p, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(p);
        p = 0;
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    return p;
}

StreamBuffers::~StreamBuffers() {
    for (Slot& slot : slots_) {
        if (slot.vao) glDeleteVertexArrays(1, &slot.vao);
        if (slot.vbo) glDeleteBuffers(1, &slot.vbo);
    }
}

void StreamBuffers::Init(const std::function<void()>& layout) {
    for (Slot& slot : slots_) {
        glGenVertexArrays(1, &slot.vao);
        glBindVertexArray(slot.vao);
        glGenBuffers(1, &slot.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, slot.vbo);
        layout();
    }
    glBindVertexArray(0);
}

void StreamBuffers::Upload(const void* data, size_t bytes) {
    ++uses_;
    const auto* in = static_cast<const unsigned char*>(data);
    // Sizes are compared first, which keeps memcmp within both buffers. Zero bytes match a slot
    // that holds nothing, without touching either pointer.
    for (Slot& slot : slots_)
        if (slot.copy.size() == bytes && (bytes == 0 || std::memcmp(slot.copy.data(), in, bytes) == 0)) {
            slot.lastUse = uses_;
            ++reused_;
            glBindVertexArray(slot.vao);
            glBindBuffer(GL_ARRAY_BUFFER, slot.vbo);
            return;
        }
    // The buffer drawn from longest ago: no frame in flight reads it any more.
    Slot* slot = &slots_[0];
    for (Slot& s : slots_)
        if (s.lastUse < slot->lastUse) slot = &s;
    slot->lastUse = uses_;
    glBindVertexArray(slot->vao);
    glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
    if (bytes > slot->capacity) {
        // Doubling keeps slow growth from reallocating each time: with a capacity of 1000, 1200
        // bytes make it 2000, while 5000 bytes make it 5000.
        slot->capacity = std::max(bytes, slot->capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(slot->capacity), nullptr, GL_STREAM_DRAW);
    }
    constexpr size_t kPiece = 4096;
    // The last piece is the remainder: 10000 bytes go up as 4096, 4096 and 1808.
    for (size_t at = 0; at < bytes; at += kPiece)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(std::min(kPiece, bytes - at)),
                        in + at);
    slot->copy.assign(in, in + bytes);
}

}  // namespace hf::gl
