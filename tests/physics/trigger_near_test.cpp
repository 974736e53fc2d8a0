// The trigger test's shortcuts: the volumes kept near a body's collider between steps, which
// must be looked up again whenever a volume appears, moves or goes, and the ball test that
// settles "apart" before the exact overlap test, which must never disagree with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../../engine/src/physics/world_impl.h"
#include "physics/physics_rig.h"

using namespace eng;
using namespace eng::physics_detail;
using namespace physics_rig;

namespace {

struct Lcg {
    uint32_t seed;
    float operator()(float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    }
};

btTransform RandomPose(Lcg& rnd, float spread) {
    btQuaternion q(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1), rnd(-1, 1));
    if (q.length2() < 1e-4f) q = btQuaternion::getIdentity();
    q.normalize();
    return btTransform(q, btVector3(rnd(-spread, spread), rnd(-spread, spread), rnd(-spread, spread)));
}

// ---------------------------------------------------------------------------
// The ball test against the exact one
// ---------------------------------------------------------------------------
TEST(BallBeyondBox, NeverSaysApartWhereTheExactTestFindsAnOverlap) {
    Lcg rnd{12345u};
    btConvexHullShape hull;
    for (const btVector3& p : {btVector3(0.9f, 0.1f, 2.1f), btVector3(-0.9f, 0.1f, 2.1f), btVector3(0.8f, 0.6f, -1.9f),
                               btVector3(-0.8f, 0.6f, -1.9f), btVector3(0.0f, -0.3f, 0.0f), btVector3(0.2f, 0.7f, 0.3f)})
        hull.addPoint(p);
    btSphereShape sphere(0.7f);
    btBoxShape car(btVector3(0.9f, 0.3f, 2.1f));
    const btCollisionShape* solids[] = {&car, &sphere, &hull};
    int apart = 0, overlapping = 0, beyond = 0;
    for (int i = 0; i < 60000; ++i) {
        const btBoxShape gate(btVector3(rnd(0.05f, 13.0f), rnd(0.05f, 4.0f), rnd(0.05f, 1.0f)));
        const btTransform gatePose = RandomPose(rnd, 1.0f);
        const btCollisionShape* solid = solids[i % 3];
        // Mostly near the gate's faces, where the two tests come closest to disagreeing.
        const btTransform solidPose = RandomPose(rnd, i % 2 ? 4.0f : 15.0f);
        btVector3 centre;
        btScalar radius;
        ASSERT_TRUE(BoundingBall(solid, solidPose, centre, radius));
        const bool exact = ConvexOverlap(&gate, gatePose, solid, solidPose);
        const bool ball = BallBeyondBox(centre, radius, gatePose, gate.getHalfExtentsWithMargin());
        ASSERT_FALSE(ball && exact) << "case " << i;
        (exact ? overlapping : apart) += 1;
        beyond += ball;
    }
    // Both answers turn up often, and the ball settles most of the pairs that are apart.
    EXPECT_GT(overlapping, 3000);
    EXPECT_GT(beyond, apart / 2);
}

TEST(BoundingBall, HoldsEveryPointTheOverlapTestsRead) {
    Lcg rnd{777u};
    btConvexHullShape hull;
    for (int i = 0; i < 12; ++i) hull.addPoint(btVector3(rnd(-2, 3), rnd(-1, 0.5f), rnd(-0.5f, 4)));
    btBoxShape box(btVector3(0.4f, 1.5f, 0.2f));
    btSphereShape sphere(0.3f);
    for (int i = 0; i < 50; ++i) {
        const btTransform t = RandomPose(rnd, 100.0f);
        btVector3 c;
        btScalar r;
        // A box's corners with its margin.
        ASSERT_TRUE(BoundingBall(&box, t, c, r));
        const btVector3 e = box.getHalfExtentsWithMargin();
        for (int k = 0; k < 8; ++k) {
            const btVector3 corner = t(btVector3(k & 1 ? e.x() : -e.x(), k & 2 ? e.y() : -e.y(), k & 4 ? e.z() : -e.z()));
            EXPECT_LE((corner - c).length(), r * 1.0001f + 1e-4f);
        }
        // The corners of a hull's bounds, margin included (what its test against a box reads
        // first), and so all its points.
        ASSERT_TRUE(BoundingBall(&hull, t, c, r));
        btVector3 mn, mx;
        hull.getAabb(btTransform::getIdentity(), mn, mx);
        for (int k = 0; k < 8; ++k) {
            const btVector3 corner = t(btVector3(k & 1 ? mx.x() : mn.x(), k & 2 ? mx.y() : mn.y(), k & 4 ? mx.z() : mn.z()));
            EXPECT_LE((corner - c).length(), r * 1.0001f + 1e-4f);
        }
        for (int k = 0; k < hull.getNumPoints(); ++k)
            EXPECT_LE((t(hull.getUnscaledPoints()[k]) - c).length(), r * 1.0001f + 1e-4f);
        ASSERT_TRUE(BoundingBall(&sphere, t, c, r));
        EXPECT_EQ(c, t.getOrigin());
        EXPECT_FLOAT_EQ(r, 0.3f);
    }
    // Shapes it knows nothing of get no ball.
    btCapsuleShape capsule(0.5f, 1.0f);
    btVector3 c;
    btScalar r;
    EXPECT_FALSE(BoundingBall(&capsule, btTransform::getIdentity(), c, r));
}

