// Private to the physics module: ray casts against a static mesh through its grid (the one
// the wheel casts use), instead of Bullet's tree walk and per-triangle callbacks.
#pragma once

#include <glm/glm.hpp>

#include "mesh_grid.h"

namespace eng::physics_detail {

// Where the segment from + delta·f, f in [0, 1], crosses the triangle a, b, c, for f below
// `best`: both faces count, a segment starting or ending on the plane does not cross it,
// and a hit on an edge (within a ten-thousandth of the triangle's doubled area) counts. On a
// hit `best` becomes its f and `normal` the unit normal facing the segment's start.
bool RayTriangle(const glm::vec3& from, const glm::vec3& delta, const glm::vec3& a, const glm::vec3& b,
                 const glm::vec3& c, float& best, glm::vec3& normal);

// A segment from + delta·f, f in [0, 1], made ready for many box tests.
struct RaySegment {
    glm::vec3 from, delta;
    glm::vec3 inv;     // 1 / delta, where delta is not nearly 0
    bool parallel[3];  // delta nearly 0 on that axis

    RaySegment(const glm::vec3& f, const glm::vec3& d) : from(f), delta(d), inv(0.0f) {
        for (int i = 0; i < 3; ++i) {
            parallel[i] = !(d[i] > 1e-20f || d[i] < -1e-20f);
            if (!parallel[i]) inv[i] = 1.0f / d[i];
        }
    }

    // The part [t0, t1] of f inside the box [mn, mx], clipped to [0, best]. False when the
    // segment misses the box there.
    bool Box(const glm::vec3& mn, const glm::vec3& mx, float best, float& t0, float& t1) const {
        float lo = 0.0f, hi = best;
        for (int i = 0; i < 3; ++i) {
            if (parallel[i]) {
                // Between this pair of faces all along, or never.
                if (from[i] < mn[i] || from[i] > mx[i]) return false;
                continue;
            }
            float ta = (mn[i] - from[i]) * inv[i], tb = (mx[i] - from[i]) * inv[i];
            if (ta > tb) {
                const float swap = ta;
                ta = tb;
                tb = swap;
            }
            lo = lo > ta ? lo : ta;
            hi = hi < tb ? hi : tb;
            if (lo > hi) return false;
        }
        t0 = lo;
        t1 = hi;
        return true;
    }
};

// RaySegment(from, delta).Box(mn, mx, best, t0, t1) for a single box.
bool RayBox(const glm::vec3& from, const glm::vec3& delta, const glm::vec3& mn, const glm::vec3& mx, float best,
            float& t0, float& t1);

// The nearest crossing with the grid's triangles below `best`, in the terms of RayTriangle,
// looking only at triangles near the stretch [begin, end] of the segment (a crossing found
// a rounding error outside it counts all the same). The stretch is walked in pieces of a few
// metres from its start, and the walk ends at the first piece that holds a hit: no later
// triangle can be nearer.
bool RayMeshGrid(const MeshGrid& grid, const glm::vec3& from, const glm::vec3& delta, float begin, float end,
                 float& best, glm::vec3& normal);

// Ray casts go through Bullet's own ray test of the whole world while this is on: the way
// they were answered before the grids, kept so the tests can hold the two side by side.
void UseBulletRaycasts(bool on);
bool UsingBulletRaycasts();

}  // namespace eng::physics_detail
