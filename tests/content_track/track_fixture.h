// Shared by the track tests: Mountain Valley generated once per test program, and a
// point-in-triangle lookup over a mesh's triangles seen from above (what a ray cast
// straight down would hit).
#pragma once

#include <cmath>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/track/track_data.h"
#include "content/track/track_generator.h"

namespace content::test {

// Generating takes a fraction of a second; the tests share one result.
inline const GeneratedTrack& MountainValley() {
    static const std::unique_ptr<GeneratedTrack> track =
        std::make_unique<GeneratedTrack>(GenerateTrack(MountainValleyTrack()));
    return *track;
}

inline const TrackData& MountainValleyData() {
    static const TrackData data = MountainValleyTrack();
    return data;
}

// Copies of the meshes whose names start with `prefix` ("Terrain", "Road", ...).
inline std::vector<MeshData> MeshesNamed(const GeneratedTrack& t, const std::string& prefix) {
    std::vector<MeshData> out;
    for (const auto& m : t.meshes)
        if (m.name.rfind(prefix, 0) == 0) out.push_back(m);
    return out;
}

// Triangles of chosen materials from a set of meshes, bucketed on a 2D grid.
class TopDownHits {
public:
    TopDownHits(const std::vector<MeshData>& meshes, std::initializer_list<TrackMaterial> materials, float cell = 8.0f)
        : cell_(cell) {
        for (const auto& m : meshes)
            for (const auto& sub : m.submeshes) {
                bool wanted = false;
                for (auto w : materials) wanted |= sub.material == w;
                if (!wanted) continue;
                for (size_t t = 0; t + 2 < sub.indices.size(); t += 3) {
                    Tri tri{m.positions[sub.indices[t]], m.positions[sub.indices[t + 1]],
                            m.positions[sub.indices[t + 2]]};
                    glm::vec3 lo = glm::min(tri.a, glm::min(tri.b, tri.c)),
                              hi = glm::max(tri.a, glm::max(tri.b, tri.c));
                    for (int z = Cell(lo.z); z <= Cell(hi.z); ++z)
                        for (int x = Cell(lo.x); x <= Cell(hi.x); ++x) grid_[{x, z}].push_back(tris_.size());
                    tris_.push_back(tri);
                }
            }
    }

    // Heights of every triangle under (x, z).
    std::vector<float> HeightsAt(float x, float z) const {
        std::vector<float> out;
        auto it = grid_.find({Cell(x), Cell(z)});
        if (it == grid_.end()) return out;
        for (size_t i : it->second) {
            const Tri& t = tris_[i];
            glm::vec2 p(x, z), a(t.a.x, t.a.z), b(t.b.x, t.b.z), c(t.c.x, t.c.z);
            float d = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if (std::fabs(d) < 1e-9f) continue;
            float u = ((b.x - p.x) * (c.y - p.y) - (c.x - p.x) * (b.y - p.y)) / d;
            float v = ((c.x - p.x) * (a.y - p.y) - (a.x - p.x) * (c.y - p.y)) / d;
            float w = 1.0f - u - v;
            const float eps = -1e-4f;
            if (u >= eps && v >= eps && w >= eps) out.push_back(u * t.a.y + v * t.b.y + w * t.c.y);
        }
        return out;
    }

    // The highest surface under (x, z) no higher than `below`, if any.
    std::optional<float> TopBelow(float x, float z, float below) const {
        std::optional<float> best;
        for (float h : HeightsAt(x, z))
            if (h <= below && (!best || h > *best)) best = h;
        return best;
    }

    size_t size() const { return tris_.size(); }

private:
    struct Tri {
        glm::vec3 a, b, c;
    };
    int Cell(float v) const { return int(std::floor(v / cell_)); }
    float cell_;
    std::vector<Tri> tris_;
    std::map<std::pair<int, int>, std::vector<size_t>> grid_;
};

}  // namespace content::test
