#include "backend/gl/GlUtil.h"

#include <algorithm>

#include <vector>

namespace hf::gl {

bool IsEs() {
#if defined(__EMSCRIPTEN__)
    return true;
#else
    return !epoxy_is_desktop_gl();
#endif
}

namespace {

GLuint Compile(GLenum type, const char* body, std::string& error) {
    const char* header = IsEs() ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                                : "#version 330 core\n";
    const char* sources[2] = {header, body};
    GLuint s = glCreateShader(type);
    glShaderSource(s, 2, sources, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<size_t>(len > 0 ? len : 1), '\0');
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<size_t>(len > 0 ? len : 1), '\0');
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        error = std::string("link: ") + log.data();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

StreamBuffers::~StreamBuffers() {
    for (int i = 0; i < kCount; ++i) {
        if (vao_[i]) glDeleteVertexArrays(1, &vao_[i]);
        if (vbo_[i]) glDeleteBuffers(1, &vbo_[i]);
    }
}

void StreamBuffers::Init(const std::function<void()>& layout) {
    for (int i = 0; i < kCount; ++i) {
        glGenVertexArrays(1, &vao_[i]);
        glBindVertexArray(vao_[i]);
        glGenBuffers(1, &vbo_[i]);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_[i]);
        layout();
    }
    glBindVertexArray(0);
}

void StreamBuffers::Upload(const void* data, size_t bytes) {
    int i = next_;
    next_ = (next_ + 1) % kCount;
    glBindVertexArray(vao_[i]);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[i]);
    if (bytes > capacity_[i]) {
        capacity_[i] = std::max(bytes, capacity_[i] * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_[i]), nullptr, GL_STREAM_DRAW);
    }
    // In pieces: a threaded driver queues small uploads but waits for its thread to catch up before
    // taking a large one.
    constexpr size_t kPiece = 4096;
    const auto* bytesIn = static_cast<const unsigned char*>(data);
    for (size_t at = 0; at < bytes; at += kPiece)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(std::min(kPiece, bytes - at)),
                        bytesIn + at);
}

}  // namespace hf::gl
