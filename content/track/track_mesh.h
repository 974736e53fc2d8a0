// Mesh data as the track generator produces it: plain vertex and index arrays grouped by
// material, ready to hand to the renderer or the physics, plus the small helpers every
// builder uses to append geometry.
//
// Winding follows the renderer: front faces are clockwise as seen from the viewer, which
// with y up and glm's cross product means cross(b - a, c - a) points out of the front.
// Depends on glm only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace content {

enum class TrackMaterial : uint8_t {
    Asphalt,
    Kerb,
    Markings,
    Grass,
    Rock,
    Snow,
    Sand,
    Barrier,
    TreeTrunk,
    TreeLeaves,
    Gantry,
    Tunnel,
    TunnelLight,
    Building,
    Crowd,
    Sky,
    // Pine crowns in the far versions of tree patches (from 130 m): one-sided and opaque,
    // so the far side of every cone is culled before the software rasteriser sets it up,
    // and no pixel of them waits on a cut-out test.
    TreeLeavesFar,
    Count
};
constexpr size_t kTrackMaterialCount = size_t(TrackMaterial::Count);

// Lower-case name, e.g. "asphalt"; also the name of the material's texture.
const char* TrackMaterialName(TrackMaterial m);

struct SubMesh {
    TrackMaterial material = TrackMaterial::Asphalt;
    std::vector<uint32_t> indices;  // three a triangle
};

struct MeshData {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colours;  // multiply the material
    std::vector<SubMesh> submeshes;
    bool castShadows = true;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    // Coarser versions for the renderer, each drawn from its distance on (metres at a
    // 60 degree view, increasing), with this mesh's submesh materials in the same order;
    // and the distance beyond which none is drawn (0 = always drawn).
    std::vector<MeshData> lods;
    std::vector<float> lodDistances;
    float cullDistance = 0;

    size_t triangleCount() const;
    void ComputeBounds();
    // The index list for `m`, created on first use.
    std::vector<uint32_t>& Indices(TrackMaterial m);

    uint32_t AddVertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv,
                       const glm::vec4& colour = glm::vec4(1.0f));
    // Triangle a-b-c, front face clockwise as seen from the side `cross(b-a, c-a)` points to.
    void AddTriangle(TrackMaterial m, uint32_t a, uint32_t b, uint32_t c);
    // Quad a-b-c-d going round clockwise as seen from its front.
    void AddQuad(TrackMaterial m, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // A flat-shaded box (all six faces, outward) from its centre, axes and half sizes.
    void AddBox(TrackMaterial m, const glm::vec3& centre, const glm::vec3& axisX, const glm::vec3& axisY,
                const glm::vec3& axisZ, const glm::vec3& half, const glm::vec4& colour = glm::vec4(1.0f),
                float uvScale = 1.0f);
    // Appends another mesh's geometry.
    void Append(const MeshData& other);
};

// Splits a large mesh into square cells of `cellSize` metres (by triangle centre) so that
// the renderer can skip what the camera does not see. Names get a "_<i>_<j>" suffix.
std::vector<MeshData> SplitIntoCells(const MeshData& mesh, float cellSize);

// Collision geometry: one triangle soup per kind of surface.
enum class SurfaceKind : uint8_t { Road, Terrain, Solid };
struct CollisionMesh {
    std::string name;
    SurfaceKind surface = SurfaceKind::Solid;
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    size_t triangleCount() const { return indices.size() / 3; }
};

// Copies the triangles of the given materials out of a render mesh into a collision mesh.
void AppendCollision(CollisionMesh& out, const MeshData& mesh, std::initializer_list<TrackMaterial> materials);

}  // namespace content
