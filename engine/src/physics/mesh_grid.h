// Private to the physics module: a flat grid over a static triangle mesh in world space, for
// the wheel casts. Every step each wheel asks for the few triangles under it; walking
// Bullet's tree for that (and its per-triangle callbacks) cost more than the casts
// themselves, while a grid cell lookup is a handful of loads.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace eng::physics_detail {

class MeshGrid {
public:
    struct Tri {
        glm::vec3 a, b, c;
        glm::vec3 mn, mx;
    };

    // Triangles given in world space. The cell size adapts to the mesh's density.
    void Build(std::vector<Tri> tris);
    bool empty() const { return tris_.empty(); }

    // Calls f(tri) once for every triangle whose bounding box overlaps [mn, mx].
    template <class F>
    void Query(const glm::vec3& mn, const glm::vec3& mx, F&& f) const {
        if (tris_.empty() || mx.x < min_.x || mx.z < min_.y || mn.x > max_.x || mn.z > max_.y) return;
        const int x0 = CellX(mn.x), x1 = CellX(mx.x), z0 = CellZ(mn.z), z1 = CellZ(mx.z);
        const bool oneCell = x0 == x1 && z0 == z1;
        if (!oneCell) ++stamp_;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const size_t cell = size_t(z) * size_t(nx_) + size_t(x);
                for (uint32_t i = start_[cell]; i < start_[cell + 1]; ++i) {
                    const uint32_t t = items_[i];
                    if (!oneCell) {
                        if (seen_[t] == stamp_) continue;  // already met in another cell
                        seen_[t] = stamp_;
                    }
                    const Tri& tri = tris_[t];
                    if (tri.mn.x > mx.x || tri.mx.x < mn.x || tri.mn.y > mx.y || tri.mx.y < mn.y || tri.mn.z > mx.z ||
                        tri.mx.z < mn.z)
                        continue;
                    f(tri);
                }
            }
    }

private:
    int CellX(float x) const { return glm::clamp(int((x - min_.x) * inv_), 0, nx_ - 1); }
    int CellZ(float z) const { return glm::clamp(int((z - min_.y) * inv_), 0, nz_ - 1); }

    std::vector<Tri> tris_;
    std::vector<uint32_t> start_;  // per cell, into items_ (one past the end at the back)
    std::vector<uint32_t> items_;
    mutable std::vector<uint32_t> seen_;
    mutable uint32_t stamp_ = 0;
    glm::vec2 min_{0.0f}, max_{0.0f};  // x and z
    float inv_ = 1.0f;
    int nx_ = 1, nz_ = 1;
};

}  // namespace eng::physics_detail
