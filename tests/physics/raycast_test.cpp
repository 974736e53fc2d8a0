// Ray casts: nearest solid hit, layer masks (per collider, also inside a body), triggers
// ignored, and the hit's point, normal, distance, collider and object.
#include <gtest/gtest.h>

#include "support/physics_rig.h"

using namespace eng;
using namespace physics_rig;

namespace {

// Sizes are full extents, so the scene's tops under a ray at the origin are zone 8, roof 3, body
// 2.5 and ground 0; the expected distances are 10 minus these.
class RaycastTest : public ::testing::Test {
protected:
    Engine engine;
    // Must stay declared after engine, because its initializer adds the system to that engine.
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
    Object* car = nullptr;

    void SetUp() override {
        AddGround(engine, FlatMesh(50.0f, 10));
        // A trigger volume straddling the ray, and an opponent whose "Body" child is on
        // layer 8 while the car object itself is on layer 0.
        Object& zone = engine.CreateObject("Zone");
        zone.transform().setPosition(Vec3(0, 6, 0));
        zone.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(4.0f)}, .isTrigger = true});
        car = &engine.CreateObject("Opponent");
        car->transform().setPosition(Vec3(0, 2, 0));
        // Without gravity the car keeps its height of 2, so the expected distances hold even after
        // many frames.
        car->Add<RigidBody>(RigidBodyDef{.mass = 1000, .useGravity = false});
        Object& body = engine.CreateObject("Body", car);
        body.layer = 8;
        body.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(2.0f, 1.0f, 4.0f)}});
        Object& roof = engine.CreateObject("Roof", car);
        // Local to the car: the centre is at 2 + 0.75 = 2.75, and half of the 0.5 height puts the
        // top at 3.
        roof.transform().setLocalPosition(Vec3(0, 0.75f, 0));
        roof.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f, 0.5f, 1.0f)}});
    }
};

struct RayCase {
    const char* name;
    uint32_t mask;
    bool hits;
    // Name of the collider's own object, not of the car that carries the body; not read when a
    // miss is expected.
    const char* object;
    float distance;
};

class RaycastMaskTest : public RaycastTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastMaskTest, NearestHitOnTheMaskedLayersIgnoringTriggers) {
    RaycastHit hit;
    const bool got = world.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 40.0f, hit, GetParam().mask);
    ASSERT_EQ(got, GetParam().hits);
    if (!got) {
        EXPECT_EQ(hit.collider, nullptr);
        return;
    }
    ASSERT_NE(hit.object(), nullptr);
    EXPECT_EQ(hit.object()->name, GetParam().object);
    EXPECT_NEAR(hit.distance, GetParam().distance, 1e-3f);
    EXPECT_NEAR(hit.point.y, 10.0f - GetParam().distance, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // Roof and Body have no rigid body of their own, so the hit must report the one on their
    // parent.
    EXPECT_EQ(hit.rigidbody != nullptr, std::string(GetParam().object) != "Ground");
}

INSTANTIATE_TEST_SUITE_P(Masks, RaycastMaskTest,
                         ::testing::Values(RayCase{"All", kAllLayers, true, "Roof",
                                                   7.0f},  // the zone's top at 8 is passed through
                                           RayCase{"Layer8Only", 1u << 8, true, "Body", 7.5f},
                                           RayCase{"AllButLayer8", ~(1u << 8), true, "Roof", 7.0f},
                                           RayCase{"DefaultLayerOnly", 1u << 0, true, "Roof", 7.0f},
                                           RayCase{"Layer5Only", 1u << 5, false, "", 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, MaskSkipsABodyToReachTheGround) {
    // At x = 0.8 the ray clears the roof (up to 0.5) but crosses the body (up to 1). The direction
    // has length 2, yet the distance must still come out as 10 world units.
    RaycastHit hit;
    // Beside the roof, through the body's footprint: with layer 8 masked out, the ground.
    ASSERT_TRUE(world.Raycast(Vec3(0.8f, 10, 0), Vec3(0, -2, 0), 40.0f, hit, ~(1u << 8)));
    EXPECT_EQ(hit.object()->name, "Ground");
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
}

TEST_F(RaycastTest, LengthLimitsTheCast) {
    RaycastHit hit;
    // The ray stops at y = 3.1, just above the roof; 7.1 reaches 2.9. A zero direction must miss
    // whatever the length.
    EXPECT_FALSE(world.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 6.9f, hit));
    EXPECT_TRUE(world.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 7.1f, hit));
    EXPECT_FALSE(world.Raycast(Vec3(0, 10, 0), Vec3(0, 0, 0), 100.0f, hit));
}

TEST_F(RaycastTest, FollowsABodyAfterItMoves) {
    car->Get<RigidBody>()->setVelocity(Vec3(10, 0, 0));
    for (int i = 0; i < 50; ++i) engine.Frame(kStep);
    RaycastHit hit;
    // The body is 2 wide, so this hits only if the car has moved between 9 and 11 along x.
    ASSERT_TRUE(world.Raycast(Vec3(10, 10, 0), Vec3(0, -1, 0), 40.0f, hit, 1u << 8));
    EXPECT_EQ(hit.object()->name, "Body");
    // Ends at y = 1, below the body's underside at 1.5, so a collider left at the start would be
    // hit.
    EXPECT_FALSE(world.Raycast(Vec3(0, 10, 0), Vec3(0, -1, 0), 9.0f, hit, 1u << 8));
}

}  // namespace
