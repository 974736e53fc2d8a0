// What a camera draws of a mesh: level of detail by distance and depth ranges.
#include <algorithm>
#include <cmath>

#include "renderer_impl.h"

namespace eng {

namespace render_detail {

float LodScale(const Camera& cam, float lodBias) {
    if (cam.orthographic) return 1.0f / std::max(lodBias, 1e-3f);
    const float t = std::tan(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    // 0.57735 is tan(30°), so a 60 degree view with bias 1 scales by 1; 90 degrees gives about
    // 1.73, and bias 2 halves either.
    return t / (0.57735027f * std::max(lodBias, 1e-3f));
}

Vec2 DepthRange(const Mesh::Bounds& b, const Vec3& eye, const Vec3& forward) {
    const float centre = glm::dot(b.center() - eye, forward);
    // Absolute components pick the farthest corner whatever the signs: extents (1, 1, 2) along
    // (0.6, 0, -0.8) reach 2.2.
    const float reach = glm::dot(b.extents(), glm::abs(forward));
    return Vec2(centre - reach, centre + reach);
}

Mesh* SelectMesh(const MeshRenderer& r, const Mesh::Bounds& bounds, const Vec3& eye, float scale) {
    if (r.lods.empty() && r.cullDistance <= 0) return r.mesh.get();
    const float d = DistanceToBounds(eye, bounds) * scale;
    if (r.cullDistance > 0 && d > r.cullDistance) return nullptr;
    Mesh* m = r.mesh.get();
    // The last match wins, so levels must be listed by rising distance; a missing or empty mesh
    // leaves the previous choice standing.
    for (const MeshLod& lod : r.lods)
        if (d >= lod.distance && lod.mesh && lod.mesh->vertexCount() != 0) m = lod.mesh.get();
    return m;
}

}  // namespace render_detail

}  // namespace eng
