// The four-at-once operations of the mesh walks: the plain versions against known answers
// (what every build runs), and where SSE is built, the SSE versions against the plain ones
// on the same tables and on many boxes right at their faces, where the two must agree to
// the last bit for the simulation to be the same with either.
#include "../../engine/src/physics/simd_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/physics_rig.h"

using namespace eng::physics_detail;
using physics_rig::Lcg;
using simd::Box;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Boxes laid out as the walks lay them out: in an array with a spare entry past the last,
// which the SSE query reads past a box into.
std::vector<Box> WithSpare(std::vector<Box> boxes) {
    boxes.push_back(Box{glm::vec3(kNaN), glm::vec3(kNaN)});
    return boxes;
}

struct BoxCase {
    const char* name;
    Box box;
    bool misses;  // against the query box [0, 1]^3
};

const BoxCase kBoxCases[] = {
    {"Inside", {glm::vec3(0.2f), glm::vec3(0.8f)}, false},
    {"Around", {glm::vec3(-5.0f), glm::vec3(5.0f)}, false},
    {"TouchingMaxX", {glm::vec3(1.0f, 0.2f, 0.2f), glm::vec3(2.0f, 0.8f, 0.8f)}, false},
    {"TouchingMinZ", {glm::vec3(0.2f, 0.2f, -1.0f), glm::vec3(0.8f, 0.8f, 0.0f)}, false},
    {"BeyondX", {glm::vec3(1.001f, 0.2f, 0.2f), glm::vec3(2.0f, 0.8f, 0.8f)}, true},
    {"BelowY", {glm::vec3(0.2f, -2.0f, 0.2f), glm::vec3(0.8f, -0.001f, 0.8f)}, true},
    {"BeyondZOnly", {glm::vec3(0.2f, 0.2f, 1.5f), glm::vec3(0.8f, 0.8f, 2.0f)}, true},
    {"InsideOut", {glm::vec3(kInf), glm::vec3(-kInf)}, true},            // an empty block
    {"NaNMinX", {glm::vec3(kNaN, 0.2f, 0.2f), glm::vec3(0.8f)}, false},  // compares as unordered
};

class BoxQueryTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxQueryTest, MissesOnlyBoxesApartAlongAnAxis) {
    const BoxCase& k = GetParam();
    const std::vector<Box> boxes = WithSpare({k.box});
    const glm::vec3 mn(0.0f), mx(1.0f);
    EXPECT_EQ(simd::plain::BoxQuery(mn, mx).Misses(boxes[0]), k.misses);
    EXPECT_EQ(simd::ops::BoxQuery(mn, mx).Misses(boxes[0]), k.misses);
#if TORQUELINE_SSE_OPS
    EXPECT_EQ(simd::sse::BoxQuery(mn, mx).Misses(boxes[0]), k.misses);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxQueryTest, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PointCase {
    const char* name;
    glm::vec3 q;
    bool outside;  // of [0, 1]^3 by more than the margin 0.01
};

const PointCase kPointCases[] = {
    {"Centre", glm::vec3(0.5f), false},
    {"WithinMarginX", glm::vec3(1.005f, 0.5f, 0.5f), false},
    {"OnMarginMinY", glm::vec3(0.5f, -0.01f, 0.5f), false},
    {"PastMarginZ", glm::vec3(0.5f, 0.5f, 1.02f), true},
    {"PastMarginMinX", glm::vec3(-0.02f, 0.5f, 0.5f), true},
    {"FarAbove", glm::vec3(0.5f, 40.0f, 0.5f), true},
    {"NaN", glm::vec3(kNaN), false},
};

class OutsideBoxTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(OutsideBoxTest, OutsideOnlyPastTheMargin) {
    const PointCase& k = GetParam();
    const Box b{glm::vec3(0.0f), glm::vec3(1.0f)};
    EXPECT_EQ(simd::plain::OutsideBox(k.q, b, 0.01f), k.outside);
    EXPECT_EQ(simd::ops::OutsideBox(k.q, b, 0.01f), k.outside);
#if TORQUELINE_SSE_OPS
    EXPECT_EQ(simd::sse::OutsideBox(k.q, b, 0.01f), k.outside);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideBoxTest, ::testing::ValuesIn(kPointCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InsideEdgesTest, KnownPointsOfATriangle) {
    const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1);
    const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));  // (0, -1, 0)
    struct Case {
        glm::vec3 q;
        bool inside;
    } cases[] = {{glm::vec3(0.2f, 0, 0.2f), true},  {glm::vec3(0.5f, 0, 0.5f), true},  // on the long edge
                 {glm::vec3(0.6f, 0, 0.6f), false}, {glm::vec3(-0.1f, 0, 0.5f), false},
                 {glm::vec3(0, 0, 0), true},        {glm::vec3(0.2f, 3, 0.2f), true}};  // off the plane
    for (const Case& k : cases) {
        EXPECT_EQ(simd::plain::InsideEdges(k.q, a, b, c, n, -1e-6f), k.inside) << k.q.x << " " << k.q.z;
        EXPECT_EQ(simd::ops::InsideEdges(k.q, a, b, c, n, -1e-6f), k.inside) << k.q.x << " " << k.q.z;
        // Against the other winding's normal no point is inside.
        EXPECT_FALSE(simd::ops::InsideEdges(k.q, a, b, c, -n, -1e-6f)) << k.q.x << " " << k.q.z;
    }
}

