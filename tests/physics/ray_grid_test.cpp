// Ray casts through the mesh grids and the bounding-box rejects: the pieces on their own,
// then whole casts held against Bullet's world ray test over a scene of meshes (one scaled,
// one above another), boxes, spheres, hulls, triggers and bodies made of children on
// different layers.
#include "../../engine/src/physics/ray_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/physics_rig.h"

using namespace eng;
using namespace physics_rig;
using eng::physics_detail::MeshGrid;

namespace {

// --- one triangle --------------------------------------------------------------------
struct TriangleCase {
    const char* name;
    Vec3 from, delta;
    float bestBefore;
    bool hits;
    float fraction;
    Vec3 normal;
};

class RayTriangleTest : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(RayTriangleTest, CrossingFractionAndNormalFacingTheStart) {
    // Unit right triangle in the plane y = 1, wound so its normal points down.
    const Vec3 a(0, 1, 0), b(1, 1, 0), c(0, 1, 1);
    const TriangleCase& k = GetParam();
    float best = k.bestBefore;
    Vec3 n(7.0f);
    const bool got = physics_detail::RayTriangle(k.from, k.delta, a, b, c, best, n);
    ASSERT_EQ(got, k.hits);
    if (!got) {
        EXPECT_EQ(best, k.bestBefore) << "a miss leaves the best alone";
        EXPECT_EQ(n, Vec3(7.0f));
        return;
    }
    EXPECT_NEAR(best, k.fraction, 1e-6f);
    EXPECT_NEAR(glm::length(n - k.normal), 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RayTriangleTest,
    ::testing::Values(TriangleCase{"DownFromAbove", {0.2f, 3, 0.2f}, {0, -4, 0}, 1.0f, true, 0.5f, {0, 1, 0}},
                      TriangleCase{"UpFromBelow", {0.2f, 0, 0.2f}, {0, 2, 0}, 1.0f, true, 0.5f, {0, -1, 0}},
                      TriangleCase{"Slanted", {-0.8f, 2, 0.25f}, {2, -2, 0}, 1.0f, true, 0.5f, {0, 1, 0}},
                      TriangleCase{"StopsShort", {0.2f, 3, 0.2f}, {0, -1.5f, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"PointsAway", {0.2f, 3, 0.2f}, {0, 1, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"StartsOnThePlane", {0.2f, 1, 0.2f}, {0, -1, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"EndsOnThePlane", {0.2f, 2, 0.2f}, {0, -1, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"Parallel", {-1, 1, 0.2f}, {3, 0, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"BesideTheHypotenuse", {0.55f, 2, 0.55f}, {0, -2, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"OnTheHypotenuse", {0.5f, 2, 0.5f}, {0, -2, 0}, 1.0f, true, 0.5f, {0, 1, 0}},
                      TriangleCase{"OnACorner", {0, 2, 0}, {0, -2, 0}, 1.0f, true, 0.5f, {0, 1, 0}},
                      TriangleCase{"JustOutsideAnEdge", {-0.001f, 2, 0.5f}, {0, -2, 0}, 1.0f, false, 0, {}},
                      TriangleCase{"NotNearerThanTheBest", {0.2f, 3, 0.2f}, {0, -4, 0}, 0.5f, false, 0, {}},
                      TriangleCase{"NearerThanTheBest", {0.2f, 3, 0.2f}, {0, -4, 0}, 0.6f, true, 0.5f, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- boxes ---------------------------------------------------------------------------
struct BoxCase {
    const char* name;
    Vec3 from, delta;
    float best;
    bool hits;
    float t0, t1;
};

class RayBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RayBoxTest, StretchInsideTheBox) {
    const BoxCase& k = GetParam();
    float t0 = -1, t1 = -1;
    const bool got = physics_detail::RayBox(k.from, k.delta, Vec3(-1), Vec3(1), k.best, t0, t1);
    ASSERT_EQ(got, k.hits);
    if (!got) return;
    EXPECT_NEAR(t0, k.t0, 1e-6f);
    EXPECT_NEAR(t1, k.t1, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RayBoxTest,
    ::testing::Values(BoxCase{"Through", {-3, 0, 0}, {6, 0, 0}, 1.0f, true, 2.0f / 6.0f, 4.0f / 6.0f},
                      BoxCase{"StartsInside", {0, 0, 0}, {0, 4, 0}, 1.0f, true, 0.0f, 0.25f},
                      BoxCase{"EndsInside", {0, -5, 0}, {0, 5, 0}, 1.0f, true, 0.8f, 1.0f},
                      BoxCase{"ClippedByTheBest", {-3, 0, 0}, {6, 0, 0}, 0.5f, true, 2.0f / 6.0f, 0.5f},
                      BoxCase{"BestBeforeTheBox", {-3, 0, 0}, {6, 0, 0}, 0.3f, false, 0, 0},
                      BoxCase{"Short", {-3, 0, 0}, {1.5f, 0, 0}, 1.0f, false, 0, 0},
                      BoxCase{"ParallelOutside", {-3, 1.5f, 0}, {6, 0, 0}, 1.0f, false, 0, 0},
                      BoxCase{"ParallelOnAFace", {-3, 1, 0}, {6, 0, 0}, 1.0f, true, 2.0f / 6.0f, 4.0f / 6.0f},
                      BoxCase{"DiagonalMiss", {-3, 0, 0}, {3, 3, 0}, 1.0f, false, 0, 0},
                      BoxCase{"DiagonalThroughACorner", {-2, -2, -2}, {4, 4, 4}, 1.0f, true, 0.25f, 0.75f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a grid on its own -----------------------------------------------------------------
// Brute force over the same triangles: what the grid walk must agree with.
bool NearestOfAll(const std::vector<MeshGrid::Tri>& tris, const Vec3& from, const Vec3& delta, float& best, Vec3& n) {
    bool found = false;
    for (const auto& t : tris) found |= physics_detail::RayTriangle(from, delta, t.a, t.b, t.c, best, n);
    return found;
}

std::vector<MeshGrid::Tri> Terrain() {
    // Hills of metre triangles with a few large slabs hung above them (a second size class).
    std::vector<MeshGrid::Tri> tris;
    auto h = [](float x, float z) { return 2.0f * std::sin(0.15f * x) * std::cos(0.11f * z); };
    for (int j = -40; j < 40; ++j)
        for (int i = -40; i < 40; ++i) {
            const float x = float(i), z = float(j);
            const Vec3 a(x, h(x, z), z), b(x + 1, h(x + 1, z), z), c(x, h(x, z + 1), z + 1),
                d(x + 1, h(x + 1, z + 1), z + 1);
            tris.push_back({a, c, b, {}});
            tris.push_back({b, c, d, {}});
        }
    for (int k = 0; k < 4; ++k) {
        const float x = -30.0f + 15.0f * float(k);
        tris.push_back({{x, 4, -10}, {x + 12, 4.5f, -10}, {x, 5, 10}, {}});
    }
    return tris;
}

// A mesh whose size classes live in different places: metre road pieces along a strip,
// a patch of small kerb pieces at one end, scattered large slabs, one huge wall far off. A
// query over the road then has classes with nothing near it, which the grid may skip.
std::vector<MeshGrid::Tri> Scattered() {
    std::vector<MeshGrid::Tri> tris;
    for (int i = 0; i < 200; ++i) {
        const float x = float(i) - 100.0f;
        tris.push_back({{x, 0, -2}, {x + 1, 0.1f, -2}, {x, 0, 2}, {}});
        tris.push_back({{x + 1, 0.1f, -2}, {x + 1, 0.1f, 2}, {x, 0, 2}, {}});
    }
    for (int i = 0; i < 60; ++i) {
        const float x = 60.0f + 0.25f * float(i);
        tris.push_back({{x, 0.2f, 2.0f}, {x + 0.2f, 0.3f, 2.0f}, {x, 0.2f, 2.2f}, {}});
    }
    for (int k = 0; k < 6; ++k) {
        const float x = -90.0f + 31.0f * float(k), z = k % 2 ? 12.0f : -20.0f;
        tris.push_back({{x, -1, z}, {x + 9, 3, z}, {x, 1, z + 7}, {}});
    }
    tris.push_back({{400, 0, -50}, {400, 30, -50}, {400, 0, 50}, {}});
    return tris;
}

bool BoxesMeet(const MeshGrid::Tri& t, const Vec3& mn, const Vec3& mx) {
    const Vec3 tmn = glm::min(t.a, glm::min(t.b, t.c)), tmx = glm::max(t.a, glm::max(t.b, t.c));
    return !glm::any(glm::greaterThan(tmn, mx)) && !glm::any(glm::lessThan(tmx, mn));
}

TEST(MeshGridQueryTest, FindsEveryTriangleWhoseBoxMeetsTheQueryOnceAndInOneOrder) {
    const std::vector<MeshGrid::Tri> tris = Scattered();
    MeshGrid grid;
    grid.Build(tris);
    ASSERT_EQ(grid.size(), tris.size());
    Lcg rnd{777u};
    int nonEmpty = 0;
    for (int q = 0; q < 3000; ++q) {
        // Mostly wheel-sized boxes over the road and the kerbs, some larger, some far outside.
        const float size = q % 10 == 0 ? rnd(5.0f, 80.0f) : rnd(0.1f, 3.0f);
        const Vec3 c = q % 4 == 3 ? Vec3(rnd(-120.0f, 420.0f), rnd(-2.0f, 4.0f), rnd(-60.0f, 60.0f))
                                  : Vec3(rnd(-105.0f, 110.0f), rnd(-1.0f, 1.0f), rnd(-4.0f, 4.0f));
        const Vec3 mn = c - Vec3(size, rnd(0.05f, 2.0f), size), mx = c + Vec3(size, rnd(0.05f, 2.0f), size);
        std::vector<const MeshGrid::Tri*> seen, again;
        grid.Query(mn, mx, [&](const MeshGrid::Tri& t) { seen.push_back(&t); });
        grid.Query(mn, mx, [&](const MeshGrid::Tri& t) { again.push_back(&t); });
        EXPECT_EQ(seen, again) << "query " << q;
        size_t expected = 0;
        for (const auto& t : tris) expected += BoxesMeet(t, mn, mx);
        ASSERT_EQ(seen.size(), expected) << "query " << q << " at " << c.x << "," << c.z << " size " << size;
        std::vector<const MeshGrid::Tri*> unique = seen;
        std::sort(unique.begin(), unique.end());
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "query " << q;
        for (const MeshGrid::Tri* t : seen) EXPECT_TRUE(BoxesMeet(*t, mn, mx)) << "query " << q;
        nonEmpty += expected > 0;
    }
    EXPECT_GT(nonEmpty, 1000);  // the boxes did find triangles, so the counts above meant something
}

// A row of cells holding more triangles than a 16-bit offset counts (a long thin strip of
// small pieces: one row of cells) beside an ordinary class: both are walked whole and in
// their one order, and the search finds what the walk does.
TEST(MeshGridQueryTest, ARowOfMoreTrianglesThanSixteenBitsCountIsWalkedWhole) {
    std::vector<MeshGrid::Tri> tris;
    for (int i = 0; i < 70000; ++i) {
        const float x = 0.01f * float(i);
        tris.push_back({{x, 0, 0}, {x + 0.2f, 0.05f, 0}, {x, 0.1f, 0.001f}, {}});
    }
    for (int i = 0; i < 40; ++i) {
        const float x = 20.0f * float(i);
        tris.push_back({{x, -1, -5}, {x + 9, 0, -5}, {x, 1, 5}, {}});
    }
    MeshGrid grid;
    grid.Build(tris);
    ASSERT_EQ(grid.size(), tris.size());
    Lcg rnd{99u};
    size_t met = 0, strip = 0;
    for (int q = 0; q < 300; ++q) {
        const float size = q % 5 == 0 ? rnd(2.0f, 60.0f) : rnd(0.05f, 1.0f);
        const Vec3 c(rnd(-5.0f, 800.0f), rnd(-1.0f, 1.0f), rnd(-6.0f, 6.0f));
        const Vec3 mn = c - Vec3(size, 0.5f, size), mx = c + Vec3(size, 0.5f, size);
        std::vector<const MeshGrid::Tri*> seen;
        grid.Query(mn, mx, [&](const MeshGrid::Tri& t) { seen.push_back(&t); });
        size_t expected = 0;
        for (const auto& t : tris) expected += BoxesMeet(t, mn, mx);
        ASSERT_EQ(seen.size(), expected) << "query " << q;
        for (const MeshGrid::Tri* t : seen) {
            EXPECT_TRUE(BoxesMeet(*t, mn, mx)) << "query " << q;
            strip += t->b.x - t->a.x < 1.0f;
        }
        std::vector<const MeshGrid::Tri*> ordered = seen;
        EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end())) << "query " << q;  // class, row, column
        EXPECT_EQ(grid.FindAny(mn, mx, [](const MeshGrid::Tri&) { return true; }), expected > 0) << "query " << q;
        met += expected;
    }
    // Both classes were met, the strip by many queries.
    EXPECT_GT(strip, 10000u);
    EXPECT_GT(met - strip, 20u);
}

// A walk whose box shrinks as it goes (as a wheel's cast does with each nearer hit) must
// hand over exactly what the full walk would, filtered by the box of the moment, in the same
// order: the shrinking may skip cells, rows and whole classes, never a triangle that meets.
TEST(MeshGridQueryTest, ShrinkingBoxGivesTheFullWalkFilteredByTheBoxOfTheMoment) {
    struct Mesh {
        const char* name;
        std::vector<MeshGrid::Tri> tris;
        float zSpan;  // where the queries go across the mesh
    };
    for (const auto& [name, tris, zSpan] : {Mesh{"scattered", Scattered(), 6.0f}, Mesh{"terrain", Terrain(), 40.0f}}) {
        MeshGrid grid;
        grid.Build(tris);
        Lcg rnd{4242u};
        // How the box shrinks after the k-th triangle handed over: a function of k and the
        // triangle alone, so the reference walk below can shrink it the same way.
        auto shrink = [](int k, const MeshGrid::Tri& t, Vec3& mn, Vec3& mx) {
            const Vec3 c = 0.5f * (mn + mx);
            switch (k % 5) {
                case 0: mn.y = std::min(std::max(mn.y, t.a.y), mx.y); break;  // a hit found lower down
                case 1: mx = glm::max(mn, mx - 0.3f * (mx - c)); break;       // all round, a little
                case 2: break;
                case 3: mn = glm::min(mx, glm::max(mn, c - Vec3(0.2f, 5.0f, 0.2f))); break;
                case 4:
                    if (k > 20) mn = mx + Vec3(1.0f);
                    break;  // to nothing
            }
        };
        auto meets = [](const MeshGrid::Tri& t, const Vec3& mn, const Vec3& mx) { return BoxesMeet(t, mn, mx); };
        int shrunkAway = 0, compared = 0;
        for (int q = 0; q < 2000; ++q) {
            const float size = q % 7 == 0 ? rnd(5.0f, 40.0f) : rnd(0.2f, 3.0f);
            const Vec3 c(rnd(-105.0f, 105.0f), rnd(-2.0f, 4.0f), rnd(-zSpan, zSpan));
            const Vec3 mn0 = c - Vec3(size, rnd(0.1f, 3.0f), size), mx0 = c + Vec3(size, rnd(0.1f, 3.0f), size);
            std::vector<const MeshGrid::Tri*> got, want;
            Vec3 mn = mn0, mx = mx0;
            int k = 0;
            grid.QueryShrinking(mn, mx, [&](const MeshGrid::Tri& t, const MeshGrid::Bounds& b) {
                EXPECT_TRUE(meets(t, mn, mx)) << name << " query " << q;
                EXPECT_FALSE(b.mn.x > mx.x || b.mx.x < mn.x || b.mn.y > mx.y || b.mx.y < mn.y)
                    << name << " query " << q;
                // The triangle's own box, to the bit (a wheel's cast rules points out by it).
                EXPECT_EQ(b.mn, glm::min(t.a, glm::min(t.b, t.c))) << name << " query " << q;
                EXPECT_EQ(b.mx, glm::max(t.a, glm::max(t.b, t.c))) << name << " query " << q;
                got.push_back(&t);
                const Vec3 mn1 = mn, mx1 = mx;
                shrink(k++, t, mn, mx);
                // Said to have shrunk even when it did not, every other time: no harm either way.
                return mn != mn1 || mx != mx1 || k % 2 == 0;
            });
            Vec3 rmn = mn0, rmx = mx0;
            int rk = 0;
            grid.Query(mn0, mx0, [&](const MeshGrid::Tri& t) {
                if (!meets(t, rmn, rmx)) return;
                want.push_back(&t);
                shrink(rk++, t, rmn, rmx);
            });
            ASSERT_EQ(got, want) << name << " query " << q;
            compared += int(want.size());
            size_t full = 0;
            grid.Query(mn0, mx0, [&](const MeshGrid::Tri&) { ++full; });
            shrunkAway += full > want.size();
        }
        // The walks met many triangles, and the shrinking left many of them out.
        EXPECT_GT(compared, 2000) << name;
        EXPECT_GT(shrunkAway, 250) << name;
    }
}

// The search that stops at the first triangle its test accepts: over a box, it must look at
// exactly the triangles the walk hands over (in its own order), and find one whenever one
// of them passes, whichever it is.
TEST(MeshGridQueryTest, FindAnyLooksAtWhatTheWalkVisitsAndFindsAnyThatPasses) {
    for (const auto& [name, tris] : {std::pair{"scattered", Scattered()}, std::pair{"terrain", Terrain()}}) {
        MeshGrid grid;
        grid.Build(tris);
        Lcg rnd{4242u};
        int found = 0, several = 0;
        for (int q = 0; q < 2000; ++q) {
            const float size = q % 8 == 0 ? rnd(4.0f, 60.0f) : rnd(0.2f, 4.0f);
            const Vec3 c(rnd(-110.0f, 110.0f), rnd(-1.5f, 3.0f), rnd(-30.0f, 30.0f));
            const Vec3 mn = c - Vec3(size, rnd(0.05f, 1.5f), size), mx = c + Vec3(size, rnd(0.05f, 1.5f), size);
            std::vector<const MeshGrid::Tri*> walked, looked;
            grid.Query(mn, mx, [&](const MeshGrid::Tri& t) { walked.push_back(&t); });
            EXPECT_FALSE(grid.FindAny(mn, mx,
                                      [&](const MeshGrid::Tri& t) {
                                          looked.push_back(&t);
                                          return false;
                                      }))
                << name << " query " << q;
            std::sort(walked.begin(), walked.end());
            std::sort(looked.begin(), looked.end());
            ASSERT_EQ(looked, walked) << name << " query " << q;
            if (walked.empty()) continue;
            // A test that only one of them passes, picked at random.
            const MeshGrid::Tri* chosen = walked[size_t(rnd(0.0f, float(walked.size()) - 0.01f))];
            const MeshGrid::Tri* reported = nullptr;
            EXPECT_TRUE(grid.FindAny(mn, mx, [&](const MeshGrid::Tri& t) { return (reported = &t) == chosen; }))
                << name << " query " << q;
            EXPECT_EQ(reported, chosen) << name << " query " << q;
            ++found;
            several += walked.size() > 1;
        }
        EXPECT_GT(found, 300) << name;
        EXPECT_GT(several, 150) << name;  // searches with triangles to pass over before the chosen one
    }
}

TEST(RayMeshGridTest, AgreesWithEveryTriangleTriedOnLongAndShortRays) {
    const std::vector<MeshGrid::Tri> tris = Terrain();
    MeshGrid grid;
    grid.Build(tris);
    Lcg rnd{12345u};
    int hits = 0, misses = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 from(rnd(-45, 45), rnd(-3, 8), rnd(-45, 45));
        // Short steep rays like a wheel's, long shallow ones like a driver's look ahead.
        const float len = i % 3 == 0 ? rnd(0.2f, 1.5f) : rnd(5.0f, 90.0f);
        Vec3 dir(rnd(-1, 1), i % 3 == 0 ? -1.0f : rnd(-0.3f, 0.1f), rnd(-1, 1));
        dir = glm::normalize(dir);
        const Vec3 delta = dir * len;
        float want = 1.0f, got = 1.0f;
        Vec3 wantN(0.0f), gotN(0.0f);
        const bool w = NearestOfAll(tris, from, delta, want, wantN);
        const bool g = physics_detail::RayMeshGrid(grid, from, delta, 0.0f, 1.0f, got, gotN);
        ASSERT_EQ(g, w) << "ray " << i;
        if (!w) {
            ++misses;
            continue;
        }
        ++hits;
        EXPECT_FLOAT_EQ(got, want) << "ray " << i;
        EXPECT_NEAR(glm::dot(gotN, wantN), 1.0f, 1e-5f) << "ray " << i;
    }
    // The table exercises both outcomes, many times each.
    EXPECT_GT(hits, 500);
    EXPECT_GT(misses, 500);
}

TEST(RayMeshGridTest, StretchAndBestLimitTheWalk) {
    const std::vector<MeshGrid::Tri> tris = Terrain();
    MeshGrid grid;
    grid.Build(tris);
    // Straight down through a slab at y≈4.5 to the hills near y = 0.
    const Vec3 from(-27, 10, 0), delta(0, -20, 0);
    float best = 1.0f;
    Vec3 n;
    ASSERT_TRUE(physics_detail::RayMeshGrid(grid, from, delta, 0.0f, 1.0f, best, n));
    const float slab = best;
    EXPECT_GT(from.y + delta.y * slab, 4.0f);
    // From below the slab's lowest corner on (y = 3), the hills.
    best = 1.0f;
    ASSERT_TRUE(physics_detail::RayMeshGrid(grid, from, delta, 0.35f, 1.0f, best, n));
    EXPECT_LT(std::fabs(from.y + delta.y * best), 2.01f);
    EXPECT_GT(best, 0.35f);
    // Nothing nearer than the slab's hit is left before it.
    best = slab;
    EXPECT_FALSE(physics_detail::RayMeshGrid(grid, from, delta, 0.0f, 1.0f, best, n));
    EXPECT_EQ(best, slab);
    // A stretch that ends above the slab finds nothing.
    best = 1.0f;
    EXPECT_FALSE(physics_detail::RayMeshGrid(grid, from, delta, 0.0f, slab * 0.9f, best, n));
    // An empty grid never hits.
    MeshGrid empty;
    best = 1.0f;
    EXPECT_FALSE(physics_detail::RayMeshGrid(empty, from, delta, 0.0f, 1.0f, best, n));
}

// --- whole casts against Bullet's ------------------------------------------------------
class RayAgreementTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
    Object* car = nullptr;
    Object* crate = nullptr;

    void SetUp() override {
        AddGround(engine,
                  GridMesh(40.0f, 40, [](float x, float z) { return std::sin(0.2f * x) * std::cos(0.15f * z); }));
        // A road strip above the hills, its object scaled and turned.
        Object& road = AddGround(engine, GridMesh(5.0f, 10, [](float, float) { return 0.0f; }), "Road");
        road.transform().setPosition(Vec3(3, 1.5f, -4));
        road.transform().setRotation(glm::angleAxis(0.3f, Vec3(0, 1, 0)));
        road.transform().setLocalScale(Vec3(2.0f, 1.0f, 1.5f));
        Object& wall = engine.CreateObject("Wall");
        wall.transform().setPosition(Vec3(-10, 2, 5));
        wall.transform().setRotation(glm::angleAxis(0.5f, Vec3(0, 1, 0)));
        wall.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(8, 4, 0.5f)}});
        Object& ball = engine.CreateObject("Ball");
        ball.transform().setPosition(Vec3(12, 2, 12));
        ball.Add<Collider>(ColliderDef{.shape = SphereShape{1.5f}});
        Object& rock = engine.CreateObject("Rock");
        rock.layer = 3;
        rock.transform().setPosition(Vec3(-12, 1, -12));
        rock.Add<Collider>(ColliderDef{
            .shape = ConvexHullShape{
                {{-2, 0, -1}, {2, 0, -1.5f}, {0, 0, 2}, {0.3f, 2.5f, 0}, {-1, 1, 1}, {1.5f, 1.2f, -0.5f}}}});
        for (int i = 0; i < 3; ++i) {
            Object& zone = engine.CreateObject("Zone");
            zone.transform().setPosition(Vec3(-8.0f + 8.0f * float(i), 2, 0));
            zone.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(3.0f)}, .isTrigger = true});
        }
        // A car: a hull body on layer 8, a box on its roof on layer 0, a box trigger, and a
        // sphere bumper on layer 9.
        car = &engine.CreateObject("Car");
        car->transform().setPosition(Vec3(5, 2.5f, 8));
        car->transform().setRotation(glm::angleAxis(-0.7f, Vec3(0, 1, 0)));
        car->Add<RigidBody>(RigidBodyDef{.mass = 1000, .useGravity = false});
        Object& body = engine.CreateObject("Body", car);
        body.layer = 8;
        body.Add<Collider>(ColliderDef{.shape = ConvexHullShape{{{-1, -0.5f, -2},
                                                                 {1, -0.5f, -2},
                                                                 {-1, -0.5f, 2},
                                                                 {1, -0.5f, 2},
                                                                 {-0.8f, 0.5f, -1},
                                                                 {0.8f, 0.5f, -1},
                                                                 {-0.8f, 0.4f, 1.2f},
                                                                 {0.8f, 0.4f, 1.2f}}}});
        Object& roof = engine.CreateObject("Roof", car);
        roof.transform().setLocalPosition(Vec3(0, 0.8f, 0));
        roof.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f, 0.4f, 1.0f)}});
        Object& sensor = engine.CreateObject("Sensor", car);
        sensor.transform().setLocalPosition(Vec3(0, 0, 3));
        sensor.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(2.0f)}, .isTrigger = true});
        Object& bumper = engine.CreateObject("Bumper", car);
        bumper.layer = 9;
        bumper.transform().setLocalPosition(Vec3(0, -0.2f, 2.3f));
        bumper.Add<Collider>(ColliderDef{.shape = SphereShape{0.5f}});
        crate = &AddBox(engine, "Crate", Vec3(-4, 6, 10), Vec3(1.0f), 50.0f, false);
        crate->transform().setRotation(glm::angleAxis(0.4f, glm::normalize(Vec3(1, 1, 0))));
        Object& lift = engine.CreateObject("Lift");
        lift.transform().setPosition(Vec3(0, 3, -15));
        lift.Add<RigidBody>(RigidBodyDef{.mass = 10, .isKinematic = true});
        lift.Add<Collider>(ColliderDef{.shape = CapsuleShape{.radius = 0.6f, .height = 3.0f, .direction = 0}});
    }

    void TearDown() override { physics_detail::UseBulletRaycasts(false); }

    struct Answer {
        bool hit = false;
        RaycastHit h;
    };
    Answer Cast(bool bullet, const Vec3& from, const Vec3& dir, float len, uint32_t mask) {
        physics_detail::UseBulletRaycasts(bullet);
        Answer a;
        a.hit = world.Raycast(from, dir, len, a.h, mask);
        physics_detail::UseBulletRaycasts(false);
        return a;
    }
    // Same hit or same miss; the distance and point to a tenth of a millimetre.
    void ExpectAgree(const Vec3& from, const Vec3& dir, float len, uint32_t mask, const std::string& what) {
        const Answer want = Cast(true, from, dir, len, mask), got = Cast(false, from, dir, len, mask);
        ASSERT_EQ(got.hit, want.hit) << what;
        if (!want.hit) {
            EXPECT_EQ(got.h.collider, nullptr) << what;
            return;
        }
        EXPECT_EQ(got.h.collider, want.h.collider)
            << what << ": " << got.h.object()->name << " instead of " << want.h.object()->name;
        EXPECT_EQ(got.h.rigidbody, want.h.rigidbody) << what;
        EXPECT_NEAR(got.h.distance, want.h.distance, 1e-4f) << what;
        EXPECT_NEAR(glm::length(got.h.point - want.h.point), 0.0f, 1e-4f) << what;
        EXPECT_NEAR(glm::dot(got.h.normal, want.h.normal), 1.0f, 1e-4f) << what;
    }
    // Random rays, a quarter of them from right by the car, each answered as Bullet does;
    // then the bodies move, and it all again.
    void AgreeOnRandomRays(int raysPerRound) {
        const uint32_t masks[] = {kAllLayers, ~(1u << 8), 1u << 8, 1u << 3 | 1u << 9, 1u};
        Lcg rnd{99u};
        for (int round = 0; round < 2; ++round) {
            int hits = 0;
            for (int i = 0; i < raysPerRound; ++i) {
                Vec3 from(rnd(-30, 30), rnd(-1, 8), rnd(-30, 30));
                // Every fourth starts right by the car, to cross its children from all sides.
                if (i % 4 == 0) from = car->transform().position() + Vec3(rnd(-3, 3), rnd(-1.5f, 2), rnd(-3, 3));
                const Vec3 dir(rnd(-1, 1), rnd(-1, 0.5f), rnd(-1, 1));
                const float len = i % 2 ? rnd(0.3f, 2.0f) : rnd(5.0f, 80.0f);
                const uint32_t mask = masks[i % 5];
                ExpectAgree(from, dir, len, mask, "round " + std::to_string(round) + " ray " + std::to_string(i));
                if (HasFatalFailure()) return;
                RaycastHit h;
                hits += world.Raycast(from, dir, len, h, mask) ? 1 : 0;
            }
            EXPECT_GT(hits, raysPerRound / 6);
            // Move, turn and spin the bodies, then step, and ask again.
            car->Get<RigidBody>()->setVelocity(Vec3(-6, 0, 3));
            car->Get<RigidBody>()->setAngularVelocity(Vec3(0.5f, 1.5f, 0));
            crate->Get<RigidBody>()->setVelocity(Vec3(2, 0, -4));
            for (int s = 0; s < 40; ++s) engine.Frame(kStep);
        }
    }
};

