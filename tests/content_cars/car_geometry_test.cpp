// The procedural car models: every style builds a sane mesh (closed, outward-facing, unit
// normals, within the triangle budget), deterministically, in the proportions of the car
// it stands for, with every decal landing on the body, and coarser levels that cost few draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "content/cars/car_model.h"

namespace {

using namespace content;
using cargeo::MeshBuilder;
using glm::vec3;

struct CarCase {
    const char* name;
    bool player;
    int index;
};
const CarCase kCars[] = {
    {"Peugeot207", true, 0},        {"HummerH2", true, 1},    {"NissanPathfinder", true, 2},
    {"FerrariCalifornia", true, 3}, {"MercedesSlr", true, 4}, {"LamborghiniAventador", true, 5},
    {"Opponent0", false, 0},        {"Opponent1", false, 1},  {"Opponent2", false, 2},
    {"Opponent3", false, 3},
};

const CarStyle& StyleOf(const CarCase& c) { return c.player ? PlayerCarStyle(c.index) : OpponentCarStyle(c.index); }

class CarModelTest : public testing::TestWithParam<CarCase> {
protected:
    const CarStyle& style() const { return StyleOf(GetParam()); }
};

std::string CaseName(const testing::TestParamInfo<CarCase>& info) { return info.param.name; }

// Directed edges between welded positions: on a closed surface whose faces all turn the
// same way, each edge a->b is matched by exactly as many b->a.
std::map<std::pair<std::tuple<int, int, int>, std::tuple<int, int, int>>, int> EdgeBalance(const MeshBuilder& mb) {
    auto key = [&](uint32_t v) {
        const vec3 p = mb.positions[v] * 2000.0f;  // half a millimetre
        return std::make_tuple(int(std::lround(p.x)), int(std::lround(p.y)), int(std::lround(p.z)));
    };
    std::map<std::pair<std::tuple<int, int, int>, std::tuple<int, int, int>>, int> balance;
    for (const auto& tris : mb.parts)
        for (size_t i = 0; i + 2 < tris.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                auto a = key(tris[i + size_t(k)]), b = key(tris[i + size_t((k + 1) % 3)]);
                if (a == b) continue;
                if (a < b) ++balance[{a, b}];
                else --balance[{b, a}];
            }
    return balance;
}

double SignedVolume(const MeshBuilder& mb) {
    double v = 0;
    for (const auto& tris : mb.parts)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const glm::dvec3 a = mb.positions[tris[i]], b = mb.positions[tris[i + 1]], c = mb.positions[tris[i + 2]];
            v += glm::dot(a, glm::cross(b, c)) / 6.0;
        }
    return v;
}

void ExpectSaneVertices(const MeshBuilder& mb) {
    ASSERT_EQ(mb.normals.size(), mb.positions.size());
    ASSERT_EQ(mb.colours.size(), mb.positions.size());
    for (size_t v = 0; v < mb.positions.size(); ++v) {
        const vec3& p = mb.positions[v];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "vertex " << v;
        ASSERT_NEAR(glm::length(mb.normals[v]), 1.0f, 1e-3f) << "vertex " << v;
    }
    for (const auto& tris : mb.parts) {
        ASSERT_EQ(tris.size() % 3, 0u);
        for (uint32_t i : tris) ASSERT_LT(i, mb.positions.size());
    }
}

TEST_P(CarModelTest, BodyIsFiniteWithUnitNormalsThatAgreeWithItsFaces) {
    const MeshBuilder mb = BuildCarBodyGeometry(style());
    ExpectSaneVertices(mb);
    // A smooth normal may lean off a small face at a crease, but the faces round a vertex
    // must on the whole agree with it.
    size_t faces = 0, agreeing = 0;
    for (const auto& tris : mb.parts)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const vec3 f = glm::cross(mb.positions[tris[i + 1]] - mb.positions[tris[i]],
                                      mb.positions[tris[i + 2]] - mb.positions[tris[i]]);
            if (glm::length(f) < 1e-8f) continue;
            ++faces;
            const vec3 n = mb.normals[tris[i]] + mb.normals[tris[i + 1]] + mb.normals[tris[i + 2]];
            if (glm::dot(n, f) > 0) ++agreeing;
        }
    EXPECT_GT(double(agreeing), 0.98 * double(faces));
}

