// Geometry tools for the procedural cars (see car_geometry.h).
#include "content/cars/car_geometry.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace content::cargeo {

namespace {

constexpr float kPi = 3.14159265358979f;

// A vector too short to have a direction gives the fallback instead of a division by nearly zero.
// The fallback is returned as it stands, so callers pass a unit vector where they need one.
vec3 SafeNormalize(const vec3& v, const vec3& fallback) {
    const float len = glm::length(v);
    return len > 1e-12f ? v / len : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] MeshBuilder
// ---------------------------------------------------------------------------
uint32_t MeshBuilder::AddVertex(const vec3& p, const vec3& hintNormal, bool pin, const vec4& colour) {
    // The five vertex arrays grow together: one index addresses the same vertex in each of them,
    // so a push to one without the others would shift everything after it.
    positions.push_back(p);
    normals.push_back(SafeNormalize(hintNormal, vec3(0, 1, 0)));
    // The normalised hint is kept apart from the normal because Finish overwrites normals and
    // falls back on hints.
    hints.push_back(normals.back());
    colours.push_back(colour);
    pinned.push_back(pin);
    return uint32_t(positions.size() - 1);
}

// Corners run counter-clockwise seen from outside; Finish takes the face normal from this order.
// The indices are not checked against the vertex count.
void MeshBuilder::AddTriangle(CarPart part, uint32_t a, uint32_t b, uint32_t c) {
    parts[size_t(part)].insert(parts[size_t(part)].end(), {a, b, c});
}

// Corners go round the quad in order; it is split along the a-c diagonal.
void MeshBuilder::AddQuad(CarPart part, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    AddTriangle(part, a, b, c);
    AddTriangle(part, a, c, d);
}

// Copies another builder's vertices and triangles in, transformed first and then mirrored across x
// = 0. `other` must be a different builder, since its arrays are read while these grow.
void MeshBuilder::Append(const MeshBuilder& other, const glm::mat4& transform, bool mirrorX) {
    // Taken before the first push: the copied indices are offset by the vertices already here.
    const uint32_t base = uint32_t(positions.size());
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling. It
    // needs a transform whose 3x3 part can be inverted.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    for (size_t i = 0; i < other.positions.size(); ++i) {
        vec3 p = vec3(transform * vec4(other.positions[i], 1.0f));
        vec3 n = normalMatrix * other.normals[i];
        vec3 h = normalMatrix * other.hints[i];
        if (mirrorX) {
            p.x = -p.x;
            n.x = -n.x;
            h.x = -h.x;
        }
        positions.push_back(p);
        normals.push_back(SafeNormalize(n, vec3(0, 1, 0)));
        hints.push_back(SafeNormalize(h, normals.back()));
        colours.push_back(other.colours[i]);
        pinned.push_back(other.pinned[i]);
    }
    for (int part = 0; part < kCarPartCount; ++part) {
        const auto& src = other.parts[size_t(part)];
        auto& dst = parts[size_t(part)];
        for (size_t i = 0; i + 2 < src.size(); i += 3) {
            // A reflection reverses the winding, so a mirrored triangle swaps two corners to keep
            // facing outward: with base 10, (0, 1, 2) becomes (10, 12, 11).
            const uint32_t a = base + src[i], b = base + src[i + 1], c = base + src[i + 2];
            if (mirrorX) dst.insert(dst.end(), {a, c, b});
            else dst.insert(dst.end(), {a, b, c});
        }
    }
}

// Turns hints into final normals and is meant to run once the triangles are in. The sums start
// from zero and go over all parts together, so a vertex shared by two parts is shaded smoothly
// across their border, and a second run gives the same result.
void MeshBuilder::Finish() {
    std::vector<vec3> sum(positions.size(), vec3(0.0f));
    for (const auto& tris : parts) {
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const uint32_t a = tris[i], b = tris[i + 1], c = tris[i + 2];
            // Left unnormalised on purpose: its length is twice the triangle's area, so large
            // faces weigh more in the shared normal than slivers.
            const vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
            sum[a] += face;
            sum[b] += face;
            sum[c] += face;
        }
    }
    // Pinned vertices keep their hint, which is what keeps flat caps and hard edges flat. A vertex
    // without triangles, or whose faces cancel out, falls back on its hint as well.
    for (size_t v = 0; v < positions.size(); ++v) normals[v] = pinned[v] ? hints[v] : SafeNormalize(sum[v], hints[v]);
}

size_t MeshBuilder::triangleCount() const {
    size_t n = 0;
    for (const auto& tris : parts) n += tris.size() / 3;
    return n;
}

