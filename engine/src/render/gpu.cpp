// GPU eras, deferred deletion and GL helpers (see gpu.h).
#include "gpu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace eng::detail {

// Keeps one process-wide record of GL state, with the helpers that work on it. Names to delete are
// queued with the generation they were made in, so an owner can let go without calling GL;
// FlushDeletes later deletes those of the present generation and discards the rest. EndGpuEra
// releases the listed meshes and textures, flushes, then advances the generation, which makes
// older copies count as gone. The other functions build shader programs, pack and unpack normals
// and colours, describe the vertex layout to GL and total the memory of listed assets.
GpuState& Gpu() {
    // Never destroyed: assets held in other statics (scene caches) are released after
    // this file's statics would be, and still take themselves off the live lists.
    static GpuState* state = new GpuState;
    return *state;
}

void DetectCaps(bool allowAnisotropic) {
    GpuState& g = Gpu();
    if (g.capsKnown) return;
    g.capsKnown = true;
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g.rendererName = name ? name : "";
    g.software = g.rendererName.find("llvmpipe") != std::string::npos ||
                 g.rendererName.find("softpipe") != std::string::npos ||
                 g.rendererName.find("swrast") != std::string::npos;
    // llvmpipe drops to under a frame a second (or hangs a thread) with anisotropic
    // filtering, so it stays off there whatever the caller wants.
    g.anisotropicAllowed = false;
    // A factor of 1 means no anisotropic filtering; it stays unless the query below succeeds and
    // reports more than 1.
    g.maxAnisotropy = 1;
    if (allowAnisotropic && !g.software &&
        (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
         epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))) {
        float maxAniso = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
        if (glGetError() == GL_NO_ERROR && maxAniso > 1) {
            g.anisotropicAllowed = true;
            g.maxAnisotropy = maxAniso;
        }
    }
}

void QueueDelete(GlKind kind, uint32_t name, uint64_t generation) {
    // Zero is GL's name for no object, so there is nothing to delete.
    if (name == 0) return;
    Gpu().deletes.push_back({kind, name, generation});
}

void FlushDeletes() {
    GpuState& g = Gpu();
    for (const auto& p : g.deletes) {
        if (p.generation != g.generation) continue;  // its context is gone already
        switch (p.kind) {
            case GlKind::Buffer: glDeleteBuffers(1, &p.name); break;
            case GlKind::VertexArray: glDeleteVertexArrays(1, &p.name); break;
            case GlKind::Texture: glDeleteTextures(1, &p.name); break;
        }
    }
    g.deletes.clear();
}

// The order matters: Release reads data back while the context is current and queues names under
// the present generation. Advancing the generation before the flush would make it drop those names
// undeleted. Capabilities are detected again for the next context.
void EndGpuEra() {
    GpuState& g = Gpu();
    for (Mesh* m : g.meshes) MeshAccess::Release(*m);
    for (Texture* t : g.textures) TextureAccess::Release(*t);
    FlushDeletes();
    ++g.generation;
    g.capsKnown = false;
}

static GLuint CompileShader(GLenum type, const std::string& src, const char* label) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "[render] %s %s shader failed:\n%s\n", label,
                     type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint BuildProgram(const std::string& vertexSrc, const std::string& fragmentSrc, const char* label) {
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSrc, label);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentSrc, label);
    // Both stages are compiled before this test, so one run logs the errors of both.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Locations take effect at link time, so they must be bound before glLinkProgram. The numbers
    // match the attribute indices in SetPackedVertexLayout.
    glBindAttribLocation(p, 0, "aPos");
    glBindAttribLocation(p, 1, "aNormal");
    glBindAttribLocation(p, 2, "aUV");
    glBindAttribLocation(p, 3, "aColor");
    glLinkProgram(p);
    // An attached shader is only flagged here; GL frees it together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        std::fprintf(stderr, "[render] %s program failed to link:\n%s\n", label, log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Each component becomes a signed 10-bit field, x lowest; the top two bits stay 0. (0, 1, 0) gives
// 511 << 10 = 0x7fc00, and -1 becomes -511, stored as 0x201.
uint32_t PackNormal(const Vec3& n) {
    auto q = [](float v) -> uint32_t {
        int i = int(std::lround(std::clamp(v, -1.0f, 1.0f) * 511.0f));
        return uint32_t(i) & 0x3ffu;
    };
    return q(n.x) | (q(n.y) << 10) | (q(n.z) << 20);
}

uint32_t PackColor(const Color& c) {
    auto q = [](float v) -> uint32_t { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return q(c.r) | (q(c.g) << 8) | (q(c.b) << 16) | (q(c.a) << 24);
}

Vec3 UnpackNormal(uint32_t packed) {
    // Signed 10-bit fields; -512 reads as -1 like -511, as GL has it.
    auto f = [](uint32_t bits) {
        // Bit 9 is the sign: 0x201 is 513, less 1024 gives -511, which reads as -1.
        const int i = int(bits & 0x3ffu) - ((bits & 0x200u) ? 1024 : 0);
        return std::max(float(i) / 511.0f, -1.0f);
    };
    return Vec3(f(packed), f(packed >> 10), f(packed >> 20));
}

Color UnpackColor(uint32_t packed) {
    auto f = [](uint32_t bits) { return float(bits & 0xffu) / 255.0f; };
    return Color(f(packed), f(packed >> 8), f(packed >> 16), f(packed >> 24));
}

void SetPackedVertexLayout() {
    // The offsets below follow PackedVertex: position at 0, normal at 12, UV at 16, colour at 24,
    // in a stride of 28. A change to the struct has to be made here too.
    const GLsizei stride = sizeof(PackedVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(24));
}

}  // namespace eng::detail

namespace eng {

// Walks the live lists, so an asset counts once however many owners share it. The per-asset GPU
// figure is 0 when there is no copy in the current era.
AssetMemory MeasureAssetMemory() {
    using detail::MeshAccess;
    using detail::TextureAccess;
    AssetMemory a;
    for (const Mesh* m : detail::Gpu().meshes) {
        ++a.meshes;
        a.meshCpuBytes += MeshAccess::cpuBytes(*m);
        a.meshGpuBytes += MeshAccess::gpuBytes(*m);
    }
    for (const Texture* t : detail::Gpu().textures) {
        ++a.textures;
        a.textureCpuBytes += TextureAccess::cpuBytes(*t);
        a.textureGpuBytes += TextureAccess::gpuBytes(*t);
    }
    return a;
}

}  // namespace eng