TEST_P(CarModelTest, BodyWithoutDecalsIsClosedAndFacesOutwards) {
    CarStyle bare = style();
    bare.decals.clear();  // decals are open patches laid on the closed solids
    const MeshBuilder mb = BuildCarBodyGeometry(bare);
    int open = 0;
    for (const auto& [edge, count] : EdgeBalance(mb)) open += count != 0;
    EXPECT_EQ(open, 0);
    // Outward faces give a positive volume; a car fills a good part of its bounding box.
    const double volume = SignedVolume(mb);
    const double box = double(style().Length()) * 2.0 * double(style().body.halfWidth(0)) * double(style().Height());
    EXPECT_GT(volume, 0.3 * box);
    EXPECT_LT(volume, 1.0 * box);
}

TEST_P(CarModelTest, EveryDecalLandsOnTheBody) {
    CarStyle bare = style();
    bare.decals.clear();
    const size_t base = BuildCarBodyGeometry(bare).triangleCount();
    for (size_t i = 0; i < style().decals.size(); ++i) {
        CarStyle one = bare;
        one.decals = {style().decals[i]};
        EXPECT_GT(BuildCarBodyGeometry(one).triangleCount(), base) << "decal " << i << " of " << style().name;
    }
}

TEST_P(CarModelTest, HasGlassLightsAndWheelsWithinTheTriangleBudget) {
    const MeshBuilder body = BuildCarBodyGeometry(style());
    for (CarPart p : {CarPart::Paint, CarPart::Glass, CarPart::Headlight, CarPart::BrakeLight, CarPart::Underbody})
        EXPECT_FALSE(body.parts[size_t(p)].empty()) << "part " << int(p);
    const MeshBuilder wheel = BuildCarWheelGeometry(style(), false);
    EXPECT_FALSE(wheel.parts[size_t(CarPart::Tyre)].empty());
    EXPECT_FALSE(wheel.parts[size_t(CarPart::Rim)].empty());
    // Few thousand triangles a car, for the software renderer with ten cars on the grid.
    EXPECT_LT(body.triangleCount() + 4 * wheel.triangleCount(), 6500u);
}

TEST_P(CarModelTest, WheelFitsItsSizeAndFacesOutwardOnEachSide) {
    const CarWheelShape& wheel = style().wheels;
    for (bool left : {false, true}) {
        const MeshBuilder w = BuildCarWheelGeometry(style(), left);
        ExpectSaneVertices(w);
        float maxR = 0, minX = 1e9f, maxX = -1e9f;
        for (const vec3& p : w.positions) {
            maxR = std::max(maxR, std::hypot(p.y, p.z));
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        EXPECT_NEAR(maxR, wheel.radius, 0.01f);
        EXPECT_LE(maxX - minX, wheel.width + 0.01f);
        // The rim's faces turn to the outside of the car: +x on the right, -x on the left.
        vec3 sum(0.0f);
        const auto& rim = w.parts[size_t(CarPart::Rim)];
        for (size_t i = 0; i + 2 < rim.size(); i += 3)
            sum += glm::cross(w.positions[rim[i + 1]] - w.positions[rim[i]],
                              w.positions[rim[i + 2]] - w.positions[rim[i]]);
        EXPECT_GT(left ? -sum.x : sum.x, 0.0f);
    }
}

TEST_P(CarModelTest, SameStyleGivesTheSameMesh) {
    const MeshBuilder a = BuildCarBodyGeometry(style()), b = BuildCarBodyGeometry(style());
    ASSERT_EQ(a.positions.size(), b.positions.size());
    EXPECT_EQ(0, std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * sizeof(vec3)));
    EXPECT_EQ(0, std::memcmp(a.normals.data(), b.normals.data(), a.normals.size() * sizeof(vec3)));
    for (int p = 0; p < kCarPartCount; ++p) EXPECT_EQ(a.parts[size_t(p)], b.parts[size_t(p)]);
}