// ---------------------------------------------------------------------------
// [SECTION] Lofts and sections
// ---------------------------------------------------------------------------
void AddLoft(MeshBuilder& mb, const LoftDef& def) {
    const int rings = int(def.rings.size());
    if (rings < 2) return;
    // The first ring sets the point count, and the others must have as many points, because point
    // j of one ring is joined to point j of the next.
    const int n = int(def.rings[0].size());
    std::vector<uint32_t> index(size_t(rings) * size_t(n));
    std::vector<vec3> centres(size_t(rings), vec3(0.0f));
    for (int i = 0; i < rings; ++i) {
        for (const vec3& p : def.rings[size_t(i)]) centres[size_t(i)] += p;
        centres[size_t(i)] /= float(n);
        for (int j = 0; j < n; ++j) {
            const vec3& p = def.rings[size_t(i)][size_t(j)];
            // The starting normal points away from the ring's centre in the xy plane; the slope
            // along z comes in later through Finish.
            const vec3 out = vec3(p.x - centres[size_t(i)].x, p.y - centres[size_t(i)].y, 0.0f);
            if (!def.faceted) index[size_t(i * n + j)] = mb.AddVertex(p, out);
        }
    }
    for (int i = 0; i + 1 < rings; ++i) {
        for (int j = 0; j < n; ++j) {
            const int j1 = (j + 1) % n;
            const CarPart part = def.partOf ? def.partOf(i, j) : CarPart::Paint;
            if (def.faceted) {
                const vec3 p[4] = {def.rings[size_t(i)][size_t(j)], def.rings[size_t(i)][size_t(j1)],
                                   def.rings[size_t(i + 1)][size_t(j1)], def.rings[size_t(i + 1)][size_t(j)]};
                // The cross product of the diagonals still gives a direction when one side of the
                // quad has shrunk to a point, where a product of two edges could be zero.
                const vec3 face = glm::cross(p[2] - p[0], p[3] - p[1]);
                if (glm::length(face) < 1e-10f) continue;
                uint32_t q[4];
                // Faceted quads share no vertices: four pinned copies of the face normal keep the
                // edges between neighbours hard.
                for (int k = 0; k < 4; ++k) q[k] = mb.AddVertex(p[k], face, true);
                mb.AddQuad(part, q[0], q[1], q[2], q[3]);
            } else {
                mb.AddQuad(part, index[size_t(i * n + j)], index[size_t(i * n + j1)], index[size_t((i + 1) * n + j1)],
                           index[size_t((i + 1) * n + j)]);
            }
        }
    }
    // Closes a ring with a fan round its mean point, so the ring has to be visible in full from
    // there. The rim gets its own pinned vertices, as sharing the side's would round the edge off.
    // The winding fits rings that run counter-clockwise seen from +z and are listed from the -z
    // end to the +z end.
    auto cap = [&](int ring, bool front, CarPart part) {
        const vec3 normal(0, 0, front ? 1.0f : -1.0f);
        const uint32_t centre = mb.AddVertex(centres[size_t(ring)], normal, true);
        std::vector<uint32_t> rim;
        for (const vec3& p : def.rings[size_t(ring)]) rim.push_back(mb.AddVertex(p, normal, true));
        for (int j = 0; j < n; ++j) {
            const uint32_t a = rim[size_t(j)], b = rim[size_t((j + 1) % n)];
            if (front) mb.AddTriangle(part, centre, a, b);
            else mb.AddTriangle(part, centre, b, a);
        }
    };
    if (def.capStart) cap(0, false, def.startCapPart.value_or(def.capPart));
    if (def.capEnd) cap(rings - 1, true, def.endCapPart.value_or(def.capPart));
}

// Returns n + 1 points spread evenly over the accumulated weight, so they gather at bends. For
// (0,0), (1,0), (1,3) and n = 2 the segments weigh 0.375 and 0.625, and the middle point lands on
// (1, 0.6), not on (1, 1) as by length alone.
std::vector<vec2> ResamplePolyline(const std::vector<vec2>& dense, int n) {
    const size_t m = dense.size();
    // Too little input comes back unchanged, so the result then need not have n + 1 points.
    if (m < 2 || n < 1) return dense;
    // Each segment's weight: half its share of the length, half its share of the turning
    // at its two ends.
    std::vector<float> len(m - 1), turn(m, 0.0f);
    float totalLen = 0, totalTurn = 0;
    for (size_t i = 0; i + 1 < m; ++i) {
        len[i] = glm::length(dense[i + 1] - dense[i]);
        totalLen += len[i];
    }
    for (size_t i = 1; i + 1 < m; ++i) {
        const vec2 a = dense[i] - dense[i - 1], b = dense[i + 1] - dense[i];
        // A repeated point has no direction to normalise; its turn stays 0.
        if (glm::length(a) < 1e-9f || glm::length(b) < 1e-9f) continue;
        // Rounding can push the dot product of unit vectors just past 1, where acos gives NaN.
        const float c = glm::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f);
        turn[i] = std::acos(c);
        totalTurn += turn[i];
    }
    std::vector<float> cum(m, 0.0f);
    for (size_t i = 0; i + 1 < m; ++i) {
        float w = totalLen > 0 ? 0.5f * len[i] / totalLen : 0.0f;
        // An inner point's turn is counted by the segments on both sides of it, so a quarter here
        // adds up to half over the line. On a straight line the length takes that half too, and
        // the total stays 1.
        if (totalTurn > 1e-6f) w += 0.25f * (turn[i] + turn[i + 1]) / totalTurn;
        else if (totalLen > 0) w += 0.5f * len[i] / totalLen;
        cum[i + 1] = cum[i] + w;
    }
    std::vector<vec2> out;
    out.reserve(size_t(n) + 1);
    size_t seg = 0;
    for (int k = 0; k <= n; ++k) {
        const float target = cum.back() * float(k) / float(n);
        while (seg + 2 < m && cum[seg + 1] < target) ++seg;
        const float span = cum[seg + 1] - cum[seg];
        // A segment without weight would divide by zero; its start point is used instead.
        const float t = span > 1e-12f ? glm::clamp((target - cum[seg]) / span, 0.0f, 1.0f) : 0.0f;
        out.push_back(glm::mix(dense[seg], dense[seg + 1], t));
    }
    // The ends are copied exactly, free of interpolation rounding, so that curves resampled
    // separately still meet where they join.
    out.front() = dense.front();
    out.back() = dense.back();
    return out;
}

