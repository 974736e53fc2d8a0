// Private to the physics module: the few operations the mesh walks and the wheel casts run
// on four floats at once, and the only place in the engine that names SIMD instructions.
//
// Each operation exists twice: `plain` (ordinary float code, built everywhere) and, where
// the target has SSE2, `sse` with the same arithmetic in the same order, so that both give
// the same answer to the last bit. `ops` is the one the physics uses. Configuring with
// -DTORQUELINE_PLAIN_MATH=ON makes `ops` the plain one on every target; the tests compare
// the two on tables of inputs.
#pragma once

#include <glm/glm.hpp>
#include <limits>

#if defined(__SSE2__) && !defined(TORQUELINE_PLAIN_MATH)
#define TORQUELINE_SSE_OPS 1
#include <emmintrin.h>
#else
#define TORQUELINE_SSE_OPS 0
#endif

namespace eng::physics_detail::simd {

// An axis-aligned box as six floats in a row (min x, y, z, then max x, y, z).
struct Box {
    glm::vec3 mn, mx;
};
static_assert(sizeof(Box) == 6 * sizeof(float), "a Box is read as six floats in a row");

// The box around the triangle a, b, c.
inline Box TriangleBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    return Box{glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c))};
}

namespace plain {

// A query box to hold many boxes against.
class BoxQuery {
public:
    BoxQuery(const glm::vec3& mn, const glm::vec3& mx) : mn_(mn), mx_(mx) {}
    // Whether b lies apart from the query box along some axis (touching is not apart).
    bool Misses(const Box& b) const {
        return b.mn.x > mx_.x || b.mx.x < mn_.x || b.mn.y > mx_.y || b.mx.y < mn_.y || b.mn.z > mx_.z || b.mx.z < mn_.z;
    }
    // Misses(TriangleBox(...)) of the three corners at `corners` (no NaN among them), which
    // must be followed by at least one more float: the walks keep no boxes of their own.
    bool MissesTriangle(const glm::vec3* corners) const {
        return Misses(TriangleBox(corners[0], corners[1], corners[2]));
    }

private:
    glm::vec3 mn_, mx_;
};

// Whether q lies more than `margin` outside b along some axis.
inline bool OutsideBox(const glm::vec3& q, const Box& b, float margin) {
    return q.x < b.mn.x - margin || q.x > b.mx.x + margin || q.z < b.mn.z - margin || q.z > b.mx.z + margin ||
           q.y < b.mn.y - margin || q.y > b.mx.y + margin;
}

// Whether q lies on the inner side (by at least eps, which may be negative) of the three edges
// of the triangle a, b, c whose normal (of that winding) is n: dot(cross(next - corner,
// q - corner), n) >= eps for each corner.
inline bool InsideEdges(const glm::vec3& q, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                        const glm::vec3& n, float eps) {
    return glm::dot(glm::cross(b - a, q - a), n) >= eps && glm::dot(glm::cross(c - b, q - b), n) >= eps &&
           glm::dot(glm::cross(a - c, q - c), n) >= eps;
}

}  // namespace plain

#if TORQUELINE_SSE_OPS
namespace sse {

// The six comparisons at once, one branch: a walk reads several times more boxes than it
// keeps, and the plain version's branches mispredict. A box is loaded as two runs of four
// floats (its min and the float after it, its max and the float after that): the fourth
// lanes compare against infinities and never decide, but the memory after a box must be
// readable, so an array of boxes held against a query needs a spare entry past its last.
class BoxQuery {
public:
    BoxQuery(const glm::vec3& mn, const glm::vec3& mx) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        mn_ = _mm_setr_ps(mn.x, mn.y, mn.z, -inf);
        mx_ = _mm_setr_ps(mx.x, mx.y, mx.z, inf);
    }
    bool Misses(const Box& b) const {
        const __m128 bmn = _mm_loadu_ps(&b.mn.x), bmx = _mm_loadu_ps(&b.mx.x);
        return _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(bmn, mx_), _mm_cmplt_ps(bmx, mn_))) != 0;
    }
    // The triangle's box worked out in place: each corner loaded as four floats (the fourth
    // being the next corner's x, or after the last corner the float that must follow it),
    // whose fourth lanes again never decide. Without NaN the minimum and maximum of the three
    // are the plain ones exactly, whichever way they are paired.
    bool MissesTriangle(const glm::vec3* corners) const {
        const float* p = &corners[0].x;
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 3), c = _mm_loadu_ps(p + 6);
        const __m128 bmn = _mm_min_ps(a, _mm_min_ps(b, c)), bmx = _mm_max_ps(a, _mm_max_ps(b, c));
        return _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(bmn, mx_), _mm_cmplt_ps(bmx, mn_))) != 0;
    }

private:
    __m128 mn_, mx_;
};

// The six comparisons at once. The maximum is read from mn.z on and turned into place, so
// nothing past the box is read; the fourth lanes are masked off.
inline bool OutsideBox(const glm::vec3& q, const Box& b, float margin) {
    const __m128 m = _mm_set1_ps(margin);
    const __m128 qv = _mm_setr_ps(q.x, q.y, q.z, 0.0f);
    const __m128 lo = _mm_sub_ps(_mm_loadu_ps(&b.mn.x), m);
    const __m128 tail = _mm_loadu_ps(&b.mn.z);  // mn.z, mx.x, mx.y, mx.z
    const __m128 hi = _mm_add_ps(_mm_shuffle_ps(tail, tail, _MM_SHUFFLE(0, 3, 2, 1)), m);
    return (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(qv, lo), _mm_cmpgt_ps(qv, hi))) & 7) != 0;
}

// The three edges side by side, one per lane (a-b, b-c, c-a; the fourth lane is masked off),
// each worked out with glm's cross and dot operations in their order, without the branches
// between edges.
inline bool InsideEdges(const glm::vec3& q, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                        const glm::vec3& n, float eps) {
    const __m128 sx = _mm_setr_ps(a.x, b.x, c.x, 0.0f), sy = _mm_setr_ps(a.y, b.y, c.y, 0.0f),
                 sz = _mm_setr_ps(a.z, b.z, c.z, 0.0f);
    constexpr int kNext = _MM_SHUFFLE(3, 0, 2, 1);  // each lane's corner -> the next corner
    const __m128 ux = _mm_sub_ps(_mm_shuffle_ps(sx, sx, kNext), sx), uy = _mm_sub_ps(_mm_shuffle_ps(sy, sy, kNext), sy),
                 uz = _mm_sub_ps(_mm_shuffle_ps(sz, sz, kNext), sz);
    const __m128 vx = _mm_sub_ps(_mm_set1_ps(q.x), sx), vy = _mm_sub_ps(_mm_set1_ps(q.y), sy),
                 vz = _mm_sub_ps(_mm_set1_ps(q.z), sz);
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(vy, uz));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(vz, ux));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(vx, uy));
    const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, _mm_set1_ps(n.x)), _mm_mul_ps(cy, _mm_set1_ps(n.y))),
                                _mm_mul_ps(cz, _mm_set1_ps(n.z)));
    return (_mm_movemask_ps(_mm_cmpge_ps(d, _mm_set1_ps(eps))) & 7) == 7;
}

}  // namespace sse
namespace ops = sse;
#else
namespace ops = plain;
#endif

}  // namespace eng::physics_detail::simd
