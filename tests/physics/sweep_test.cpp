// The sphere sweep of the wheel casts against triangles: which edges and corners can still
// be met once a hit is known, and that leaving out the rest never changes a cast's answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../../engine/src/physics/internal.h"
#include "support/physics_rig.h"

using namespace eng;
using namespace eng::physics_detail;
using physics_rig::Lcg;

namespace {

// --- which features rise above a plane ------------------------------------------------
struct FeatureCase {
    const char* name;
    Vec3 a, b, c;
    unsigned expected;  // edges a-b, b-c, c-a in bits 0..2, corners a, b, c in bits 3..5
};

class FeaturesAbovePlaneTest : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(FeaturesAbovePlaneTest, EdgesWithAnEndAboveAndCornersAbove) {
    const FeatureCase& k = GetParam();
    // The plane y = 1 facing up.
    EXPECT_EQ(FeaturesAbovePlane(Vec3(0, 1, 0), Vec3(0, 1, 0), 1e-4f, k.a, k.b, k.c), k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeaturesAbovePlaneTest,
    ::testing::Values(FeatureCase{"AllBelow", Vec3(0, 0, 0), Vec3(1, 0.5f, 0), Vec3(0, 0.9f, 1), 0u},
                      FeatureCase{"OnThePlaneCountsAsBelow", Vec3(0, 1, 0), Vec3(1, 1.00005f, 0), Vec3(0, 1, 1), 0u},
                      FeatureCase{"OnlyA", Vec3(0, 1.2f, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), 0b001101u},
                      FeatureCase{"OnlyB", Vec3(0, 0, 0), Vec3(1, 1.2f, 0), Vec3(0, 0, 1), 0b010011u},
                      FeatureCase{"OnlyC", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1.2f, 1), 0b100110u},
                      FeatureCase{"AAndC", Vec3(0, 2, 0), Vec3(1, 0, 0), Vec3(0, 2, 1), 0b101111u},
                      FeatureCase{"AllAbove", Vec3(0, 2, 0), Vec3(1, 2, 0), Vec3(0, 2, 1), 0b111111u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SweepEdgesTest, FeaturesLeftOutAreNotMet) {
    // A sphere falling straight onto corner a of a triangle that lies below it.
    const Vec3 a(0, 0, 0), b(2, -0.5f, 0), c(0, -0.5f, 2);
    SweepHit all, none, others;
    ASSERT_TRUE(SweepSphereTriangleEdges(Vec3(0, 2, 0), Vec3(0, -1, 0), 5.0f, 0.5f, a, b, c, all));
    EXPECT_NEAR(all.t, 1.5f, 1e-5f);
    EXPECT_FALSE(SweepSphereTriangleEdges(Vec3(0, 2, 0), Vec3(0, -1, 0), 5.0f, 0.5f, a, b, c, none, 0u));
    // Without corner a and its two edges the far edge b-c is all that is left, out of reach.
    EXPECT_FALSE(SweepSphereTriangleEdges(Vec3(0, 2, 0), Vec3(0, -1, 0), 5.0f, 0.5f, a, b, c, others, 0b000010u));
}

// --- whole casts on uneven ground -----------------------------------------------------
// Ground of 2 m x 1 m cells split in two, with bumps, ridges and folds: neighbours meet at
// slight angles either way, as a road over hills does.
std::vector<MeshGrid::Tri> BumpyGround(Lcg& rnd, float offset) {
    constexpr int nx = 6, nz = 8;
    std::vector<Vec3> v;
    for (int z = 0; z <= nz; ++z)
        for (int x = 0; x <= nx; ++x)
            v.push_back(
                Vec3(offset + 2.0f * x, rnd(-0.08f, 0.08f) + 0.15f * std::fabs(float(x - 3)), offset + 1.0f * z));
    std::vector<MeshGrid::Tri> tris;
    auto at = [&](int x, int z) { return v[size_t(z * (nx + 1) + x)]; };
    for (int z = 0; z < nz; ++z)
        for (int x = 0; x < nx; ++x) {
            MeshGrid::Tri t1{at(x, z), at(x + 1, z), at(x, z + 1), Vec3(0)};
            MeshGrid::Tri t2{at(x + 1, z), at(x + 1, z + 1), at(x, z + 1), Vec3(0)};
            for (MeshGrid::Tri t : {t1, t2}) {
                t.n = glm::normalize(glm::cross(t.b - t.a, t.c - t.a));
                tris.push_back(t);
            }
        }
    return tris;
}

// The wheel's cast: every face first, then the edges and corners of the triangles whose
// plane comes sooner than the best face hit; with `cull`, only those above the best hit's
// tangent plane.
SweepHit CastDown(const std::vector<MeshGrid::Tri>& tris, const Vec3& from, const Vec3& dir, float length, float r,
                  bool cull, float tolerance, bool& hitAny) {
    SweepHit best;
    best.t = std::numeric_limits<float>::max();
    hitAny = false;
    struct Candidate {
        float planeT;
        const MeshGrid::Tri* tri;
    };
    std::vector<Candidate> edges;
    for (const MeshGrid::Tri& t : tris) {
        SweepHit h;
        float planeT = 0.0f;
        const SweepFace f =
            SweepSphereTriangleFace(from, dir, std::min(length, best.t), r, t.a, t.b, t.c, t.n, h, planeT);
        if (f == SweepFace::Hit && h.t < best.t) best = h, hitAny = true;
        if (f == SweepFace::Edges) edges.push_back(Candidate{planeT, &t});
    }
    for (const Candidate& e : edges) {
        if (e.planeT >= best.t) continue;
        unsigned features = kAllEdgeFeatures;
        if (cull && hitAny)
            features = FeaturesAbovePlane(best.point, best.normal, tolerance, e.tri->a, e.tri->b, e.tri->c);
        SweepHit h;
        if (SweepSphereTriangleEdges(from, dir, std::min(length, best.t), r, e.tri->a, e.tri->b, e.tri->c, h,
                                     features) &&
            h.t < best.t)
            best = h, hitAny = true;
    }
    return best;
}

struct GroundCase {
    const char* name;
    float offset;     // where the patch lies: rounding grows with the coordinates
    float tolerance;  // how far above the plane still counts as on it
};

class CulledCastTest : public ::testing::TestWithParam<GroundCase> {};

TEST_P(CulledCastTest, SameAnswerAsCastingEveryEdge) {
    const GroundCase& k = GetParam();
    Lcg rnd{12345u};
    int hits = 0, edgeWins = 0;
    for (int patch = 0; patch < 20; ++patch) {
        const std::vector<MeshGrid::Tri> tris = BumpyGround(rnd, k.offset);
        for (int i = 0; i < 400; ++i) {
            const Vec3 from(k.offset + rnd(1.0f, 11.0f), rnd(0.6f, 1.2f), k.offset + rnd(1.0f, 7.0f));
            const Vec3 dir = glm::normalize(Vec3(rnd(-0.3f, 0.3f), -1.0f, rnd(-0.3f, 0.3f)));
            const float r = rnd(0.25f, 0.45f);
            bool fullHit = false, culledHit = false;
            const SweepHit full = CastDown(tris, from, dir, 2.0f, r, false, 0.0f, fullHit);
            const SweepHit culled = CastDown(tris, from, dir, 2.0f, r, true, k.tolerance, culledHit);
            ASSERT_EQ(fullHit, culledHit) << "patch " << patch << " cast " << i;
            if (!fullHit) continue;
            ++hits;
            // A feature counted as on the plane can be at most `tolerance` above it, which
            // can move the hit by that over the cosine of the steepest approach.
            EXPECT_NEAR(culled.t, full.t, 1e-5f + 4.0f * k.tolerance) << "patch " << patch << " cast " << i;
            EXPECT_GT(glm::dot(culled.normal, full.normal), 0.999f) << "patch " << patch << " cast " << i;
            // How often an edge or corner is met before any face (so the cases exercise them).
            SweepHit faceOnly;
            bool faceHit = false;
            for (const MeshGrid::Tri& t : tris) {
                SweepHit h;
                float planeT;
                if (SweepSphereTriangleFace(from, dir, 2.0f, r, t.a, t.b, t.c, t.n, h, planeT) == SweepFace::Hit &&
                    (!faceHit || h.t < faceOnly.t))
                    faceOnly = h, faceHit = true;
            }
            if (!faceHit || faceOnly.t > full.t + 1e-6f) ++edgeWins;
        }
    }
    EXPECT_GT(hits, 7000);
    EXPECT_GT(edgeWins, 50);  // ridges and folds where an edge is met before any face
}

TEST(SweepFaceTest, TheTrianglesBoxTellsTheSameAsItsEdges) {
    // Casts from above and from within the radius of the faces, some straight onto a
    // triangle, most beside it: with or without the box the face half answers alike.
    Lcg rnd{99u};
    int hits = 0, edges = 0;
    for (int patch = 0; patch < 10; ++patch) {
        const std::vector<MeshGrid::Tri> tris = BumpyGround(rnd, patch % 2 ? 500.0f : 0.0f);
        const float offset = patch % 2 ? 500.0f : 0.0f;
        for (int i = 0; i < 300; ++i) {
            const Vec3 from(offset + rnd(0.5f, 11.5f), rnd(0.2f, 1.2f), offset + rnd(0.5f, 7.5f));
            const Vec3 dir = glm::normalize(Vec3(rnd(-0.4f, 0.4f), -1.0f, rnd(-0.4f, 0.4f)));
            const float r = rnd(0.2f, 0.45f);
            for (const MeshGrid::Tri& t : tris) {
                const MeshGrid::Bounds box{glm::min(t.a, glm::min(t.b, t.c)), glm::max(t.a, glm::max(t.b, t.c))};
                SweepHit plain, boxed;
                float plainT = -1.0f, boxedT = -1.0f;
                const SweepFace f = SweepSphereTriangleFace(from, dir, 1.5f, r, t.a, t.b, t.c, t.n, plain, plainT);
                const SweepFace g =
                    SweepSphereTriangleFace(from, dir, 1.5f, r, t.a, t.b, t.c, t.n, boxed, boxedT, &box);
                ASSERT_EQ(int(f), int(g)) << "patch " << patch << " cast " << i;
                if (f == SweepFace::Hit) {
                    EXPECT_EQ(plain.t, boxed.t);
                    EXPECT_EQ(plain.point, boxed.point);
                    ++hits;
                }
                if (f == SweepFace::Edges) {
                    EXPECT_EQ(plainT, boxedT);
                    ++edges;
                }
            }
        }
    }
    EXPECT_GT(hits, 2000);
    EXPECT_GT(edges, 5000);
}

// The inside test as written out with glm: the one in internal.h must answer exactly so.
bool PlainInside(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n) {
    const float eps = -1e-6f;
    return glm::dot(glm::cross(b - a, q - a), n) >= eps && glm::dot(glm::cross(c - b, q - b), n) >= eps &&
           glm::dot(glm::cross(a - c, q - c), n) >= eps;
}

TEST(InsideTriangleTest, AnswersAsThePlainFormulaRightAtTheEdgesToo) {
    // Triangles of a few centimetres to tens of metres, near the origin and far from it;
    // points anywhere on their plane, and many put on an edge's line or a corner and nudged
    // by a rounding's worth, where the answer turns on the last bits.
    Lcg rnd{2024u};
    int inside = 0, outside = 0, close = 0;
    for (int k = 0; k < 4000; ++k) {
        const float scale = k % 3 == 0 ? rnd(0.02f, 0.5f) : rnd(0.5f, 30.0f);
        const Vec3 offset = k % 2 ? Vec3(rnd(-900.0f, 900.0f), rnd(-50.0f, 50.0f), rnd(-900.0f, 900.0f)) : Vec3(0.0f);
        const Vec3 a = offset + scale * Vec3(rnd(-1, 1), rnd(-0.3f, 0.3f), rnd(-1, 1));
        const Vec3 b = offset + scale * Vec3(rnd(-1, 1), rnd(-0.3f, 0.3f), rnd(-1, 1));
        const Vec3 c = offset + scale * Vec3(rnd(-1, 1), rnd(-0.3f, 0.3f), rnd(-1, 1));
        const Vec3 cr = glm::cross(b - a, c - a);
        if (!(glm::length(cr) > 1e-12f)) continue;
        const Vec3 n = glm::normalize(cr) * (k % 5 == 0 ? -1.0f : 1.0f);  // either winding
        const Vec3 corners[3] = {a, b, c};
        for (int i = 0; i < 12; ++i) {
            Vec3 q;
            if (i < 4) {
                const float u = rnd(-0.3f, 1.3f), v = rnd(-0.3f, 1.3f);
                q = a + u * (b - a) + v * (c - a);
            } else {
                // On an edge's line (or a corner for t at 0 or 1), nudged off by next to nothing.
                const Vec3& p0 = corners[i % 3];
                const Vec3& p1 = corners[(i + 1) % 3];
                const float t = i % 4 == 0 ? 0.0f : i % 4 == 1 ? 1.0f : rnd(-0.2f, 1.2f);
                // Towards the inside along the plane; half of them right where the test's
                // tolerance (1e-6 of the edge's cross product) gives out.
                const Vec3 in = glm::normalize(glm::cross(n, p1 - p0));
                const float nudge = i % 2 ? rnd(-1.0f, 1.0f) * 1e-6f * (scale + glm::length(offset))
                                          : -1e-6f / glm::length(p1 - p0) * rnd(0.9f, 1.1f);
                q = p0 + t * (p1 - p0) + nudge * in;
                ++close;
            }
            const bool plain = PlainInside(q, a, b, c, n);
            ASSERT_EQ(InsideTriangle(q, a, b, c, n), plain) << "triangle " << k << " point " << i;
            (plain ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 8000);
    EXPECT_GT(outside, 8000);
    EXPECT_GT(close, 20000);
}

INSTANTIATE_TEST_SUITE_P(Cases, CulledCastTest,
                         ::testing::Values(GroundCase{"NearTheOriginExact", 0.0f, 0.0f},
                                           GroundCase{"NearTheOriginWithTolerance", 0.0f, 1e-5f},
                                           GroundCase{"FarOutWithTolerance", 700.0f, 1.5e-3f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