// Half a body section, from the bottom middle out to (w, crease) and up to the top middle, made of
// two superellipse quarters. Exponent 2 gives an ellipse and larger ones a squarer corner. It
// returns nHalf + 1 points; nHalf must be at least 3 so that both quarters get a share.
std::vector<vec2> SuperSectionHalf(float w, float bottom, float crease, float top, float nt, float nb, int nHalf) {
    constexpr int kDense = 96;
    std::vector<vec2> below, above;
    for (int i = 0; i <= kDense; ++i) {  // bottom quadrant, from the middle out
        const float t = -kPi / 2 + kPi / 2 * float(i) / kDense;
        // The cosine at the quarter's end can round to a tiny negative number, and pow of a
        // negative base with a fractional exponent is NaN, hence the abs.
        const float c = std::pow(std::abs(std::cos(t)), 2.0f / nb);
        const float s = std::pow(std::abs(std::sin(t)), 2.0f / nb);
        below.emplace_back(w * c, crease - (crease - bottom) * s);
    }
    for (int i = 0; i <= kDense; ++i) {  // top quadrant, from the crease in
        const float t = kPi / 2 * float(i) / kDense;
        const float c = std::pow(std::abs(std::cos(t)), 2.0f / nt);
        const float s = std::pow(std::abs(std::sin(t)), 2.0f / nt);
        above.emplace_back(w * c, crease + (top - crease) * s);
    }
    // The underside is seldom seen: a third of the points go below the crease.
    const int nBelow = std::max(2, nHalf / 3);
    std::vector<vec2> out = ResamplePolyline(below, nBelow);
    const std::vector<vec2> up = ResamplePolyline(above, nHalf - nBelow);
    // The upper curve's first point is skipped: it is the crease point that already ends the lower
    // one. With nHalf = 12 that makes 5 + 8 = 13 points.
    out.insert(out.end(), up.begin() + 1, up.end());
    // The rounded cosine leaves a visible width at the middle: about 4e-8 raised to 2/8 is still
    // some 0.014 of w. Exact zeros let a mirrored half meet this one without a gap.
    out.front().x = 0;
    out.back().x = 0;
    return out;
}

// Height of the upper superellipse quarter at x, solved directly. With w = 1, crease 0.5, top 1
// and n = 2, x = 0.6 gives 0.5 + 0.5 * 0.8 = 0.9. Beyond w the clamp yields the crease height.
float SuperTopAt(float x, float w, float crease, float top, float n) {
    const float u = glm::clamp(std::abs(x) / std::max(w, 1e-4f), 0.0f, 1.0f);
    return crease + (top - crease) * std::pow(std::max(0.0f, 1.0f - std::pow(u, n)), 1.0f / n);
}

// ---------------------------------------------------------------------------
// [SECTION] Surfaces, ray casts and decals
// ---------------------------------------------------------------------------
Surface Surface::FromBuilder(const MeshBuilder& mb, uint32_t first, uint32_t last) {
    Surface s;
    for (const auto& tris : mb.parts) {
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            bool inside = true;
            // The range is half open, and a triangle counts only with all three vertices in it;
            // one that reaches out to other geometry is left out.
            for (int k = 0; k < 3; ++k) inside = inside && tris[i + k] >= first && tris[i + k] < last;
            if (!inside) continue;
            for (int k = 0; k < 3; ++k) {
                s.corners.push_back(mb.positions[tris[i + k]]);
                // Normals are copied as they are now, so smooth ones are there only if Finish has
                // run before.
                s.normals.push_back(mb.normals[tris[i + k]]);
            }
        }
    }
    return s;
}

namespace {

// Moller-Trumbore on triangle `first` (its first corner's index), both sides; keeps the hit
// when it is nearer than bestT.
void HitTriangle(const Surface& surface, size_t i, const vec3& origin, const vec3& dir, float& bestT,
                 std::optional<SurfaceHit>& best) {
    const auto& c = surface.corners;
    const vec3 e1 = c[i + 1] - c[i], e2 = c[i + 2] - c[i];
    const vec3 p = glm::cross(dir, e2);
    const float det = glm::dot(e1, p);
    // The ray runs along the triangle's plane, or the triangle has no area; dividing by det would
    // blow up.
    if (std::abs(det) < 1e-12f) return;
    const float inv = 1.0f / det;
    const vec3 s = origin - c[i];
    const float u = glm::dot(s, p) * inv;
    if (u < 0 || u > 1) return;
    const vec3 q = glm::cross(s, e1);
    const float v = glm::dot(dir, q) * inv;
    if (v < 0 || u + v > 1) return;
    const float t = glm::dot(e2, q) * inv;
    // Hits behind the origin are dropped. Equal distances do not replace the earlier hit, so the
    // triangle order decides ties.
    if (t <= 0 || t >= bestT) return;
    bestT = t;
    // u and v are the weights of the second and third corners, and the first gets the rest; the
    // hit thus has the smooth normal, with the flat face's as fallback.
    const vec3 n = surface.normals[i] * (1 - u - v) + surface.normals[i + 1] * u + surface.normals[i + 2] * v;
    best = SurfaceHit{origin + dir * t, SafeNormalize(n, glm::normalize(glm::cross(e1, e2))), t};
}

}  // namespace

// Tests every triangle, with bestT shrinking as hits are found. Distances are in lengths of dir,
// so dir should be a unit vector for them to be real distances.
std::optional<SurfaceHit> Raycast(const Surface& surface, const vec3& origin, const vec3& dir, float maxDistance) {
    std::optional<SurfaceHit> best;
    float bestT = maxDistance;
    for (size_t i = 0; i + 2 < surface.corners.size(); i += 3) HitTriangle(surface, i, origin, dir, bestT, best);
    return best;
}

