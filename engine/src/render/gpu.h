// Module-private GPU bookkeeping shared by meshes, textures and the renderer: which
// context era GPU copies belong to, a queue of GL names to delete once a context is
// current again (asset destructors never call GL), the live asset lists that
// FreeUnreferencedAssets walks, and small GL helpers (shader programs, capability checks).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render.h"

namespace eng::detail {

enum class GlKind { Buffer, VertexArray, Texture };

struct GpuState {
    // Bumped whenever the GL objects of the previous era are gone (a renderer shut down);
    // an asset whose gpuGeneration differs from this one uploads again.
    uint64_t generation = 1;
    bool capsKnown = false;
    bool software = false;  // llvmpipe, softpipe, swrast
    bool anisotropicAllowed = false;
    float maxAnisotropy = 1;
    std::string rendererName;

    struct Pending {
        GlKind kind;
        uint32_t name;
        uint64_t generation;
    };
    std::vector<Pending> deletes;
    std::vector<Mesh*> meshes;
    std::vector<Texture*> textures;
    int liveRenderers = 0;  // art painted ahead (TextureDef::paintAhead) only when one is
};

GpuState& Gpu();

// Reads GL_RENDERER and extensions of the current context once per era.
void DetectCaps(bool allowAnisotropic);
void QueueDelete(GlKind kind, uint32_t name, uint64_t generation);
// Deletes queued names of the current era; drops those of past eras.
void FlushDeletes();
// Ends the era: frees every asset's GPU copy (context must be current), clears the queue.
void EndGpuEra();

template <class T>
void RemoveFrom(std::vector<T*>& list, T* item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == item) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
}

// Compiles and links a program; logs the GL info log to stderr on failure (returns 0).
GLuint BuildProgram(const std::string& vertexSrc, const std::string& fragmentSrc, const char* label);

// Meshes this large (the longest side of the box, in metres) are culled run by run in the
// camera passes, in runs of this many triangles (submeshes of more than two runs): a
// terrain chunk the camera stands in is mostly behind it or beside the view. Triangles
// are taken in the order the mesh lists them, which for generated scenery follows its
// layout.
constexpr float kRunMeshSize = 60.0f;
constexpr size_t kRunTriangles = 128;

// Access to the GPU side of assets for the renderer.
struct MeshAccess {
    // Uploads (or refreshes) the GPU copy; false for an empty mesh.
    static bool Prepare(Mesh& m);
    static GLuint vao(const Mesh& m) { return m.vao_; }
    static bool wideIndices(const Mesh& m) { return m.wideIndices_; }
    static uint32_t firstIndex(const Mesh& m, int submesh) { return m.submeshFirst_[submesh]; }
    // Frees the GPU copy, reading the data back first if only the GPU has it (needs the
    // copy's context current).
    static void Release(Mesh& m);
    // Frees the GPU copy of a mesh going away.
    static void Forget(Mesh& m);
    static size_t cpuBytes(const Mesh& m);
    // A large static mesh's runs of triangles, culled one by one (nullptr for a small or
    // dynamic mesh): per submesh, each run's first index and box, in the mesh's space.
    // Built with the upload, so they outlast the CPU data.
    using RunList = std::vector<std::vector<std::pair<uint32_t, Mesh::Bounds>>>;
    static const RunList* Runs(const Mesh& m);
    static size_t gpuBytes(const Mesh& m) { return m.uploaded() ? m.gpuBytes_ : 0; }
};

struct TextureAccess {
    // Frees the GPU copy, reading the pixels back first if only the GPU has them (needs
    // the copy's context current).
    static void Release(Texture& t);
    // Frees the GPU copy of a texture going away.
    static void Forget(Texture& t);
    static size_t cpuBytes(const Texture& t) { return t.def_.pixels.capacity(); }
    static size_t gpuBytes(const Texture& t) { return t.uploaded() ? t.gpuBytes_ : 0; }
    static std::shared_ptr<Texture> CreateAlpha(std::string name, int w, int h, std::vector<uint8_t> alpha);
};

// Vertex layout shared by static meshes and the dynamic stream.
struct PackedVertex {
    float px, py, pz;
    uint32_t normal;  // GL_INT_2_10_10_10_REV, normalised
    float u, v;
    uint32_t color;  // RGBA8
};
static_assert(sizeof(PackedVertex) == 28);

uint32_t PackNormal(const Vec3& n);
uint32_t PackColor(const Color& c);
// What the GPU reads from a packed value; packing that again gives the same bits.
Vec3 UnpackNormal(uint32_t packed);
Color UnpackColor(uint32_t packed);
// Sets attribute pointers 0..3 for PackedVertex on the bound VAO and ARRAY_BUFFER.
void SetPackedVertexLayout();

}  // namespace eng::detail
