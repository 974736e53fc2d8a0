// Sphere swept against a triangle, for the wheel casts. Bullet's general convex cast costs
// microseconds per triangle; the wheels of five cars cast every step, so the common case
// (a wheel over a triangle mesh) uses this closed form: the plane at distance r first, then
// the edges as cylinders and the corners as spheres.
#include <cmath>
#include <limits>

#include "internal.h"

namespace eng::physics_detail {

namespace {

// A corner seen from the sphere's start: the start relative to it, its squared length and
// its dot with the cast direction. An edge's cast and its corner's cast both start from these.
struct Corner {
    Vec3 m;
    float mm, mdir;
};

Corner CornerOf(const Vec3& from, const Vec3& dir, const Vec3& v) {
    const Vec3 m = from - v;
    return Corner{m, glm::dot(m, m), glm::dot(m, dir)};
}

// Moving sphere against the segment p0-p1 (as a capsule without its end caps), p0 seen as k.
bool SweepEdge(const Corner& k, const Vec3& dir, float r, const Vec3& p0, const Vec3& p1, float& t) {
    const Vec3 e = p1 - p0;
    const float ee = glm::dot(e, e);
    if (ee < 1e-12f) return false;
    const Vec3& m = k.m;
    const float md = glm::dot(m, e), nd = glm::dot(dir, e);
    const float a = ee - nd * nd;
    const float b = ee * k.mdir - md * nd;
    const float c = ee * (k.mm - r * r) - md * md;
    if (c < 0.0f) {
        // Starts within r of the edge's line: an overlap if beside the segment.
        const float s = md / ee;
        if (s >= 0.0f && s <= 1.0f) {
            t = 0.0f;
            return true;
        }
        return false;
    }
    if (a < 1e-9f * ee) return false;  // parallel to the edge: the corners decide
    const float disc = b * b - a * c;
    if (disc < 0.0f) return false;
    const float tt = (-b - std::sqrt(disc)) / a;
    if (tt < 0.0f) return false;
    const float s = (md + tt * nd) / ee;
    if (s < 0.0f || s > 1.0f) return false;
    t = tt;
    return true;
}

bool SweepPoint(const Corner& k, float r, float& t) {
    const float c = k.mm - r * r;
    if (c < 0.0f) {
        t = 0.0f;
        return true;
    }
    const float b = k.mdir;
    if (b > 0.0f) return false;
    const float disc = b * b - c;
    if (disc < 0.0f) return false;
    t = -b - std::sqrt(disc);
    return t >= 0.0f;
}

Vec3 ClosestOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 e = b - a;
    const float ee = glm::dot(e, e);
    const float s = ee > 0.0f ? glm::clamp(glm::dot(p - a, e) / ee, 0.0f, 1.0f) : 0.0f;
    return a + e * s;
}

}  // namespace

bool SweepSphereTriangleEdges(const Vec3& from, const Vec3& dir, float length, float r, const Vec3& a, const Vec3& b,
                              const Vec3& c, SweepHit& hit, unsigned features) {
    if (!(features & kAllEdgeFeatures)) return false;
    const Vec3 verts[3] = {a, b, c};
    const Corner corners[3] = {CornerOf(from, dir, a), CornerOf(from, dir, b), CornerOf(from, dir, c)};
    // Seen along the cast, the triangle must come within r of the sphere's path: if the path
    // lies more than r outside one of its edges there, no edge or corner is ever touched. A
    // wheel's neighbours on a road mostly end here, before six quadratics.
    {
        // Each corner relative to the start, less its part along the cast (-m and -m·dir are
        // exactly v - from and (v - from)·dir).
        const Vec3 q[3] = {-corners[0].m - dir * -corners[0].mdir, -corners[1].m - dir * -corners[1].mdir,
                           -corners[2].m - dir * -corners[2].mdir};
        const Vec3 m = glm::cross(q[1] - q[0], q[2] - q[0]);
        const float mm = glm::dot(m, m);
        if (mm > 1e-12f) {
            for (int i = 0; i < 3; ++i) {
                const Vec3 e = q[(i + 1) % 3] - q[i];
                const float out = -glm::dot(q[i], glm::cross(e, m));
                if (out > 0.0f && out * out > r * r * glm::dot(e, e) * mm) return false;
            }
        }
    }
    float best = std::numeric_limits<float>::max();
    Vec3 contact{0.0f};
    for (int i = 0; i < 3; ++i) {
        float t;
        const Vec3& p0 = verts[i];
        const Vec3& p1 = verts[(i + 1) % 3];
        if ((features >> i) & 1u && SweepEdge(corners[i], dir, r, p0, p1, t) && t < best) {
            best = t;
            contact = ClosestOnSegment(from + dir * t, p0, p1);
        }
    }
    for (int i = 0; i < 3; ++i) {
        float t;
        if ((features >> (3 + i)) & 1u && SweepPoint(corners[i], r, t) && t < best) {
            best = t;
            contact = verts[i];
        }
    }
    if (best > length) return false;
    const Vec3 centre = from + dir * best;
    Vec3 normal = centre - contact;
    const float l = glm::length(normal);
    normal = l > 1e-9f ? normal / l : glm::normalize(glm::cross(b - a, c - a));
    hit = SweepHit{best, normal, contact};
    return true;
}

}  // namespace eng::physics_detail