namespace {

// Where a point (s, t) of an outline lies in the car frame, and the direction of view.
struct ViewFrame {
    // Rays start 20 units out from the car's middle plane. For the sides s runs along z, otherwise
    // along x: (1.2, 0.5) seen from the right starts at (20, 0.5, 1.2).
    vec3 Origin(vec2 st) const {
        switch (view) {
            case CarView::Front: return {st.x, st.y, 20.0f};
            case CarView::Rear: return {st.x, st.y, -20.0f};
            case CarView::Right: return {20.0f, st.y, st.x};
            case CarView::Left: return {-20.0f, st.y, st.x};
            case CarView::Top: return {st.x, 20.0f, st.y};
        }
        return {};
    }
    // A point's (s, t) in the view: the inverse of Origin, depth dropped.
    vec2 Project(const vec3& p) const {
        switch (view) {
            case CarView::Front:
            case CarView::Rear: return {p.x, p.y};
            case CarView::Right:
            case CarView::Left: return {p.z, p.y};
            case CarView::Top: return {p.x, p.z};
        }
        return {};
    }
    // Unit vectors pointing from the origin plane towards the car, so a hit's distance is its
    // depth in the view.
    vec3 Direction() const {
        switch (view) {
            case CarView::Front: return {0, 0, -1};
            case CarView::Rear: return {0, 0, 1};
            case CarView::Right: return {-1, 0, 0};
            case CarView::Left: return {1, 0, 0};
            case CarView::Top: return {0, -1, 0};
        }
        return {};
    }
    CarView view;
};

// The s-range of a convex outline along the line of constant t.
bool SpanAt(const std::vector<vec2>& poly, float t, float& s0, float& s1) {
    // The range starts inside out; if no edge crosses t it stays so, and the final comparison
    // reports a miss.
    s0 = 1e9f;
    s1 = -1e9f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        // Both ends strictly on one side of the line: no crossing. An end exactly on the line
        // gives 0 and counts.
        if ((a.y - t) * (b.y - t) > 0) continue;
        // A level edge has no single crossing, and the interpolation below would divide by nearly
        // zero, so both ends widen the range.
        if (std::abs(b.y - a.y) < 1e-9f) {
            s0 = std::min({s0, a.x, b.x});
            s1 = std::max({s1, a.x, b.x});
        } else {
            const float x = a.x + (b.x - a.x) * (t - a.y) / (b.y - a.y);
            s0 = std::min(s0, x);
            s1 = std::max(s1, x);
        }
    }
    return s1 >= s0;
}

// The surface's triangles binned by where they lie in a decal's view, over the decal's
// (s, t) box: a ray along the view only meets the triangles of its cell. Each cell lists
// them in the surface's order, so the nearest hit (and which of two equally near ones) is
// the one a cast over every triangle finds.
class DecalRays {
public:
    DecalRays(const Surface& surface, const ViewFrame& frame, vec2 lo, vec2 hi, int cols, int rows)
        : surface_(surface), lo_(lo), cols_(std::clamp(cols, 1, 64)), rows_(std::clamp(rows, 1, 64)) {
        // A box without width or height would make Cell divide by zero.
        size_ = glm::max(hi - lo, vec2(1e-6f));
        cells_.resize(size_t(cols_) * size_t(rows_));
        // Wider than rounding can move a hit: the corners are car-sized, the hits within a
        // few ulps of their edges.
        constexpr float kMargin = 1e-3f;
        const auto& c = surface.corners;
        for (size_t i = 0; i + 2 < c.size(); i += 3) {
            vec2 a = frame.Project(c[i]), b = a;
            for (size_t k = 1; k < 3; ++k) {
                const vec2 q = frame.Project(c[i + k]);
                a = glm::min(a, q);
                b = glm::max(b, q);
            }
            a -= vec2(kMargin);
            b += vec2(kMargin);
            if (b.x < lo.x || b.y < lo.y || a.x > hi.x || a.y > hi.y) continue;
            // The triangle goes into every cell its bounding box touches. That may list it where
            // it does not reach, which costs a test but cannot lose a hit.
            const glm::ivec2 from = Cell(a), to = Cell(b);
            for (int y = from.y; y <= to.y; ++y)
                for (int x = from.x; x <= to.x; ++x) cells_[size_t(y * cols_ + x)].push_back(uint32_t(i));
        }
    }
    // st must be the point that origin projects to in the same view; otherwise the wrong cell is
    // searched.
    std::optional<SurfaceHit> Cast(vec2 st, const vec3& origin, const vec3& dir, float maxDistance) const {
        std::optional<SurfaceHit> best;
        float bestT = maxDistance;
        const glm::ivec2 cell = Cell(st);
        for (const uint32_t i : cells_[size_t(cell.y * cols_ + cell.x)])
            HitTriangle(surface_, i, origin, dir, bestT, best);
        return best;
    }

private:
    glm::ivec2 Cell(vec2 st) const {
        const vec2 f = (st - lo_) / size_;
        // Clamping puts a point on the upper edge, where the fraction is 1 and the index would be
        // cols_, into the last cell.
        return {std::clamp(int(std::floor(f.x * float(cols_))), 0, cols_ - 1),
                std::clamp(int(std::floor(f.y * float(rows_))), 0, rows_ - 1)};
    }
    // Held by reference, so the surface must outlive this object.
    const Surface& surface_;
    vec2 lo_, size_;
    int cols_, rows_;
    std::vector<std::vector<uint32_t>> cells_;
};

}  // namespace

