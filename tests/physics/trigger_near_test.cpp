// The trigger test's shortcuts: the volumes kept near a body's collider between steps, which
// must be looked up again whenever a volume appears, moves or goes, and the ball test that
// settles "apart" before the exact overlap test, which must never disagree with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../../engine/src/physics/world_impl.h"
#include "support/physics_rig.h"

using namespace eng;
using namespace eng::physics_detail;
using namespace physics_rig;

namespace {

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
    for (const btVector3& p :
         {btVector3(0.9f, 0.1f, 2.1f), btVector3(-0.9f, 0.1f, 2.1f), btVector3(0.8f, 0.6f, -1.9f),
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

// The separating axis test of two boxes written out in full, every axis in turn, as the
// overlap test of two boxes did before it learnt to stop at a centre inside the first box.
bool AllFifteenAxes(const btBoxShape& a, const btTransform& ta, const btBoxShape& b, const btTransform& tb) {
    const btVector3 ea = a.getHalfExtentsWithMargin(), eb = b.getHalfExtentsWithMargin();
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    btScalar r[3][3], absr[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = ra.getColumn(i).dot(rb.getColumn(j));
            absr[i][j] = std::fabs(r[i][j]) + btScalar(1e-6);
        }
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    const btScalar t[3] = {d.dot(ra.getColumn(0)), d.dot(ra.getColumn(1)), d.dot(ra.getColumn(2))};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ea[i] + (eb[0] * absr[i][0] + eb[1] * absr[i][1] + eb[2] * absr[i][2])) return false;
    for (int j = 0; j < 3; ++j) {
        const btScalar ra_ = ea[0] * absr[0][j] + ea[1] * absr[1][j] + ea[2] * absr[2][j];
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra_ + eb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra_ = ea[i1] * absr[i2][j] + ea[i2] * absr[i1][j];
            const btScalar rb_ = eb[j1] * absr[i][j2] + eb[j2] * absr[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra_ + rb_) return false;
        }
    }
    return true;
}

TEST(BoxBox, ACentreInsideTheFirstBoxGivesTheAnswerOfEveryAxis) {
    Lcg rnd{4242u};
    int inside = 0;
    for (int i = 0; i < 100000; ++i) {
        // Thin, long and tiny boxes; turned freely, or nearly square to each other (the
        // edge-by-edge axes then almost vanish and only the 1e-6 keeps them honest).
        auto extent = [&] { return std::pow(10.0f, rnd(-3.0f, 2.0f)); };
        const btBoxShape a(btVector3(extent(), extent(), extent()));
        const btBoxShape b(btVector3(extent(), extent(), extent()));
        btTransform ta = RandomPose(rnd, 50.0f), tb;
        if (i % 2) {
            btQuaternion q = ta.getRotation() * btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI * float(i % 4));
            q *= btQuaternion(btVector3(rnd(-1, 1), rnd(-1, 1), 1).normalized(), rnd(-1e-4f, 1e-4f));
            tb.setRotation(q);
        } else {
            tb.setRotation(RandomPose(rnd, 0).getRotation());
        }
        // The second centre inside the first box, often right at its faces.
        const btVector3 ea = a.getHalfExtentsWithMargin();
        btVector3 local;
        for (int k = 0; k < 3; ++k)
            local[k] = i % 3 ? rnd(-1, 1) * ea[k] : (rnd(0, 1) < 0.5f ? -1 : 1) * ea[k] * rnd(0.9999f, 1.0001f);
        tb.setOrigin(ta(local));
        const bool expected = AllFifteenAxes(a, ta, b, tb);
        ASSERT_EQ(ConvexOverlap(&a, ta, &b, tb), expected) << "case " << i;
        inside += expected;
        // And the same boxes placed anywhere near.
        tb.setOrigin(ta.getOrigin() + btVector3(rnd(-60, 60), rnd(-60, 60), rnd(-60, 60)) * rnd(0, 1));
        ASSERT_EQ(ConvexOverlap(&a, ta, &b, tb), AllFifteenAxes(a, ta, b, tb)) << "case " << i;
    }
    EXPECT_GT(inside, 50000);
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
            const btVector3 corner =
                t(btVector3(k & 1 ? e.x() : -e.x(), k & 2 ? e.y() : -e.y(), k & 4 ? e.z() : -e.z()));
            EXPECT_LE((corner - c).length(), r * 1.0001f + 1e-4f);
        }
        // The corners of a hull's bounds, margin included (what its test against a box reads
        // first), and so all its points.
        ASSERT_TRUE(BoundingBall(&hull, t, c, r));
        btVector3 mn, mx;
        hull.getAabb(btTransform::getIdentity(), mn, mx);
        for (int k = 0; k < 8; ++k) {
            const btVector3 corner =
                t(btVector3(k & 1 ? mx.x() : mn.x(), k & 2 ? mx.y() : mn.y(), k & 4 ? mx.z() : mn.z()));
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

INSTANTIATE_TEST_SUITE_P(
    Solids, NearVolumeShapes,
    ::testing::Values(ShapeCase{"Box", BoxShape{Vec3(1.0f, 0.6f, 1.0f)}}, ShapeCase{"Sphere", SphereShape{0.5f}},
                      ShapeCase{"Hull", ConvexHullShape{{Vec3(-0.5f, -0.3f, -0.5f), Vec3(0.5f, -0.3f, -0.5f),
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

TEST_F(NearVolumeTest, AnyOneOfManyStaticVolumesMovedIsSeen) {
    // The static volumes are watched several at a time; whichever one moves, in a full group
    // or among the last few, must be picked up on the next step.
    Log& log = StillBody(SphereShape{0.5f});
    std::vector<Object*> gates;
    for (int i = 0; i < 11; ++i) gates.push_back(&Gate(std::to_string(i), Vec3(20.0f * float(i + 1), 0, 0)));
    Steps(2);
    std::vector<std::string> expected;
    for (int i : {5, 0, 10, 7, 3, 9}) {
        gates[size_t(i)]->transform().setPosition(Vec3(0, 0, 0));
        Steps(1);
        expected.push_back("enter:" + std::to_string(i));
        EXPECT_EQ(log.events, expected);
        gates[size_t(i)]->transform().setPosition(Vec3(-20.0f, 0, 0));
        Steps(1);
        expected.push_back("exit:" + std::to_string(i));
        EXPECT_EQ(log.events, expected);
    }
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

// ---------------------------------------------------------------------------
// Handlers that take colliders away in the middle of the events
// ---------------------------------------------------------------------------
struct SwitchOffOther : Behaviour {
    int heard = 0;
    void OnTriggerEnter(Collider& o) override {
        ++heard;
        o.object().SetActive(false);
    }
    void OnCollisionEnter(const Collision& c) override {
        ++heard;
        c.object->SetActive(false);
    }
};

struct Count : Behaviour {
    int heard = 0;
    void OnTriggerEnter(Collider&) override { ++heard; }
    void OnCollisionEnter(const Collision&) override { ++heard; }
};

// A body whose only collider sits on a child object: switching the child off takes the
// collider away while the body, and its behaviour, stay. Telling the other half anyway
// would read the freed record of the collider (the sanitizer build catches that).
Object& BodyWithPart(Engine& engine, const char* name, const Vec3& at, const Vec3& velocity) {
    Object& body = engine.CreateObject(name);
    body.transform().setPosition(at);
    body.Add<RigidBody>(RigidBodyDef{.mass = 1, .useGravity = false}).setVelocity(velocity);
    Object& part = engine.CreateObject((std::string(name) + " part").c_str(), &body);
    part.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f)}});
    return body;
}

TEST_F(NearVolumeTest, TheOtherHalfOfAnEventIsNotToldOnceItsColliderIsGone) {
    // The volume hears the entry first and switches the entering collider off: the body's
    // behaviour must not then hear the same entry.
    Object& gate = Gate("Gate", Vec3(0, 0, 0));
    SwitchOffOther& gateSide = gate.Add<SwitchOffOther>();
    Object& body = BodyWithPart(engine, "Body", Vec3(-6, 0, 0), Vec3(5, 0, 0));
    Count& bodySide = body.Add<Count>();
    Steps(40);
    EXPECT_EQ(gateSide.heard, 1);
    EXPECT_EQ(bodySide.heard, 0);
    EXPECT_TRUE(body.activeSelf());
}

TEST_F(NearVolumeTest, TheOtherHalfOfAContactIsNotToldOnceItsColliderIsGone) {
    // Two boxes meet; the first registered hears the contact first and switches the other's
    // collider off.
    Object& a = AddBox(engine, "A", Vec3(-2, 0, 0), Vec3(1.0f), 1.0f, false);
    SwitchOffOther& first = a.Add<SwitchOffOther>();
    a.Get<RigidBody>()->setVelocity(Vec3(4, 0, 0));
    Object& b = BodyWithPart(engine, "B", Vec3(2, 0, 0), Vec3(-4, 0, 0));
    Count& second = b.Add<Count>();
    Steps(40);
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.heard, 0);
    EXPECT_TRUE(b.activeSelf());
}

}  // namespace
