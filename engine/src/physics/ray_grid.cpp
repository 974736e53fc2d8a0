// Ray casts through a static mesh's grid (see ray_grid.h).
#include "ray_grid.h"

#include <algorithm>
#include <cmath>

namespace eng::physics_detail {

namespace {

bool bulletRaycasts = false;

// Pieces of the walk: short enough that a piece's box holds few triangles it does not
// cross, long enough that a long ray is a handful of grid queries.
constexpr float kPieceLength = 4.0f;
// Each piece's box is widened by this much, so a hit on a piece's end is not lost to
// rounding between neighbouring pieces.
constexpr float kPiecePad = 1e-3f;

}  // namespace

void UseBulletRaycasts(bool on) { bulletRaycasts = on; }
bool UsingBulletRaycasts() { return bulletRaycasts; }

bool RayTriangle(const glm::vec3& from, const glm::vec3& delta, const glm::vec3& a, const glm::vec3& b,
                 const glm::vec3& c, float& best, glm::vec3& normal) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float sa = glm::dot(n, from - a);
    const float sb = sa + glm::dot(n, delta);
    // Both ends on one side (or one of them on the plane): no crossing.
    if (sa * sb >= 0.0f) return false;
    const float f = sa / (sa - sb);
    if (!(f < best)) return false;
    const glm::vec3 p = from + delta * f;
    // Inside when p lies to the left of every edge seen along n, give or take a sliver.
    const float slack = -1e-4f * glm::dot(n, n);
    const glm::vec3 pa = a - p, pb = b - p, pc = c - p;
    if (glm::dot(glm::cross(pa, pb), n) < slack) return false;
    if (glm::dot(glm::cross(pb, pc), n) < slack) return false;
    if (glm::dot(glm::cross(pc, pa), n) < slack) return false;
    best = f;
    normal = glm::normalize(sa > 0.0f ? n : -n);
    return true;
}

bool RayBox(const glm::vec3& from, const glm::vec3& delta, const glm::vec3& mn, const glm::vec3& mx, float best,
            float& t0, float& t1) {
    return RaySegment(from, delta).Box(mn, mx, best, t0, t1);
}

bool RayMeshGrid(const MeshGrid& grid, const glm::vec3& from, const glm::vec3& delta, float begin, float end,
                 float& best, glm::vec3& normal) {
    if (grid.empty()) return false;
    end = std::min(end, 1.0f);
    begin = std::max(begin, 0.0f);
    if (!(begin <= end)) return false;
    const float span = (end - begin) * glm::length(delta);
    const int pieces = std::clamp(int(std::ceil(span / kPieceLength)), 1, 1 << 16);
    const float step = (end - begin) / float(pieces);
    bool found = false;
    for (int k = 0; k < pieces; ++k) {
        const float f0 = begin + step * float(k);
        // A hit before this piece's start ends the walk: the pieces go outwards.
        if (f0 >= best) break;
        const float f1 = std::min(k + 1 == pieces ? end : begin + step * float(k + 1), best);
        const glm::vec3 p0 = from + delta * f0, p1 = from + delta * f1;
        const glm::vec3 mn = glm::min(p0, p1) - glm::vec3(kPiecePad), mx = glm::max(p0, p1) + glm::vec3(kPiecePad);
        grid.Query(mn, mx, [&](const MeshGrid::Tri& t) {
            if (RayTriangle(from, delta, t.a, t.b, t.c, best, normal)) found = true;
        });
    }
    return found;
}

}  // namespace eng::physics_detail