// Projects an outline along its view onto the surface as a thin patch: cast a grid of rays, keep
// the hits near the front, lift them off the surface and join them into triangles. An outline with
// fewer than three points adds nothing.
void AddDecal(MeshBuilder& mb, const CarDecal& decal, const Surface& surface) {
    const std::vector<vec2> poly = RoundOutline(decal.outline, decal.rounding);
    if (poly.size() < 3) return;
    float t0 = 1e9f, t1 = -1e9f, s0 = 1e9f, s1 = -1e9f;
    for (const vec2& p : poly) {
        t0 = std::min(t0, p.y);
        t1 = std::max(t1, p.y);
        s0 = std::min(s0, p.x);
        s1 = std::max(s1, p.x);
    }
    const float cell = std::max(decal.cell, 0.01f);
    const int least = std::max(1, decal.minCells);
    // A height of 0.25 with cells of 0.1 gives ceil(2.5) = 3 rows, unless minCells asks for more.
    const int rows = std::max(least, int(std::ceil((t1 - t0) / cell)));
    const int cols = std::max(least, int(std::ceil((s1 - s0) / cell)));
    const ViewFrame frame{decal.view};
    const vec3 dir = frame.Direction();
    // Rays at the edge of the box land in its edge cells (clamped), which hold everything
    // within the margin beyond it.
    const DecalRays rays(surface, frame, {s0, t0}, {s1, t1}, (cols + 3) / 4, (rows + 3) / 4);

    // Cast every grid point first: the nearest hit tells which surface the decal is for.
    struct Sample {
        vec3 point, normal;
        float distance;
    };
    std::vector<std::optional<Sample>> samples(size_t(rows + 1) * size_t(cols + 1));
    float nearest = 1e9f;
    // The first and last rows move in by a thousandth of the height, since exactly at the top or
    // bottom rounding could miss the outline, and a pointed one would shrink to a single spot.
    const float nudge = (t1 - t0) * 1e-3f;
    for (int i = 0; i <= rows; ++i) {
        const float t = glm::clamp(t0 + (t1 - t0) * float(i) / float(rows), t0 + nudge, t1 - nudge);
        float a, b;
        if (!SpanAt(poly, t, a, b)) continue;
        for (int k = 0; k <= cols; ++k) {
            // The columns are spread over the outline's own width at this height, not over the
            // box, so the patch's sides follow the outline without clipping cells.
            const float s = a + (b - a) * float(k) / float(cols);
            const auto hit = rays.Cast({s, t}, frame.Origin({s, t}), dir, 40.0f);
            // The dot product is the cosine between the surface normal and the way back to the
            // viewer: a minFacing of 0.5 drops hits tilted more than 60 degrees. These do not
            // count towards `nearest` either.
            if (!hit || glm::dot(hit->normal, -dir) < decal.minFacing) continue;
            samples[size_t(i * (cols + 1) + k)] = Sample{hit->point, hit->normal, hit->distance};
            nearest = std::min(nearest, hit->distance);
        }
    }
    MeshBuilder patch;
    // Vertex index for each grid point, with -1 for none; signed 64 bits hold both that and the
    // full uint32_t range.
    std::vector<int64_t> grid(samples.size(), -1);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Drops rays that slipped past the wanted panel onto something deeper: with the nearest
        // hit at 19.1 and a window of 0.3, one at 19.5 goes.
        if (!samples[i] || samples[i]->distance > nearest + decal.depthWindow) continue;
        // Lifted along the normal so that the patch does not lie in the same plane as the surface
        // and flicker. Pinning keeps the surface's shading through Finish.
        grid[i] = patch.AddVertex(samples[i]->point + samples[i]->normal * decal.lift, samples[i]->normal, true);
    }
    // Leaves out triangles with a missing corner or no area, then turns the rest towards the
    // viewer; the same grid order winds one way from the front and the other from the rear.
    auto tri = [&](int64_t a, int64_t b, int64_t c) {
        if (a < 0 || b < 0 || c < 0) return;
        const vec3 n = glm::cross(patch.positions[size_t(b)] - patch.positions[size_t(a)],
                                  patch.positions[size_t(c)] - patch.positions[size_t(a)]);
        if (glm::length(n) < 1e-10f) return;
        if (glm::dot(n, -dir) < 0) patch.AddTriangle(decal.part, uint32_t(a), uint32_t(c), uint32_t(b));
        else patch.AddTriangle(decal.part, uint32_t(a), uint32_t(b), uint32_t(c));
    };
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < cols; ++k) {
            const int64_t a = grid[size_t(i * (cols + 1) + k)], b = grid[size_t(i * (cols + 1) + k + 1)];
            const int64_t c = grid[size_t((i + 1) * (cols + 1) + k + 1)];
            const int64_t d = grid[size_t((i + 1) * (cols + 1) + k)];
            // The diagonal is chosen so that one missing corner costs half a cell, not all of it:
            // without b or d the a-c split keeps a triangle, without a or c the b-d split does.
            if (a >= 0 && c >= 0) {
                tri(a, b, c);
                tri(a, c, d);
            } else {
                tri(b, c, d);
                tri(a, b, d);
            }
        }
    }
    mb.Append(patch);
    // The mirrored copy comes from the finished patch, so the other side of the car is not cast
    // against the surface.
    if (decal.mirrored) mb.Append(patch, glm::mat4(1.0f), true);
}

std::vector<vec2> RoundOutline(const std::vector<vec2>& outline, float rounding) {
    // Without rounding, or with too few points for a corner, the outline is returned as given.
    if (rounding <= 0 || outline.size() < 3) return outline;
    std::vector<vec2> out;
    const size_t n = outline.size();
    constexpr int kSteps = 4;
    for (size_t i = 0; i < n; ++i) {
        const vec2 prev = outline[(i + n - 1) % n], v = outline[i], next = outline[(i + 1) % n];
        // The cut is at most half the shorter neighbouring edge for rounding up to 1, so the cuts
        // from an edge's two ends cannot overlap. Edges of 0.4 and 0.2 with rounding 0.5 give
        // 0.05. Neighbouring points must differ, as a zero-length edge cannot be normalised.
        const float cut = 0.5f * rounding * std::min(glm::length(v - prev), glm::length(next - v));
        const vec2 a = v + glm::normalize(prev - v) * cut;
        const vec2 b = v + glm::normalize(next - v) * cut;
        for (int k = 0; k <= kSteps; ++k) {  // quadratic Bezier a -> v -> b
            const float t = float(k) / kSteps;
            // Each corner becomes five points from a to b. The curve passes inside v: halfway it
            // is at a/4 + v/2 + b/4.
            out.push_back((1 - t) * (1 - t) * a + 2 * (1 - t) * t * v + t * t * b);
        }
    }
    return out;
}

