// Mesh helpers for the track generator (see track_mesh.h).
#include "content/track/track_mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace content {

// Builds triangle meshes and reshapes them for drawing and collision. Vertices sit in four
// parallel arrays and triangles in one index list per material, so callers add vertices first and
// then pass the returned indices on; the box and merge helpers work the same way. A mesh can then
// be cut into square ground cells, or have chosen materials copied, positions only, into a
// collision mesh. Adding geometry leaves the bounds as they were until they are computed again,
// which the cell split does for its pieces.
const char* TrackMaterialName(TrackMaterial m) {
    switch (m) {
        case TrackMaterial::Asphalt: return "asphalt";
        case TrackMaterial::Kerb: return "kerb";
        case TrackMaterial::Markings: return "markings";
        case TrackMaterial::Grass: return "grass";
        case TrackMaterial::Rock: return "rock";
        case TrackMaterial::Snow: return "snow";
        case TrackMaterial::Sand: return "sand";
        case TrackMaterial::Barrier: return "barrier";
        case TrackMaterial::TreeTrunk: return "bark";
        case TrackMaterial::TreeLeaves: return "leaves";
        case TrackMaterial::Gantry: return "gantry";
        case TrackMaterial::Tunnel: return "tunnel";
        case TrackMaterial::TunnelLight: return "tunnel_light";
        case TrackMaterial::Building: return "building";
        case TrackMaterial::Crowd: return "crowd";
        case TrackMaterial::Sky: return "sky";
        case TrackMaterial::TreeLeavesFar: return "leaves_far";
        case TrackMaterial::Count: break;
    }
    return "unknown";
}

size_t MeshData::triangleCount() const {
    size_t n = 0;
    for (const auto& s : submeshes) n += s.indices.size() / 3;
    return n;
}