struct AgreementCase {
    const char* name;
    Vec3 from, dir;
    float length;
    uint32_t mask;
    const char* object;  // what both must hit, or "" for a miss
};

class RayAgreementTableTest : public RayAgreementTest, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(RayAgreementTableTest, SameHitAsBullet) {
    const AgreementCase& k = GetParam();
    ExpectAgree(k.from, k.dir, k.length, k.mask, k.name);
    RaycastHit hit;
    const bool got = world.Raycast(k.from, k.dir, k.length, hit, k.mask);
    ASSERT_EQ(got, std::string(k.object) != "") << (got ? hit.object()->name : "nothing");
    if (got) {
        EXPECT_EQ(hit.object()->name, k.object);
    }
}

constexpr uint32_t kAll = kAllLayers;
INSTANTIATE_TEST_SUITE_P(
    Table, RayAgreementTableTest,
    ::testing::Values(AgreementCase{"WheelOntoHills", {20.3f, 2.5f, 20.6f}, {0, -1, 0}, 3.0f, kAll, "Ground"},
                      AgreementCase{"WheelShortOfHills", {20.3f, 2.5f, 20.6f}, {0, -1, 0}, 0.5f, kAll, ""},
                      AgreementCase{"OntoTheRoadAboveTheHills", {3, 4, -4}, {0, -1, 0}, 10.0f, kAll, "Road"},
                      AgreementCase{"UnderTheRoadUpwards", {3, 1.2f, -4}, {0, 1, 0}, 2.0f, kAll, "Road"},
                      AgreementCase{"LongAlongTheHills", {-39, 0.5f, -30}, {1, 0, 0.8f}, 200.0f, kAll, "Ground"},
                      AgreementCase{"LongOverEverything", {-39, 30, -39}, {1, 0.01f, 1}, 500.0f, kAll, ""},
                      AgreementCase{"IntoTheWall", {-10, 2, 15}, {0, 0, -1}, 30.0f, kAll, "Wall"},
                      AgreementCase{"IntoTheBall", {12, 2, 20}, {0, 0, -1}, 30.0f, kAll, "Ball"},
                      AgreementCase{"IntoTheRock", {-12, 1, -20}, {0, 0, 1}, 30.0f, kAll, "Rock"},
                      AgreementCase{"RockMaskedOut", {-12, 1, -20}, {0, 0, 1}, 30.0f, ~(1u << 3), "Wall"},
                      AgreementCase{"ThroughTheTriggers", {-20, 2, 0}, {1, 0, 0}, 15.0f, kAll, ""},
                      AgreementCase{"DownOntoTheRoof", {5, 10, 8}, {0, -1, 0}, 20.0f, kAll, "Roof"},
                      AgreementCase{"RoofMaskedOut", {5, 10, 8}, {0, -1, 0}, 20.0f, ~1u, "Body"},
                      AgreementCase{"OnlyTheBody", {5, 10, 8}, {0, -1, 0}, 20.0f, 1u << 8, "Body"},
                      AgreementCase{"OnlyTheBumperMissed", {5, 10, 8}, {0, -1, 0}, 20.0f, 1u << 9, ""},
                      AgreementCase{"FromInsideTheBody", {5, 2.5f, 8}, {0, 0.2f, 1}, 20.0f, 1u << 8, ""},
                      AgreementCase{"FromInsideTheBodyDown", {5.3f, 2.5f, 8.4f}, {0, -1, 0}, 20.0f, kAll, "Ground"},
                      AgreementCase{"FromInsideTheWall", {-10.3f, 2, 5.2f}, {0, -1, 0}, 20.0f, kAll, "Ground"},
                      AgreementCase{"IntoTheCrate", {-4, 6, 0}, {0, 0, 1}, 30.0f, kAll, "Crate"},
                      AgreementCase{"IntoTheLift", {0, 3, -25}, {0, 0, 1}, 30.0f, kAll, "Lift"},
                      AgreementCase{"NothingOnTheLayers", {5, 10, 8}, {0, -1, 0}, 20.0f, 1u << 20, ""},
                      AgreementCase{"GrazingTheHillsFromAbove", {-39, 0.98f, 0.1f}, {1, 0, 0}, 80.0f, kAll, "Ground"},
                      AgreementCase{"OffTheMeshEdge", {45, 2, 0.1f}, {0, -1, 0}, 20.0f, kAll, ""},
                      AgreementCase{"JustInsideTheMeshEdge", {39.99f, 2, -38.9f}, {0, -1, 0}, 20.0f, kAll, "Ground"},
                      AgreementCase{"JustOutsideTheMeshEdge", {40.05f, 2, -38.9f}, {0, -1, 0}, 20.0f, kAll, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RayAgreementTest, AgreesOnThousandsOfRaysBeforeAndAfterTheBodiesMove) { AgreeOnRandomRays(2500); }

// With many static props the casts go down the broadphase's tree instead of the world's list.
TEST_F(RayAgreementTest, AgreesWhenManyStaticPropsStandAround) {
    for (int i = 0; i < 90; ++i) {
        Object& post = engine.CreateObject("Post");
        const float a = 0.7f * float(i), r = 6.0f + 0.3f * float(i);
        post.transform().setPosition(Vec3(std::cos(a) * r, 1.0f, std::sin(a) * r));
        if (i % 3 == 0) post.Add<Collider>(ColliderDef{.shape = SphereShape{0.4f}});
        else post.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(0.3f, 2.0f, 0.3f)}});
    }
    engine.Frame(kStep);
    ASSERT_GT(world.stats().staticColliders, 64);
    AgreeOnRandomRays(1500);
    // The first post stands at (6, 1, 0).
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast(Vec3(6.0f, 1.0f, -3.0f), Vec3(0, 0, 1), 10.0f, hit));
    EXPECT_EQ(hit.object()->name, "Post");
}

