// The browser build's stand-in for libepoxy: WebGL 2 is OpenGL ES 3.0, whose entry points
// emscripten links directly. The engine asks epoxy only for the version and extensions.
#pragma once
#include <GLES3/gl3.h>
// The extensions' header needs the core one's types first.
#include <GLES2/gl2ext.h>

#include <cstring>

// WebGL 2 reads buffers back (getBufferSubData), which OpenGL ES 3.0 does not; emscripten
// links the call under its desktop name (declared in its webgl/webgl2.h, which would
// redeclare the rest of ES 3.0 beside GLES3/gl3.h).
extern "C" void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);

inline int epoxy_gl_version() { return 30; }
inline bool epoxy_is_desktop_gl() { return false; }
inline bool epoxy_has_gl_extension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
        // WebGL names its extensions without the GL_ prefix.
        if (e && std::strncmp(name, "GL_", 3) == 0 && std::strcmp(e, name + 3) == 0) return true;
    }
    return false;
}