TEST_P(CarModelTest, MeshSpansTheStyleAndStandsOnItsWheels) {
    const MeshBuilder mb = BuildCarBodyGeometry(style());
    vec3 lo(1e9f), hi(-1e9f);
    for (const vec3& p : mb.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_NEAR(hi.z - lo.z, style().Length(), 0.06f);  // decals stand a little off the ends
    EXPECT_NEAR(hi.y, style().Height(), 0.03f);
    EXPECT_GT(lo.y, 0.1f);  // nothing scrapes the ground
    // The wheels sit inside the body's width, in their arches.
    EXPECT_LT(style().wheels.trackHalf + style().wheels.width * 0.5f, hi.x + 0.02f);
}

INSTANTIATE_TEST_SUITE_P(AllCars, CarModelTest, testing::ValuesIn(kCars), CaseName);

// The garage's cars in the proportions of the real ones: the Hummer tallest and widest,
// the Lamborghini lowest, the Peugeot shortest, the supercars long and low.
// Cars further off draw coarser meshes: the same submeshes (so the same materials, and
// brake lights that still glow), fewer triangles level by level, the same size.
TEST_P(CarModelTest, CoarserLevelsKeepThePartsAndTheSize) {
    const CarModel m = BuildCarModel(style());
    struct Set {
        const char* what;
        const std::shared_ptr<eng::Mesh>& full;
        const std::vector<eng::MeshLod>& lods;
    };
    const Set sets[] = {{"body", m.body, m.bodyLods},
                        {"left wheel", m.wheelLeft, m.wheelLeftLods},
                        {"right wheel", m.wheelRight, m.wheelRightLods}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.what);
        ASSERT_EQ(set.lods.size(), size_t(kCarDetailLevels - 1));
        size_t previous = set.full->triangleCount();
        float distance = 0;
        for (const eng::MeshLod& lod : set.lods) {
            ASSERT_TRUE(lod.mesh);
            EXPECT_GT(lod.distance, distance);
            distance = lod.distance;
            ASSERT_EQ(lod.mesh->subMeshCount(), set.full->subMeshCount());
            EXPECT_LT(double(lod.mesh->triangleCount()), 0.9 * double(previous));
            previous = lod.mesh->triangleCount();
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(lod.mesh->bounds().min[k], set.full->bounds().min[k], 0.05f) << k;
                EXPECT_NEAR(lod.mesh->bounds().max[k], set.full->bounds().max[k], 0.05f) << k;
            }
        }
    }
    const auto brake = std::find(m.bodyParts.begin(), m.bodyParts.end(), CarPart::BrakeLight);
    ASSERT_NE(brake, m.bodyParts.end());
    for (const eng::MeshLod& lod : m.bodyLods)
        EXPECT_FALSE(lod.mesh->triangles(int(brake - m.bodyParts.begin())).empty()) << lod.distance;
    // The physics hull does not follow the drawn detail.
    EXPECT_EQ(m.hullPoints, CarHullPoints(style()));
}