TEST_F(RayAgreementTest, RaysFromOrTowardsNowhereMeetNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Bad {
        const char* name;
        Vec3 from, dir;
        float length;
    };
    const Bad cases[] = {
        {"NanOrigin", {nan, 2, 0}, {0, -1, 0}, 10.0f},      {"NanDirection", {0, 2, 0}, {0, nan, 0}, 10.0f},
        {"InfiniteOrigin", {0, inf, 0}, {0, -1, 0}, 10.0f}, {"InfiniteDirection", {0, 2, 0}, {0, -inf, 0}, 10.0f},
        {"NanLength", {0, 2, 0}, {0, -1, 0}, nan},          {"NegativeLength", {0, 2, 0}, {0, -1, 0}, -5.0f},
    };
    for (const Bad& k : cases) {
        RaycastHit hit;
        hit.distance = 123.0f;
        EXPECT_FALSE(world.Raycast(k.from, k.dir, k.length, hit)) << k.name;
        EXPECT_EQ(hit.collider, nullptr) << k.name;
        EXPECT_EQ(hit.distance, 0.0f) << k.name;
    }
    // The same ray made good hits the hills.
    RaycastHit hit;
    EXPECT_TRUE(world.Raycast(Vec3(0.3f, 2, 0.3f), Vec3(0, -1, 0), 10.0f, hit));
}