std::vector<vec2> Rectangle(vec2 mn, vec2 mx) { return {mn, {mx.x, mn.y}, mx, {mn.x, mx.y}}; }

// The first point is at +x and is not repeated at the end; users of an outline join the last point
// to the first.
std::vector<vec2> Ellipse(vec2 centre, vec2 radii, int segments) {
    std::vector<vec2> out;
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * kPi * float(i) / float(segments);
        out.push_back(centre + radii * vec2(std::cos(a), std::sin(a)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// [SECTION] Boxes and cylinders
// ---------------------------------------------------------------------------
namespace {

// The product applies from right to left: a point turns about z first, then x, then y. Another
// order gives another pose once two angles are non-zero.
glm::quat RotationFromEuler(const vec3& deg) {
    const vec3 r = glm::radians(deg);
    return glm::angleAxis(r.y, vec3(0, 1, 0)) * glm::angleAxis(r.x, vec3(1, 0, 0)) * glm::angleAxis(r.z, vec3(0, 0, 1));
}

// Adds a flat face of four corners, turned to face `outward`.
void FlatQuad(MeshBuilder& mb, CarPart part, const vec3& a, const vec3& b, const vec3& c, const vec3& d,
              const vec3& outward) {
    vec3 n = glm::cross(b - a, c - a);
    // The corners must go round the face, but either way will do: if their normal points against
    // `outward`, the quad is added in reverse.
    const bool flip = glm::dot(n, outward) < 0;
    const vec3 normal = SafeNormalize(outward, vec3(0, 1, 0));
    const uint32_t ia = mb.AddVertex(a, normal, true), ib = mb.AddVertex(b, normal, true);
    const uint32_t ic = mb.AddVertex(c, normal, true), id = mb.AddVertex(d, normal, true);
    if (flip) mb.AddQuad(part, ia, id, ic, ib);
    else mb.AddQuad(part, ia, ib, ic, id);
}

}  // namespace

// Built in a builder of its own so that the same box can be appended twice, plain and mirrored.
// The six faces have separate vertices, 24 in all, which keeps the edges hard.
void AddBox(MeshBuilder& mb, const CarBox& box) {
    MeshBuilder one;
    const glm::quat q = RotationFromEuler(box.rotationDeg);
    const vec3 h = box.size * 0.5f;
    auto corner = [&](float sx, float sy, float sz) { return box.centre + q * (h * vec3(sx, sy, sz)); };
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            vec3 n(0.0f);
            n[axis] = side;
            // The two other axes in cyclic order; with the signs below, the four corners go round
            // the face. FlatQuad turns the faces that come out wound inward.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            vec3 c[4];
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                vec3 s(0.0f);
                s[axis] = side;
                s[u] = su[k];
                s[v] = sv[k];
                c[k] = corner(s.x, s.y, s.z);
            }
            FlatQuad(one, box.part, c[0], c[1], c[2], c[3], q * n);
        }
    }
    mb.Append(one);
    if (box.mirrored) mb.Append(one, glm::mat4(1.0f), true);
}

namespace {

// Maps the x-axis frame used to build round things onto the wanted axis.
glm::mat4 AxisFrame(int axis, const vec3& centre) {
    glm::mat4 m(1.0f);
    if (axis == 1) m = glm::mat4_cast(glm::angleAxis(kPi / 2, vec3(0, 0, 1)));  // x -> y
    if (axis == 2) m = glm::mat4_cast(glm::angleAxis(kPi / 2, vec3(0, 1, 0)));  // x -> -z (faces backwards)
    // Set after the rotations, which replace the whole matrix and would wipe out the centre. Axis
    // 0 keeps the identity rotation.
    m[3] = vec4(centre, 1.0f);
    return m;
}

// A ring of points at x round the x axis.
vec3 Round(float x, float r, float angle) { return {x, r * std::cos(angle), r * std::sin(angle)}; }

// Adds triangle a-b-c turned to face `want`.
void OrientedTriangle(MeshBuilder& mb, CarPart part, uint32_t a, uint32_t b, uint32_t c, const vec3& want) {
    const vec3 got = glm::cross(mb.positions[b] - mb.positions[a], mb.positions[c] - mb.positions[a]);
    if (glm::dot(got, want) >= 0) mb.AddTriangle(part, a, b, c);
    else mb.AddTriangle(part, a, c, b);
}

// A flat disc (or annulus when inner > 0) at x facing +x or -x.
void AddDisc(MeshBuilder& mb, CarPart part, float x, float inner, float outer, int segments, bool facePlusX) {
    const vec3 n(facePlusX ? 1.0f : -1.0f, 0, 0);
    std::vector<uint32_t> rimIdx, innerIdx;
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * kPi * float(i) / float(segments);
        // Disc vertices are pinned copies, not shared with the surface that meets the rim, so the
        // edge between them stays sharp.
        rimIdx.push_back(mb.AddVertex(Round(x, outer, a), n, true));
        if (inner > 0) innerIdx.push_back(mb.AddVertex(Round(x, inner, a), n, true));
    }
    // With an inner radius there is no centre vertex; the 0 is then not used.
    const uint32_t centre = inner > 0 ? 0 : mb.AddVertex(vec3(x, 0, 0), n, true);
    for (int i = 0; i < segments; ++i) {
        const size_t a = size_t(i), b = size_t((i + 1) % segments);
        if (inner > 0) {
            OrientedTriangle(mb, part, innerIdx[a], rimIdx[a], rimIdx[b], n);
            OrientedTriangle(mb, part, innerIdx[a], rimIdx[b], innerIdx[b], n);
        } else {
            OrientedTriangle(mb, part, centre, rimIdx[a], rimIdx[b], n);
        }
    }
}