// Past the full level a car is a few draws: its parts baked into the gloss and matte
// submeshes with their own colours in the vertices, the brake lights (and the mid level's
// glass) on their own; the full level leaves the baked submeshes empty.
TEST_P(CarModelTest, CoarseLevelsBakeThePartColoursIntoFewDraws) {
    const CarModel m = BuildCarModel(style());
    auto drawn = [](const eng::Mesh& mesh) {
        int n = 0;
        for (int i = 0; i < mesh.subMeshCount(); ++i) n += !mesh.triangles(i).empty();
        return n;
    };
    ASSERT_EQ(m.body->subMeshCount(), int(m.bodyParts.size()) + kCarBakedSlots);
    ASSERT_EQ(m.bodyMaterials.size(), m.bodyParts.size() + kCarBakedSlots);
    EXPECT_EQ(m.bodyMaterials[m.bodyParts.size()], m.gloss);
    EXPECT_EQ(m.bodyMaterials[m.bodyParts.size() + 1], m.matte);
    ASSERT_EQ(m.wheelMaterials.size(), m.wheelParts.size() + kCarBakedSlots);
    for (const eng::Mesh* full : {m.body.get(), m.wheelLeft.get(), m.wheelRight.get()}) {
        const int slots = full->subMeshCount();
        EXPECT_TRUE(full->triangles(slots - 1).empty());
        EXPECT_TRUE(full->triangles(slots - 2).empty());
    }
    for (const auto& material : {m.gloss, m.matte}) {
        EXPECT_EQ(material->color, eng::Color(1, 1, 1, 1));
        EXPECT_FALSE(material->HasFloat("_Intensity"));
    }
    const int glossSlot = int(m.bodyParts.size()), matteSlot = glossSlot + 1;
    const eng::Vec3 paint = style().paint.body;
    for (size_t level = 0; level < m.bodyLods.size(); ++level) {
        SCOPED_TRACE(level + 1);
        const eng::Mesh& body = *m.bodyLods[level].mesh;
        EXPECT_LE(drawn(body), level == 0 ? 4 : 3);
        for (const auto* lods : {&m.wheelLeftLods, &m.wheelRightLods})
            EXPECT_LE(drawn(*(*lods)[level].mesh), level == 0 ? 2 : 1);
        // Every baked vertex is tinted by its part's colour; the paint's own hue shows on
        // many of them, the shade of the body scaling it.
        const auto& colours = body.colors();
        ASSERT_EQ(colours.size(), body.vertices().size());
        size_t painted = 0, baked = 0;
        for (int slot : {glossSlot, matteSlot}) {
            for (uint32_t v : body.triangles(slot)) {
                const eng::Vec3 c(colours[v]);
                ++baked;
                EXPECT_LE(std::max({c.r, c.g, c.b}), 1.0f + 1e-3f);
                const float f = glm::dot(c, paint) / glm::dot(paint, paint);
                if (f > 0.3f && glm::length(c - f * paint) < 0.02f) ++painted;
            }
        }
        EXPECT_GT(baked, 0u);
        EXPECT_GT(painted, baked / 10) << "paint " << paint.r << " " << paint.g << " " << paint.b;
    }
}

// The horizon level (also what the moving shadows draw of a car a few metres off) keeps
// the lofts' upper side and the brake lights, and leaves out the faces turned to the
// ground and what is too small to see from there.
TEST_P(CarModelTest, HorizonLevelKeepsTheUpperSideAndTheBrakeLights) {
    const MeshBuilder mb = BuildCarBodyGeometry(style(), kCarDetailLevels - 1);
    const MeshBuilder distant = BuildCarBodyGeometry(style(), kCarDetailLevels - 2);
    size_t up = 0;
    for (const auto& tris : mb.parts) {
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            const vec3 a = mb.positions[tris[i]], b = mb.positions[tris[i + 1]], c = mb.positions[tris[i + 2]];
            const vec3 n = glm::cross(b - a, c - a);
            if (glm::length(n) < 1e-12f) continue;
            EXPECT_GE(glm::normalize(n).y, -0.5f) << "triangle " << i / 3;
            up += glm::normalize(n).y > 0.5f;
        }
    }
    EXPECT_GT(up, 30u);
    EXPECT_FALSE(mb.parts[size_t(CarPart::BrakeLight)].empty());
    EXPECT_LT(double(mb.triangleCount()), 0.8 * double(distant.triangleCount()));
}