TEST_F(RayAgreementTest, FollowsAStaticColliderMovedByCode) {
    Object* wall = engine.FindObject("Wall");
    ASSERT_NE(wall, nullptr);
    wall->transform().setPosition(Vec3(10, 2, -20));
    engine.Frame(kStep);
    ExpectAgree(Vec3(10, 2, -30), Vec3(0, 0, 1), 30.0f, kAll, "moved wall");
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast(Vec3(10, 2, -30), Vec3(0, 0, 1), 30.0f, hit));
    EXPECT_EQ(hit.object()->name, "Wall");
    EXPECT_FALSE(world.Raycast(Vec3(-10, 2, 15), Vec3(0, 0, -1), 9.0f, hit));
    // A mesh too: the road lifted by three metres is met there, and no longer where it was.
    Object* road = engine.FindObject("Road");
    ASSERT_NE(road, nullptr);
    road->transform().setPosition(Vec3(3, 4.5f, -4));
    engine.Frame(kStep);
    ExpectAgree(Vec3(3, 8, -4), Vec3(0, -1, 0), 10.0f, kAll, "lifted road");
    ASSERT_TRUE(world.Raycast(Vec3(3, 8, -4), Vec3(0, -1, 0), 10.0f, hit));
    EXPECT_EQ(hit.object()->name, "Road");
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);
    ASSERT_TRUE(world.Raycast(Vec3(3, 4, -4), Vec3(0, -1, 0), 3.9f, hit));
    EXPECT_EQ(hit.object()->name, "Ground") << "nothing left at the road's old height";
}