// A surface of revolution about x through a profile of (x, radius) points; faces turn to
// the side given by the profile's left normal (-dr, dx) when outwardLeft, else the right.
void AddRevolved(MeshBuilder& mb, CarPart part, const std::vector<vec2>& profile, int segments, bool outwardLeft) {
    const size_t m = profile.size();
    std::vector<uint32_t> idx(m * size_t(segments));
    for (size_t k = 0; k < m; ++k) {
        // The slope at a profile point comes from its two neighbours; at the ends the point itself
        // stands in for the missing one.
        const vec2 prev = profile[k == 0 ? 0 : k - 1], next = profile[k + 1 < m ? k + 1 : m - 1];
        vec2 tan = next - prev;
        vec2 n2 = outwardLeft ? vec2(-tan.y, tan.x) : vec2(tan.y, -tan.x);
        for (int i = 0; i < segments; ++i) {
            const float a = 2 * kPi * float(i) / float(segments);
            // A hint, not pinned: Finish smooths the surface round the axis and along the profile.
            const vec3 hint(n2.x, n2.y * std::cos(a), n2.y * std::sin(a));
            idx[k * size_t(segments) + size_t(i)] = mb.AddVertex(Round(profile[k].x, profile[k].y, a), hint);
        }
    }
    for (size_t k = 0; k + 1 < m; ++k) {
        const vec2 tan = profile[k + 1] - profile[k];
        const vec2 n2 = outwardLeft ? vec2(-tan.y, tan.x) : vec2(tan.y, -tan.x);
        for (int i = 0; i < segments; ++i) {
            const int j = (i + 1) % segments;
            const uint32_t a = idx[k * size_t(segments) + size_t(i)];
            const uint32_t b = idx[(k + 1) * size_t(segments) + size_t(i)];
            const uint32_t c = idx[(k + 1) * size_t(segments) + size_t(j)];
            const uint32_t d = idx[k * size_t(segments) + size_t(j)];
            // The wanted direction is taken at the middle of the segment, where the flat quad
            // really faces. For a profile running towards +x at constant radius, the left normal
            // points away from the axis.
            const float am = 2 * kPi * (float(i) + 0.5f) / float(segments);
            const vec3 want(n2.x, n2.y * std::cos(am), n2.y * std::sin(am));
            const vec3 got = glm::cross(mb.positions[b] - mb.positions[a], mb.positions[c] - mb.positions[a]);
            if (glm::dot(got, want) >= 0) mb.AddQuad(part, a, b, c, d);
            else mb.AddQuad(part, a, d, c, b);
        }
    }
}

}  // namespace

void AddCylinder(MeshBuilder& mb, const CarCylinder& cyl) {
    MeshBuilder one;
    // A tyre is a whole spare wheel: it takes its parts from AddTyre, not from cyl.part, and its
    // rim radius is 0.62 of the outer one.
    if (cyl.tyre) {
        AddTyre(one, cyl.radius, cyl.length, cyl.radius * 0.62f, cyl.segments, true);
    } else {
        const float h = cyl.length * 0.5f;
        AddRevolved(one, cyl.part, {{-h, cyl.radius}, {h, cyl.radius}}, cyl.segments, true);
        AddDisc(one, cyl.part, h, 0, cyl.radius, cyl.segments, true);
        AddDisc(one, cyl.part, -h, 0, cyl.radius, cyl.segments, false);
    }
    const glm::mat4 frame = AxisFrame(cyl.axis, cyl.centre);
    mb.Append(one, frame);
    // Mirrored after the frame is applied, so the copy sits at the opposite x of the centre.
    if (cyl.mirrored) mb.Append(one, frame, true);
}

// ---------------------------------------------------------------------------
// [SECTION] Wheels
// ---------------------------------------------------------------------------
void AddTyre(MeshBuilder& mb, float R, float W, float rr, int segments, bool closed) {
    // The shoulder is limited by both the width and the sidewall height: with R = 0.33, W = 0.2
    // and rr = 0.21 it is min(0.07, 0.036) = 0.036, so a low tyre does not lose its tread to it.
    const float sh = std::min(0.35f * W, 0.3f * (R - rr));
    const float wall = rr + (R - rr) * 0.55f;
    // From the inner bead, over the tread, to the outer bead.
    const std::vector<vec2> profile = {
        {-W * 0.5f + 0.012f, rr},  {-W * 0.5f, wall}, {-W * 0.5f + sh * 0.4f, R},
        {W * 0.5f - sh * 0.4f, R}, {W * 0.5f, wall},  {W * 0.5f - 0.012f, rr},
    };
    AddRevolved(mb, CarPart::Tyre, profile, segments, true);
    if (closed) {
        // A spare: the rim's lip and dark face in front, a plain back; closed all round.
        const float xf = W * 0.5f - 0.012f, xb = -W * 0.5f + 0.012f;
        AddDisc(mb, CarPart::Rim, xf, rr * 0.8f, rr, segments, true);
        AddDisc(mb, CarPart::Underbody, xf, 0, rr * 0.8f, segments, true);
        AddDisc(mb, CarPart::Tyre, xb, 0, rr, segments, false);
    }
}

