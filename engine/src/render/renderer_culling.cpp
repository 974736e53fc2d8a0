// What a camera draws of a mesh: level of detail by distance, depth ranges, and the runs
// of a large mesh's triangles that are culled one by one.
#include <algorithm>
#include <cmath>

#include "renderer_impl.h"

namespace eng {

namespace render_detail {

float LodScale(const Camera& cam, float lodBias) {
    if (cam.orthographic) return 1.0f / std::max(lodBias, 1e-3f);
    const float t = std::tan(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    return t / (0.57735027f * std::max(lodBias, 1e-3f));
}

Vec2 DepthRange(const Mesh::Bounds& b, const Vec3& eye, const Vec3& forward) {
    const float centre = glm::dot(b.center() - eye, forward);
    const float reach = glm::dot(b.extents(), glm::abs(forward));
    return Vec2(centre - reach, centre + reach);
}

Mesh* SelectMesh(const MeshRenderer& r, const Mesh::Bounds& bounds, const Vec3& eye, float scale) {
    if (r.lods.empty() && r.cullDistance <= 0) return r.mesh.get();
    const float d = DistanceToBounds(eye, bounds) * scale;
    if (r.cullDistance > 0 && d > r.cullDistance) return nullptr;
    Mesh* m = r.mesh.get();
    for (const MeshLod& lod : r.lods)
        if (d >= lod.distance && lod.mesh && !lod.mesh->vertices().empty()) m = lod.mesh.get();
    return m;
}

}  // namespace render_detail

// ---------------------------------------------------------------------------
// [SECTION] Runs of large meshes
// ---------------------------------------------------------------------------
const Entry::Runs* Renderer::Impl::RunsFor(const Entry& e, const Mesh& mesh) const {
    const Vec3 size = mesh.bounds().max - mesh.bounds().min;
    if (std::max(size.x, std::max(size.y, size.z)) < kRunMeshSize || mesh.dynamic()) return nullptr;
    size_t indices = 0;
    for (int sm = 0; sm < mesh.subMeshCount(); ++sm) indices += mesh.triangles(sm).size();
    for (const Entry::Runs& r : e.runs)
        if (r.mesh == &mesh) {
            if (r.revision == mesh.revision() && r.indices == indices) return &r;
            e.runs.erase(e.runs.begin() + (&r - e.runs.data()));
            break;
        }
    Entry::Runs runs;
    runs.mesh = &mesh;
    runs.revision = mesh.revision();
    runs.indices = indices;
    runs.submeshes.resize(size_t(mesh.subMeshCount()));
    const auto& verts = mesh.vertices();
    for (int sm = 0; sm < mesh.subMeshCount(); ++sm) {
        const auto& tris = mesh.triangles(sm);
        if (tris.size() / 3 <= 2 * kRunTriangles) continue;  // drawn whole
        for (size_t first = 0; first < tris.size(); first += 3 * kRunTriangles) {
            Mesh::Bounds b{Vec3(1e30f), Vec3(-1e30f)};
            const size_t end = std::min(tris.size(), first + 3 * kRunTriangles);
            for (size_t i = first; i < end; ++i) {
                b.min = glm::min(b.min, verts[tris[i]]);
                b.max = glm::max(b.max, verts[tris[i]]);
            }
            runs.submeshes[size_t(sm)].emplace_back(uint32_t(first), b);
        }
    }
    // Entries hold a few (main mesh and distant versions); the oldest goes first.
    if (e.runs.size() >= 4) e.runs.erase(e.runs.begin());
    e.runs.push_back(std::move(runs));
    return &e.runs.back();
}

}  // namespace eng