// Which submesh a part's triangles take at each level.
TEST(CarPartSlots, FollowTheLevel) {
    CarStyle shiny = PlayerCarStyle(0), satin = PlayerCarStyle(0);
    shiny.wheels.rimShine = 1.0f;
    satin.wheels.rimShine = 0.1f;
    struct Case {
        const CarStyle& style;
        CarPart part;
        int level;
        bool wheel;
        CarSlot want;
    };
    const Case cases[] = {
        {shiny, CarPart::Paint, 0, false, CarSlot::Own},       {shiny, CarPart::Trim, 0, false, CarSlot::Own},
        {shiny, CarPart::Paint, 1, false, CarSlot::Gloss},     {shiny, CarPart::Accent, 3, false, CarSlot::Gloss},
        {shiny, CarPart::Chrome, 2, false, CarSlot::Gloss},    {shiny, CarPart::Headlight, 1, false, CarSlot::Gloss},
        {shiny, CarPart::Glass, 1, false, CarSlot::Own},       {shiny, CarPart::Glass, 2, false, CarSlot::Gloss},
        {shiny, CarPart::BrakeLight, 1, false, CarSlot::Own},  {shiny, CarPart::BrakeLight, 3, false, CarSlot::Own},
        {shiny, CarPart::Trim, 1, false, CarSlot::Matte},      {shiny, CarPart::Grille, 3, false, CarSlot::Matte},
        {shiny, CarPart::Underbody, 2, false, CarSlot::Matte}, {shiny, CarPart::Tyre, 1, true, CarSlot::Matte},
        {shiny, CarPart::Rim, 1, true, CarSlot::Gloss},        {shiny, CarPart::Rim, 2, true, CarSlot::Matte},
        {shiny, CarPart::Rim, 2, false, CarSlot::Gloss},       {satin, CarPart::Rim, 1, true, CarSlot::Matte},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarPartSlot(c.style, c.part, c.level, c.wheel), c.want)
            << "part " << int(c.part) << " level " << c.level << " wheel " << c.wheel;
}

// The far wheel: a closed drum as wide and as round as the full wheel, its rim face
// darkened by the gaps between the spokes.
TEST_P(CarModelTest, SimpleWheelIsAClosedDrum) {
    const CarWheelShape& w = style().wheels;
    MeshBuilder mb = cargeo::BuildSimpleWheel(w, 8, 0.5f);
    mb.Finish();
    std::map<std::pair<size_t, size_t>, int> edges;
    vec3 lo(1e9f), hi(-1e9f);
    for (int p = 0; p < kCarPartCount; ++p) {
        const auto& tris = mb.parts[size_t(p)];
        for (size_t i = 0; i < tris.size(); i += 3) {
            for (int k = 0; k < 3; ++k) {
                lo = glm::min(lo, mb.positions[tris[i + k]]);
                hi = glm::max(hi, mb.positions[tris[i + k]]);
                // Edges by position, so separate rings of vertices still meet.
                auto key = [&](uint32_t v) {
                    const vec3 q = glm::round(mb.positions[v] * 1e4f);
                    return size_t(int64_t(q.x) * 73856093 ^ int64_t(q.y) * 19349663 ^ int64_t(q.z) * 83492791);
                };
                size_t a = key(tris[i + size_t(k)]), b = key(tris[i + size_t((k + 1) % 3)]);
                edges[{std::min(a, b), std::max(a, b)}]++;
            }
            const vec3 a = mb.positions[tris[i]], b = mb.positions[tris[i + 1]], c = mb.positions[tris[i + 2]];
            const vec3 n = glm::cross(b - a, c - a);
            EXPECT_GT(glm::dot(n, (a + b + c) / 3.0f), 0.0f) << "part " << p << " triangle " << i / 3;
        }
    }
    for (const auto& [edge, uses] : edges) EXPECT_EQ(uses % 2, 0);
    EXPECT_NEAR(hi.x - lo.x, w.width, 1e-4f);
    EXPECT_NEAR(hi.y, w.radius, 1e-4f);
    EXPECT_NEAR(lo.z, -w.radius, 1e-4f);
    ASSERT_FALSE(mb.parts[size_t(CarPart::Rim)].empty());
    for (uint32_t v : mb.parts[size_t(CarPart::Rim)]) EXPECT_FLOAT_EQ(mb.colours[v].r, 0.5f);
    for (uint32_t v : mb.parts[size_t(CarPart::Tyre)]) EXPECT_FLOAT_EQ(mb.colours[v].r, 1.0f);
}