// ---------------------------------------------------------------------------
// The volumes kept near a body's collider
// ---------------------------------------------------------------------------
struct Log : Behaviour {
    std::vector<std::string> events;
    void OnTriggerEnter(Collider& o) override { events.push_back("enter:" + o.object().name); }
    void OnTriggerExit(Collider& o) override { events.push_back("exit:" + o.object().name); }
};

class NearVolumeTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kStep);
    }
    // A body resting in mid-air: it never moves, so only the volumes can change its overlaps.
    Log& StillBody(const ColliderShape& shape) {
        Object& o = engine.CreateObject("Body");
        o.Add<RigidBody>(RigidBodyDef{.mass = 1, .useGravity = false});
        o.Add<Collider>(ColliderDef{.shape = shape});
        return o.Add<Log>();
    }
    Object& Gate(const std::string& name, const Vec3& at, float yawDegrees = 0.0f) {
        Object& g = engine.CreateObject(name);
        g.transform().setPosition(at);
        g.transform().setRotation(glm::angleAxis(glm::radians(yawDegrees), Vec3(0, 1, 0)));
        g.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(6.0f, 4.0f, 0.5f)}, .isTrigger = true});
        return g;
    }
};

struct ShapeCase {
    const char* name;
    ColliderShape shape;
};

class NearVolumeShapes : public NearVolumeTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(NearVolumeShapes, AVolumeMovedByCodeIsMetWhereItNowIs) {
    Log& log = StillBody(GetParam().shape);
    // Near enough to be kept with the body's collider, far enough not to touch it.
    Object& gate = Gate("Gate", Vec3(0, 0, 2.5f));
    Steps(3);
    EXPECT_TRUE(log.events.empty());
    gate.transform().setPosition(Vec3(0, 0, 0.3f));
    Steps(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter:Gate"}));
    gate.transform().setPosition(Vec3(0, 0, -2.5f));
    Steps(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter:Gate", "exit:Gate"}));
    // Turned about the body: the same place, another orientation decides.
    gate.transform().setPosition(Vec3(0, 0, 1.5f));
    Steps(2);
    EXPECT_EQ(log.events.size(), 2u);
    gate.transform().setRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)));
    Steps(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter:Gate", "exit:Gate", "enter:Gate"}));
}

INSTANTIATE_TEST_SUITE_P(Solids, NearVolumeShapes,
                         ::testing::Values(ShapeCase{"Box", BoxShape{Vec3(1.0f, 0.6f, 1.0f)}},
                                           ShapeCase{"Sphere", SphereShape{0.5f}},
                                           ShapeCase{"Hull", ConvexHullShape{{Vec3(-0.5f, -0.3f, -0.5f),
                                                                              Vec3(0.5f, -0.3f, -0.5f),
                                                                              Vec3(0, 0.3f, 0.5f), Vec3(0, -0.3f, 0.5f)}}},
                                           ShapeCase{"Capsule", CapsuleShape{0.4f, 1.0f, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NearVolumeTest, VolumesAddedAndRemovedAfterTheBodySettledCount) {
    Log& log = StillBody(BoxShape{Vec3(1.0f)});
    Object& far = Gate("Far", Vec3(0, 0, 2.0f));
    Steps(3);
    EXPECT_TRUE(log.events.empty());
    Gate("Added", Vec3(0.5f, 0, 0), 30.0f);
    Steps(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter:Added"}));
    // The kept list must not hold on to a volume that is gone; the others still count.
    engine.Destroy(&far);
    Steps(2);
    Object& back = Gate("Back", Vec3(0, 0, -0.2f));
    Steps(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter:Added", "enter:Back"}));
    back.transform().setPosition(Vec3(0, 0, 3.0f));
    Steps(2);
    EXPECT_EQ(log.events.back(), "exit:Back");
}

TEST_F(NearVolumeTest, LayersIgnoredLaterStillDecide) {
    Log& log = StillBody(BoxShape{Vec3(1.0f)});
    Object& gate = Gate("Gate", Vec3(0, 0, 2.5f));
    gate.layer = 9;
    Steps(3);
    world.IgnoreLayerCollision(0, 9, true);
    gate.transform().setPosition(Vec3(0, 0, 0));
    Steps(2);
    EXPECT_TRUE(log.events.empty());
    world.IgnoreLayerCollision(0, 9, false);
    Steps(2);
    EXPECT_EQ(log.events, (std::vector<std::string>{"enter:Gate"}));
}

}  // namespace