void MeshData::ComputeBounds() {
    if (positions.empty()) {
        boundsMin = boundsMax = glm::vec3(0.0f);
        return;
    }
    // Starting from a real vertex, not zero, keeps the origin out of the box of a mesh that lies
    // far from it.
    boundsMin = boundsMax = positions[0];
    for (const auto& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

// Finds the material's list or creates an empty one. Use the reference before asking for another
// material, since adding a submesh may move the existing ones.
std::vector<uint32_t>& MeshData::Indices(TrackMaterial m) {
    for (auto& s : submeshes)
        if (s.material == m) return s.indices;
    submeshes.push_back({m, {}});
    return submeshes.back().indices;
}

// The four arrays grow together, so one index is valid in all of them. Equal vertices are not
// merged.
uint32_t MeshData::AddVertex(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv, const glm::vec4& colour) {
    positions.push_back(p);
    normals.push_back(n);
    uvs.push_back(uv);
    colours.push_back(colour);
    return uint32_t(positions.size() - 1);
}

void MeshData::AddTriangle(TrackMaterial m, uint32_t a, uint32_t b, uint32_t c) {
    auto& ix = Indices(m);
    ix.push_back(a);
    ix.push_back(b);
    ix.push_back(c);
}

// Corners must run round the outline: 0, 1, 2, 3 gives triangles 0 1 2 and 0 2 3, which share a
// diagonal and wind the same way.
void MeshData::AddQuad(TrackMaterial m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    auto& ix = Indices(m);
    ix.insert(ix.end(), {a, b, c, a, c, d});
}

// The axes should be perpendicular unit vectors, as they serve both as normals and as directions
// for the half extents. Faces share no vertices, because each needs its own normal and texture
// coordinates.
void MeshData::AddBox(TrackMaterial m, const glm::vec3& centre, const glm::vec3& ax, const glm::vec3& ay,
                      const glm::vec3& az, const glm::vec3& half, const glm::vec4& colour, float uvScale) {
    // Each face: outward normal n and two in-plane axes u, v with cross(v, u) == n, so
    // the corners c-v-u... go round clockwise seen from outside.
    struct Face {
        glm::vec3 n, u, v;
        float hn, hu, hv;
    };
    const Face faces[6] = {
        {ax, az, ay, half.x, half.z, half.y},  {-ax, -az, ay, half.x, half.z, half.y},
        {ay, ax, az, half.y, half.x, half.z},  {-ay, -ax, az, half.y, half.x, half.z},
        {az, -ax, ay, half.z, half.x, half.y}, {-az, ax, ay, half.z, half.x, half.y},
    };
    // Mirrored axes turn the cross product against the normal; swapping b and d then reverses the
    // winding.
    for (const Face& f : faces) {
        glm::vec3 c = centre + f.n * f.hn;
        glm::vec3 du = f.u * f.hu, dv = f.v * f.hv;
        // A half extent of 3 with uvScale 0.5 spans 3 texture units.
        float su = 2 * f.hu * uvScale, sv = 2 * f.hv * uvScale;
        uint32_t a = AddVertex(c - du - dv, f.n, {0, 0}, colour);
        uint32_t b = AddVertex(c - du + dv, f.n, {0, sv}, colour);
        uint32_t cc = AddVertex(c + du + dv, f.n, {su, sv}, colour);
        uint32_t d = AddVertex(c + du - dv, f.n, {su, 0}, colour);
        // Orientation check in one place rather than trusting each table row.
        if (glm::dot(glm::cross(positions[b] - positions[a], positions[cc] - positions[a]), f.n) >= 0)
            AddQuad(m, a, b, cc, d);
        else AddQuad(m, a, d, cc, b);
    }
}

void MeshData::Append(const MeshData& other) {
    // Must be read before the inserts: with 100 vertices already here, the other mesh's index 3
    // becomes 103.
    uint32_t base = uint32_t(positions.size());
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
    colours.insert(colours.end(), other.colours.begin(), other.colours.end());
    for (const auto& s : other.submeshes) {
        auto& ix = Indices(s.material);
        for (uint32_t i : s.indices) ix.push_back(base + i);
    }
}

std::vector<MeshData> SplitIntoCells(const MeshData& mesh, float cellSize) {
    // Ordered map: the output order must not depend on hashing.
    std::map<std::pair<int, int>, MeshData> cells;
    // Original vertex to its copy, per cell: sharing survives inside a cell, while a vertex used
    // by two cells is duplicated. It is only looked up, never iterated, so hashing cannot affect
    // the order.
    std::map<std::pair<int, int>, std::unordered_map<uint32_t, uint32_t>> remap;
    for (const auto& sub : mesh.submeshes) {
        for (size_t t = 0; t + 2 < sub.indices.size(); t += 3) {
            const uint32_t* tri = &sub.indices[t];
            glm::vec3 c = (mesh.positions[tri[0]] + mesh.positions[tri[1]] + mesh.positions[tri[2]]) / 3.0f;
            // The centroid picks the cell, so triangles stay whole and may overhang its edge.
            // Floor keeps negative coordinates apart: with cells of 50, x = -10 lands in cell -1,
            // not 0.
            std::pair<int, int> key{int(std::floor(c.x / cellSize)), int(std::floor(c.z / cellSize))};
            MeshData& out = cells[key];
            auto& map = remap[key];
            uint32_t local[3];
            for (int k = 0; k < 3; ++k) {
                auto it = map.find(tri[k]);
                if (it == map.end()) {
                    uint32_t v = tri[k];
                    uint32_t nv = out.AddVertex(mesh.positions[v], mesh.normals[v], mesh.uvs[v], mesh.colours[v]);
                    it = map.emplace(v, nv).first;
                }
                local[k] = it->second;
            }
            out.AddTriangle(sub.material, local[0], local[1], local[2]);
        }
    }
    std::vector<MeshData> result;
    result.reserve(cells.size());
    for (auto& [key, m] : cells) {
        m.name = mesh.name + "_" + std::to_string(key.first) + "_" + std::to_string(key.second);
        m.castShadows = mesh.castShadows;
        // Keep submeshes in material order so that equal inputs give equal bytes.
        std::sort(m.submeshes.begin(), m.submeshes.end(),
                  [](const SubMesh& a, const SubMesh& b) { return a.material < b.material; });
        m.ComputeBounds();
        result.push_back(std::move(m));
    }
    return result;
}

// Adds to what `out` already holds. The map spans all chosen materials, so a vertex they share is
// copied once per call.
void AppendCollision(CollisionMesh& out, const MeshData& mesh, std::initializer_list<TrackMaterial> materials) {
    std::unordered_map<uint32_t, uint32_t> map;
    for (const auto& sub : mesh.submeshes) {
        if (std::find(materials.begin(), materials.end(), sub.material) == materials.end()) continue;
        for (uint32_t v : sub.indices) {
            auto it = map.find(v);
            if (it == map.end()) {
                out.positions.push_back(mesh.positions[v]);
                it = map.emplace(v, uint32_t(out.positions.size() - 1)).first;
            }
            out.indices.push_back(it->second);
        }
    }
}

}  // namespace content