#if TORQUELINE_SSE_OPS
// Boxes and points placed on, just inside and just outside each other's faces (a float's
// step either way), far from the origin and near it: the SSE answer is the plain one.
TEST(SseOpsTest, AnswerAsThePlainVersionsAtTheFaces) {
    Lcg rnd{7u};
    int misses = 0, outside = 0, inside = 0, triangleMisses = 0;
    for (int k = 0; k < 3000; ++k) {
        const float scale = k % 2 ? rnd(0.01f, 2.0f) : rnd(2.0f, 400.0f);
        const glm::vec3 offset = k % 3 ? glm::vec3(rnd(-2000, 2000), rnd(-100, 100), rnd(-2000, 2000)) : glm::vec3(0);
        const glm::vec3 mn = offset + scale * glm::vec3(rnd(-1, 0), rnd(-1, 0), rnd(-1, 0));
        const glm::vec3 mx = offset + scale * glm::vec3(rnd(0, 1), rnd(0, 1), rnd(0, 1));
        std::vector<Box> boxes;
        for (int i = 0; i < 12; ++i) {
            // Overlapping the query on most axes...
            Box b{mn + scale * glm::vec3(rnd(-1, 0.5f), rnd(-1, 0.5f), rnd(-1, 0.5f)), glm::vec3(0)};
            b.mx = b.mn + scale * glm::vec3(rnd(0.5f, 2), rnd(0.5f, 2), rnd(0.5f, 2));
            // ...with one face put onto a face of the query, nudged by a float's step or two.
            const int axis = i % 3;
            const float step = std::nextafter(mx[axis], kInf) - mx[axis];
            const float nudge = float(i % 4 - 2 + (i % 4 == 3)) * step;  // -2, -1, 0 or +2 steps
            if (i % 2) b.mn[axis] = mx[axis] + nudge, b.mx[axis] = std::max(b.mx[axis], b.mn[axis]);
            else b.mx[axis] = mn[axis] - nudge, b.mn[axis] = std::min(b.mn[axis], b.mx[axis]);
            boxes.push_back(b);
        }
        boxes = WithSpare(boxes);
        const simd::plain::BoxQuery plainQuery(mn, mx);
        const simd::sse::BoxQuery sseQuery(mn, mx);
        const Box query{mn, mx};
        for (size_t i = 0; i + 1 < boxes.size(); ++i) {
            const bool plain = plainQuery.Misses(boxes[i]);
            ASSERT_EQ(sseQuery.Misses(boxes[i]), plain) << "query " << k << " box " << i;
            misses += plain;
            // Triangles on the box's corners (so on or by the query's faces), each in two
            // orders and read where it lies, followed by a NaN (the grid's next float may
            // be anything).
            const Box& bx = boxes[i];
            const glm::vec3 corner[3] = {bx.mn, glm::vec3(bx.mx.x, bx.mn.y, bx.mx.z),
                                         glm::vec3(bx.mn.x, bx.mx.y, bx.mx.z)};
            const glm::vec3 last[3] = {bx.mx, glm::vec3(bx.mx.x, bx.mx.y, bx.mn.z),
                                       glm::vec3(bx.mn.x, bx.mx.y, bx.mn.z)};
            for (int r = 0; r < 3; ++r) {
                const glm::vec3 tri[4] = {corner[r], last[i % 3], corner[(r + 1) % 3], glm::vec3(kNaN)};
                const glm::vec3 moved[4] = {tri[(r + 1) % 3], tri[(r + 2) % 3], tri[r % 3], glm::vec3(kNaN)};
                const bool plainTri = plainQuery.MissesTriangle(tri);
                ASSERT_EQ(sseQuery.MissesTriangle(tri), plainTri) << "query " << k << " triangle " << i << " " << r;
                ASSERT_EQ(sseQuery.MissesTriangle(moved), plainTri) << "query " << k << " triangle " << i << " " << r;
                triangleMisses += plainTri;
            }
            // A point at the query's margin on every axis, a float's step either side.
            const float margin = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 1e-3f : 1e-2f;
            glm::vec3 q;
            for (int d = 0; d < 3; ++d) {
                const float face = rnd(0, 1) < 0.5f ? mn[d] - margin : mx[d] + margin;
                const float inward = face < mn[d] ? kInf : -kInf;
                const int steps = int(rnd(0, 3));  // none, one in, or one out
                q[d] = steps == 0 ? face : steps == 1 ? std::nextafter(face, inward) : std::nextafter(face, -inward);
            }
            const bool out = simd::plain::OutsideBox(q, query, margin);
            ASSERT_EQ(simd::sse::OutsideBox(q, query, margin), out) << "query " << k << " point " << i;
            outside += out;
        }
        // Triangles on the query's corners, points on their edges' lines.
        const glm::vec3 a = mn, b(mx.x, mn.y, mn.z), c(mn.x, mx.y, mx.z);
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a)) * (k % 5 ? 1.0f : -1.0f);
        for (int i = 0; i < 6; ++i) {
            const glm::vec3& p0 = i % 3 == 0 ? a : i % 3 == 1 ? b : c;
            const glm::vec3& p1 = i % 3 == 0 ? b : i % 3 == 1 ? c : a;
            const glm::vec3 q = p0 + rnd(-0.1f, 1.1f) * (p1 - p0) + rnd(-1, 1) * 1e-6f * scale * n;
            const bool plain = simd::plain::InsideEdges(q, a, b, c, n, -1e-6f);
            ASSERT_EQ(simd::sse::InsideEdges(q, a, b, c, n, -1e-6f), plain) << "triangle " << k << " point " << i;
            inside += plain;
        }
    }
    // Both answers turn up plenty, so agreement means something.
    EXPECT_GT(misses, 5000);
    EXPECT_LT(misses, 31000);
    EXPECT_GT(triangleMisses, 5000);
    EXPECT_LT(triangleMisses, 3 * 36000 - 5000);
    EXPECT_GT(outside, 5000);
    EXPECT_LT(outside, 34000);
    EXPECT_GT(inside, 2000);
    EXPECT_LT(inside, 16000);
}
#endif

}  // namespace