// A collider moved on its body (a van's lid raised, the van itself still, its centre of mass
// given so the body's own pose does not change): the casts after the next step meet the lid
// where it is now, as Bullet does, and nothing where it was.
TEST_F(RayAgreementTest, FollowsAChildColliderMovedOnItsStillBody) {
    Object& van = engine.CreateObject("Van");
    van.transform().setPosition(Vec3(-20, 3, 25));
    van.transform().setRotation(glm::angleAxis(0.3f, Vec3(0, 1, 0)));
    van.Add<RigidBody>(RigidBodyDef{.mass = 800, .useGravity = false, .centerOfMass = Vec3(0)});
    van.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(2.0f, 1.0f, 4.0f)}});
    Object& lid = engine.CreateObject("Lid", &van);
    lid.transform().setLocalPosition(Vec3(0, 0.8f, 0));
    lid.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f, 0.4f, 1.0f)}});
    engine.Frame(kStep);
    auto above = [&] { return lid.transform().position() + Vec3(0, 6, 0); };
    const Vec3 was = lid.transform().position();
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast(above(), Vec3(0, -1, 0), 20.0f, hit));
    EXPECT_EQ(hit.object()->name, "Lid");
    const float before = hit.distance;
    ASSERT_TRUE(world.Raycast(was - Vec3(2, 0, 0), Vec3(1, 0, 0), 4.0f, hit));
    EXPECT_EQ(hit.object()->name, "Lid");

    const Vec3 vanAt = van.transform().position();
    lid.transform().setLocalPosition(Vec3(0, 1.6f, 0));
    engine.Frame(kStep);
    ASSERT_EQ(van.transform().position(), vanAt) << "the body stays put";
    ExpectAgree(above(), Vec3(0, -1, 0), 20.0f, kAll, "raised lid");
    ASSERT_TRUE(world.Raycast(above(), Vec3(0, -1, 0), 20.0f, hit));
    EXPECT_EQ(hit.object()->name, "Lid");
    EXPECT_NEAR(hit.distance, before, 1e-3f) << "measured from above the lid where it is now";
    ExpectAgree(was - Vec3(2, 0, 0), Vec3(1, 0, 0), 4.0f, kAll, "where the lid was");
    EXPECT_FALSE(world.Raycast(was - Vec3(2, 0, 0), Vec3(1, 0, 0), 4.0f, hit)) << hit.object()->name;
}

}  // namespace