// Builds the wheel round the x axis at the origin, with its outer face towards +x.
MeshBuilder BuildWheel(const CarWheelShape& wheel, int segments) {
    MeshBuilder mb;
    const float R = wheel.radius, W = wheel.width, rr = R * wheel.rimShare;
    AddTyre(mb, R, W, rr, segments, false);
    const float xf = W * 0.5f - 0.02f;  // rim face, just inside the tyre's outer wall
    const float lipInner = rr * 0.86f;
    // The lip reaches 2% past the tyre's bead radius, so no gap opens between the two.
    AddDisc(mb, CarPart::Rim, xf, lipInner, rr * 1.02f, segments, true);
    // The barrel behind the lip and a dark disc that closes the wheel behind the spokes.
    AddRevolved(mb, CarPart::Underbody, {{xf, lipInner}, {-W * 0.5f + 0.03f, lipInner}}, segments, false);
    AddDisc(mb, CarPart::Underbody, -W * 0.5f + 0.03f, 0, lipInner + 0.002f, segments, true);

    // Spokes: a dished front face from hub to lip and two side walls.
    const int n = std::max(2, wheel.spokes);
    // The spokes run slightly past the lip's inner edge, so they meet it without a crack.
    const float r0 = rr * 0.24f, r1 = lipInner + 0.004f;
    const float w1 = wheel.spokeWidth * 2 * kPi * r1 / float(n);
    // At the hub the spokes have less room, so their width is also held to 85% of the pitch there.
    // With rr = 0.2, five spokes and spokeWidth 0.4, w1 is about 0.088 and w0 about 0.051, not
    // 0.080.
    const float w0 = std::min(w1 * 0.9f, 2 * kPi * r0 / float(n) * 0.85f);
    const float depth = std::min(0.045f, W * 0.22f);
    const float twist = glm::radians(wheel.spokeTwist);
    for (int s = 0; s < n; ++s) {
        const float a = 2 * kPi * float(s) / float(n);
        auto edge = [&](float r, float frac, float side) {  // point on one long edge
            const float width = glm::mix(w0, w1, frac);
            // Dividing the width by r turns a length along the arc into an angle; the twist grows
            // from nothing at the hub to its full value at the lip.
            const float ang = a + twist * frac + side * 0.5f * width / r;
            return Round(xf + 0.012f - 0.012f * frac, r, ang);  // dished: the hub stands out
        };
        const float rs[2] = {r0, r1};
        const float fs[2] = {0.0f, 1.0f};
        uint32_t L[2], Rt[2], Lb[2], Rb[2];
        for (int k = 0; k < 2; ++k) {
            const vec3 l = edge(rs[k], fs[k], -1), r = edge(rs[k], fs[k], 1);
            // The front corners are shared by the front face and a side wall and are not pinned,
            // so Finish blends the two and the spoke's long edges look rounded.
            L[k] = mb.AddVertex(l, vec3(1, 0, 0));
            Rt[k] = mb.AddVertex(r, vec3(1, 0, 0));
            Lb[k] = mb.AddVertex(l - vec3(depth, 0, 0), glm::normalize(l - r));
            Rb[k] = mb.AddVertex(r - vec3(depth, 0, 0), glm::normalize(r - l));
        }
        // Turns the quad to face `want`, which saves working out the winding for twisted spokes.
        auto face = [&](uint32_t p, uint32_t q, uint32_t u, uint32_t v, const vec3& want) {
            const vec3 got = glm::cross(mb.positions[q] - mb.positions[p], mb.positions[u] - mb.positions[p]);
            if (glm::dot(got, want) >= 0) mb.AddQuad(CarPart::Rim, p, q, u, v);
            else mb.AddQuad(CarPart::Rim, p, v, u, q);
        };
        face(L[0], Rt[0], Rt[1], L[1], vec3(1, 0, 0));
        face(L[0], L[1], Lb[1], Lb[0], mb.positions[L[0]] - mb.positions[Rt[0]]);
        face(Rt[0], Rb[0], Rb[1], Rt[1], mb.positions[Rt[0]] - mb.positions[L[0]]);
    }
    // Hub with its cap.
    AddRevolved(mb, CarPart::Rim, {{xf - 0.02f, r0 * 1.05f}, {xf + 0.016f, r0 * 1.05f}}, 8, true);
    // The cap lies 0.004 in front of the spokes' inner ends and is a little wider than their
    // starting radius, so it covers their roots.
    AddDisc(mb, CarPart::Rim, xf + 0.016f, 0, r0 * 1.05f, 8, true);
    return mb;
}

// A cheap wheel for lower detail: a plain tread cylinder with flat faces and no modelled spokes.
// Without `closed` it has neither sidewalls nor a back.
MeshBuilder BuildSimpleWheel(const CarWheelShape& wheel, int segments, float spokeCover, bool closed) {
    MeshBuilder mb;
    const float R = wheel.radius, W = wheel.width, rr = R * wheel.rimShare;
    const float xf = W * 0.5f, xb = -W * 0.5f;
    AddRevolved(mb, CarPart::Tyre, {{xb, R}, {xf, R}}, segments, true);
    if (closed) AddDisc(mb, CarPart::Tyre, xf, rr, R, segments, true);
    // The rim face in the shade of its spokes and the dark gaps between them; alone, it
    // stands for the sidewall round it too.
    const uint32_t first = uint32_t(mb.vertexCount());
    AddDisc(mb, CarPart::Rim, xf, 0, closed ? rr : R, segments, true);
    // Unless closed, the disc covers the tyre's sidewall too, so the shade is scaled by the rim's
    // share of the area: spokeCover 0.5 with rr = 0.2 and R = 0.3 gives 0.5 * 0.444 = 0.22.
    const float shade = glm::clamp(spokeCover, 0.0f, 1.0f) * (closed ? 1.0f : rr * rr / (R * R));
    for (size_t v = first; v < mb.vertexCount(); ++v) mb.colours[v] = vec4(shade, shade, shade, 1.0f);
    if (closed) AddDisc(mb, CarPart::Tyre, xb, 0, R, segments, false);
    return mb;
}

}  // namespace content::cargeo