TEST(CarStyles, ProportionsFollowTheRealCars) {
    struct Real {
        int car;
        float length, height;
    };
    const Real real[] = {{0, 4.03f, 1.47f}, {1, 4.82f, 2.01f}, {2, 4.74f, 1.78f},
                         {3, 4.56f, 1.31f}, {4, 4.66f, 1.26f}, {5, 4.78f, 1.14f}};
    for (const Real& r : real) {
        const CarStyle& s = PlayerCarStyle(r.car);
        EXPECT_NEAR(s.Length(), r.length, 0.08f) << s.name;
        EXPECT_NEAR(s.Height(), r.height, 0.1f) << s.name;
    }
    EXPECT_GT(PlayerCarStyle(1).wheels.radius, PlayerCarStyle(0).wheels.radius + 0.08f);
    EXPECT_GT(PlayerCarStyle(1).mass, PlayerCarStyle(5).mass);
}

TEST(CarStyles, NamesAndTagsOfTheScene) {
    const char* names[] = {"Player Car",   "Player Car 4", "Player Car 5",
                           "Player Car 2", "Player Car 3", "Player Car 6"};
    const char* garage[] = {"Peugeot 207",           "Hummer H2",
                            "Nissan Pathfinder",     "Ferrari California",
                            "Mercedes Benz Mclaren", "Lamborghini Aventador"};
    for (int n = 0; n < kPlayerCarCount; ++n) {
        EXPECT_STREQ(PlayerCarObjectName(n), names[n]);
        EXPECT_EQ(PlayerCarStyle(n).name, garage[n]);
    }
    EXPECT_STREQ(PlayerCarObjectName(6), "");
    const char* tags[] = {"EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3"};
    for (int n = 0; n < kOpponentCount; ++n) EXPECT_STREQ(OpponentCarTag(n), tags[n]);
    EXPECT_STREQ(OpponentCarTag(-1), "");
}

TEST(CarStyles, OpponentsWearDistinctLiveries) {
    for (int a = 0; a < kOpponentCount; ++a)
        for (int b = a + 1; b < kOpponentCount; ++b)
            EXPECT_GT(glm::length(OpponentCarStyle(a).paint.body - OpponentCarStyle(b).paint.body), 0.3f)
                << a << " " << b;
}

// ---------------------------------------------------------------------------
// The curve the profiles are drawn with
// ---------------------------------------------------------------------------
TEST(CarCurve, PassesThroughItsKeysAndHoldsBeyondThem) {
    const CarCurve c{{0.0f, 1.0f}, {1.0f, 3.0f}, {2.0f, 2.0f}, {4.0f, 2.0f}};
    EXPECT_FLOAT_EQ(c(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(c(1.0f), 3.0f);
    EXPECT_FLOAT_EQ(c(2.0f), 2.0f);
    EXPECT_FLOAT_EQ(c(-5.0f), 1.0f);
    EXPECT_FLOAT_EQ(c(9.0f), 2.0f);
    EXPECT_FLOAT_EQ(c(3.0f), 2.0f);  // a flat run stays flat
}

TEST(CarCurve, NeverOvershootsBetweenKeys) {
    // A roof line: a steep windscreen then a flat roof. A plain spline would bulge above
    // the roof just behind the windscreen.
    const CarCurve c{{0.0f, 0.9f}, {0.4f, 1.3f}, {0.5f, 1.4f}, {2.0f, 1.4f}, {2.1f, 1.0f}};
    for (float x = 0; x <= 2.1f; x += 0.01f) {
        EXPECT_LE(c(x), 1.4f + 1e-5f) << x;
        EXPECT_GE(c(x), 0.9f - 1e-5f) << x;
    }
    for (float x = 0; x < 0.5f; x += 0.01f) EXPECT_LE(c(x), c(x + 0.01f) + 1e-6f) << x;
}

TEST(CarCurve, KeysMayComeInAnyOrder) {
    const CarCurve a{{2.0f, 5.0f}, {0.0f, 1.0f}, {1.0f, 2.0f}}, b{{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 5.0f}};
    for (float x = -1; x <= 3; x += 0.25f) EXPECT_FLOAT_EQ(a(x), b(x));
}

// ---------------------------------------------------------------------------
// Geometry tools
// ---------------------------------------------------------------------------
TEST(CarGeometry, LoftOfRingsIsClosedWithOutwardFaces) {
    // A box-section tube: four rings of a square, counter-clockwise seen from +z.
    cargeo::LoftDef loft;
    for (float z : {0.0f, 1.0f, 2.0f}) loft.rings.push_back({{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
    for (bool faceted : {false, true}) {
        loft.faceted = faceted;
        MeshBuilder mb;
        cargeo::AddLoft(mb, loft);
        mb.Finish();
        int open = 0;
        for (const auto& [edge, count] : EdgeBalance(mb)) open += count != 0;
        EXPECT_EQ(open, 0);
        EXPECT_NEAR(SignedVolume(mb), 8.0, 1e-4);
    }
}

TEST(CarGeometry, DecalFollowsTheSurfaceAndFacesTheView) {
    // A unit sphere-ish body: project a patch from the front onto it.
    cargeo::LoftDef loft;
    for (int i = 0; i <= 16; ++i) {
        const float z = -1.0f + 2.0f * float(i) / 16.0f, r = std::sqrt(std::max(0.0025f, 1.0f - z * z));
        std::vector<vec3> ring;
        for (int k = 0; k < 24; ++k) {
            const float a = 6.2831853f * float(k) / 24.0f;
            ring.emplace_back(r * std::cos(a), r * std::sin(a), z);
        }
        loft.rings.push_back(ring);
    }
    MeshBuilder mb;
    cargeo::AddLoft(mb, loft);
    mb.Finish();
    const cargeo::Surface surface = cargeo::Surface::FromBuilder(mb, 0, uint32_t(mb.vertexCount()));
    MeshBuilder decal;
    cargeo::AddDecal(decal,
                     CarDecal{.part = CarPart::Headlight,
                              .view = CarView::Front,
                              .outline = cargeo::Rectangle({-0.3f, -0.3f}, {0.3f, 0.3f}),
                              .mirrored = false,
                              .lift = 0.01f,
                              .cell = 0.1f},
                     surface);
    ASSERT_GT(decal.triangleCount(), 20u);
    for (size_t v = 0; v < decal.positions.size(); ++v) {
        // Lifted off the surface by its lift, along the surface's normal.
        const auto under = cargeo::Raycast(surface, decal.positions[v], -decal.normals[v], 1.0f);
        ASSERT_TRUE(under) << v;
        EXPECT_NEAR(under->distance, 0.01f, 1e-3f);
        EXPECT_GT(decal.normals[v].z, 0.8f);
    }
    const auto& tris = decal.parts[size_t(CarPart::Headlight)];
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        EXPECT_GT(glm::cross(decal.positions[tris[i + 1]] - decal.positions[tris[i]],
                             decal.positions[tris[i + 2]] - decal.positions[tris[i]])
                      .z,
                  0.0f);
}

TEST(CarGeometry, RaycastFindsTheNearestHit) {
    cargeo::Surface s;
    for (float z : {1.0f, 3.0f}) {
        s.corners.insert(s.corners.end(), {{-1, -1, z}, {1, -1, z}, {0, 1, z}});
        s.normals.insert(s.normals.end(), 3, vec3(0, 0, -1));
    }
    const auto hit = cargeo::Raycast(s, {0, 0, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 6.0f, 1e-5f);
    EXPECT_FALSE(cargeo::Raycast(s, {5, 0, -5}, {0, 0, 1}));
    EXPECT_FALSE(cargeo::Raycast(s, {0, 0, -5}, {0, 0, 1}, 5.0f));
}

}  // namespace
