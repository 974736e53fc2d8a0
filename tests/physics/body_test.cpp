// Rigid bodies: falling and resting, drag, gravity, forces, the next-step rotation, moves by
// code, interpolation between steps and determinism.
#include <gtest/gtest.h>

#include <cmath>

#include "support/physics_rig.h"

using namespace eng;
using namespace physics_rig;

namespace {

class BodyTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kStep);
    }
};

TEST_F(BodyTest, FallsAndComesToRestOnAMesh) {
    // A bumpy mesh: the box must settle on the surface under it, not on a plane.
    AddGround(engine, GridMesh(20.0f, 20, [](float x, float z) { return 0.3f * std::sin(0.4f * x) + 0.1f * z; }));
    Object& box = AddBox(engine, "Crate", Vec3(0.5f, 3.0f, 0.5f), Vec3(1.0f), 50.0f);
    Steps(250);
    RigidBody* rb = box.Get<RigidBody>();
    EXPECT_LT(glm::length(rb->velocity()), 0.02f);
    // Resting on the surface: the lowest corner (measured against the ground under it)
    // touches within the contact slop and no corner has sunk in.
    auto ground = [](const Vec3& q) { return 0.3f * std::sin(0.4f * q.x) + 0.1f * q.z; };
    float lowest = 1e9f;
    for (int k = 0; k < 8; ++k) {
        const Vec3 c((k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f);
        const Vec3 w = box.transform().TransformPoint(c);
        lowest = std::min(lowest, w.y - ground(w));
    }
    EXPECT_NEAR(lowest, 0.0f, 0.03f);
    EXPECT_TRUE(rb->IsSleeping());
}

// A hull that fills its box loosely, as a car's body does: a 2 x 1 x 4 m box with every corner
// cut off 0.35 m along its edges (24 corners), plus points inside it.
std::vector<Vec3> ChamferedBlock() {
    const Vec3 h(1.0f, 0.5f, 2.0f);
    const float cut = 0.35f;
    std::vector<Vec3> p = {Vec3(0.0f), Vec3(0.2f, -0.1f, 0.5f)};
    for (int k = 0; k < 8; ++k) {
        const Vec3 s((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
        for (int axis = 0; axis < 3; ++axis) {
            Vec3 c = s * h;
            c[axis] -= s[axis] * cut;  // each corner becomes three points, one on each of its edges
            p.push_back(c);
        }
    }
    return p;
}

struct HullRestCase {
    const char* name;
    float tiltDegrees;  // about the long axis, at the drop
    float slope;        // rise of the ground per metre along x
    float bumps;        // amplitude of the ground's waves
};

class HullRestTest : public BodyTest, public ::testing::WithParamInterface<HullRestCase> {};

// A body whose hull is well inside its box must still meet the mesh under it: the narrow
// phase is skipped only while the hull is provably clear of every triangle near it.
TEST_P(HullRestTest, ALooselyBoxedHullSettlesOnTheMeshNotThroughIt) {
    const HullRestCase c = GetParam();
    auto ground = [c](float x, float z) { return c.slope * x + c.bumps * std::sin(0.5f * x) * std::cos(0.4f * z); };
    AddGround(engine, GridMesh(30.0f, 40, ground));
    // A car parked away from the drop: its wheels have the mesh's triangles sorted into the
    // grid the clearance test reads.
    AddCar(engine, CarDef{}, Vec3(20.0f, ground(20.0f, 20.0f), 20.0f), 0.0f, "Car");
    Object& o = engine.CreateObject("Block");
    o.transform().setPosition(Vec3(0.0f, 2.5f, 0.0f));
    o.transform().setRotation(glm::angleAxis(glm::radians(c.tiltDegrees), Vec3(0, 0, 1)));
    // No swept test: the contacts must come from the narrow phase alone.
    RigidBody& rb =
        o.Add<RigidBody>(RigidBodyDef{.mass = 800.0f, .drag = 0.5f, .angularDrag = 0.5f, .continuousCollision = false});
    const std::vector<Vec3> points = ChamferedBlock();
    o.Add<Collider>(ColliderDef{.shape = ConvexHullShape{points}, .material = {.friction = 1.0f}});
    Steps(400);
    EXPECT_LT(glm::length(rb.velocity()), 0.05f);
    // The lowest corner over the ground under it: touching within the contact slop, no
    // corner sunk into the mesh.
    float lowest = 1e9f;
    for (const Vec3& p : points) {
        const Vec3 w = o.transform().TransformPoint(p);
        lowest = std::min(lowest, w.y - ground(w.x, w.z));
    }
    EXPECT_NEAR(lowest, 0.0f, 0.04f);
}

INSTANTIATE_TEST_SUITE_P(Grounds, HullRestTest,
                         ::testing::Values(HullRestCase{"FlatLevel", 0.0f, 0.0f, 0.0f},
                                           HullRestCase{"TiltedOntoWaves", 25.0f, 0.0f, 0.25f},
                                           HullRestCase{"OntoASlope", 10.0f, 0.15f, 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
    float drag;
    int steps;
};

class DragTest : public BodyTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, EachStepScalesVelocityByOneOverOnePlusDragTimesStep) {
    Object& box = AddBox(engine, "Box", Vec3(0, 10, 0), Vec3(1.0f), 1.0f, false);
    RigidBody* rb = box.Get<RigidBody>();
    rb->setDrag(GetParam().drag);
    rb->setVelocity(Vec3(10.0f, 0, 0));
    Steps(GetParam().steps);
    const double expected = 10.0 * std::pow(1.0 / (1.0 + GetParam().drag * kStep), GetParam().steps);
    EXPECT_NEAR(rb->velocity().x, expected, 1e-4 * 10.0 + 1e-4 * expected);
}

INSTANTIATE_TEST_SUITE_P(Values, DragTest,
                         ::testing::Values(DragCase{0.0f, 50}, DragCase{0.4f, 50}, DragCase{1.4f, 25},
                                           DragCase{4.0f, 50}, DragCase{25.0f, 50}));

TEST_F(BodyTest, DragTwentyFiveNearlyStopsWithinASecond) {
    Object& box = AddBox(engine, "Box", Vec3(0, 10, 0), Vec3(1.0f), 1200.0f, false);
    RigidBody* rb = box.Get<RigidBody>();
    rb->setDrag(25.0f);
    rb->setVelocity(Vec3(0, 0, 30.0f));
    Steps(50);
    EXPECT_LT(glm::length(rb->velocity()), 0.01f);
}

TEST_F(BodyTest, GravitySwitch) {
    Object& floating = AddBox(engine, "Floating", Vec3(0, 10, 0), Vec3(1.0f), 1.0f, false);
    Object& falling = AddBox(engine, "Falling", Vec3(5, 10, 0), Vec3(1.0f), 1.0f, true);
    floating.Get<RigidBody>()->setVelocity(Vec3(1, 0, 0));
    Steps(50);
    EXPECT_NEAR(floating.transform().position().y, 10.0f, 1e-5f);
    EXPECT_NEAR(floating.transform().position().x, 1.0f, 1e-4f);
    // Semi-implicit Euler: after n steps y drops by g dt² n(n+1)/2.
    EXPECT_NEAR(falling.transform().position().y, 10.0f - 9.81f * kStep * kStep * 50 * 51 / 2, 1e-3f);
    // Switched off in flight, the body keeps the velocity it had.
    RigidBody* rb = falling.Get<RigidBody>();
    rb->setUseGravity(false);
    const float vy = rb->velocity().y;
    Steps(10);
    EXPECT_NEAR(rb->velocity().y, vy, 1e-4f);
}

struct ForceCase {
    const char* name;
    ForceMode mode;
    bool everyStep;
    float expectedSpeed;  // after one second, for a 4 kg body pushed with 8 units forward
};

class LocalForceTest : public BodyTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(LocalForceTest, PushesAlongTheBodysOwnAxes) {
    Object& box = AddBox(engine, "Box", Vec3(0, 10, 0), Vec3(1.0f), 4.0f, false);
    // Turned to face +x: its forward axis is world +x.
    box.transform().setRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)));
    RigidBody* rb = box.Get<RigidBody>();
    Steps(1);
    for (int i = 0; i < 50; ++i) {
        if (GetParam().everyStep || i == 0) rb->AddRelativeForce(Vec3(0, 0, 8.0f), GetParam().mode);
        Steps(1);
    }
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedSpeed, 1e-3f);
    EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 0.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Modes, LocalForceTest,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, true, 2.0f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, true, 8.0f},
                                           ForceCase{"Impulse", ForceMode::Impulse, false, 2.0f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, false, 8.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyTest, ForceAtAnOffsetPointAlsoTurnsTheBody) {
    Object& box = AddBox(engine, "Box", Vec3(0, 10, 0), Vec3(1.0f), 4.0f, false);
    RigidBody* rb = box.Get<RigidBody>();
    Steps(1);
    rb->AddForceAtPosition(Vec3(0, 0, 10.0f), box.transform().position() + Vec3(0.5f, 0, 0), ForceMode::Impulse);
    Steps(1);
    EXPECT_NEAR(rb->velocity().z, 2.5f, 1e-4f);
    // r × F = (0.5, 0, 0) × (0, 0, 10) = (0, -5, 0); a 1 m cube of 4 kg has I = 4/6.
    EXPECT_NEAR(rb->angularVelocity().y, -5.0f / (4.0f / 6.0f), 1e-2f);
}

TEST_F(BodyTest, MoveRotationTakesEffectAtTheNextStep) {
    Object& box = AddBox(engine, "Box", Vec3(1, 10, 2), Vec3(1.0f), 1.0f, false);
    RigidBody* rb = box.Get<RigidBody>();
    Steps(1);
    const Quat target = glm::angleAxis(glm::radians(135.0f), glm::normalize(Vec3(0.3f, 1, 0)));
    rb->setVelocity(Vec3(0, 0, 1.0f));
    rb->MoveRotation(target);
    // Not yet: the transform and the body keep the old rotation until the step.
    EXPECT_GT(std::fabs(glm::dot(box.transform().rotation(), Quat(1, 0, 0, 0))), 0.9999f);
    EXPECT_GT(std::fabs(glm::dot(rb->rotation(), Quat(1, 0, 0, 0))), 0.9999f);
    Steps(1);
    EXPECT_GT(std::fabs(glm::dot(box.transform().rotation(), target)), 0.99999f);
    EXPECT_GT(std::fabs(glm::dot(rb->rotation(), target)), 0.99999f);
    // The position is not touched and the velocity is kept.
    EXPECT_NEAR(box.transform().position().x, 1.0f, 1e-5f);
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(rb->angularVelocity()), 0.0f, 1e-6f);
}

TEST_F(BodyTest, TransformSetByCodeMovesTheBodyAndKeepsItsVelocity) {
    Object& box = AddBox(engine, "Box", Vec3(0, 10, 0), Vec3(1.0f), 1.0f, false);
    RigidBody* rb = box.Get<RigidBody>();
    rb->setVelocity(Vec3(2, 0, 0));
    Steps(5);
    box.transform().setPosition(Vec3(50, 20, 0));
    Steps(1);
    EXPECT_NEAR(box.transform().position().x, 50.0f + 2.0f * kStep, 1e-4f);
    EXPECT_NEAR(rb->position().y, 20.0f, 1e-4f);
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-5f);
}

TEST_F(BodyTest, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
    AddGround(engine, FlatMesh(50.0f, 10));
    Object& pusher = engine.CreateObject("Pusher");
    pusher.transform().setPosition(Vec3(-3, 0.5f, 0));
    pusher.Add<RigidBody>(RigidBodyDef{.mass = 1, .isKinematic = true});
    pusher.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1, 1, 2)}});
    Object& crate = AddBox(engine, "Crate", Vec3(0, 0.5f, 0), Vec3(1.0f), 10.0f);
    Steps(10);
    for (int i = 0; i < 150; ++i) {
        pusher.transform().setPosition(pusher.transform().position() + Vec3(2.0f * kStep, 0, 0));
        Steps(1);
    }
    EXPECT_NEAR(pusher.transform().position().x, -3.0f + 2.0f * kStep * 150, 1e-3f);
    EXPECT_NEAR(pusher.Get<RigidBody>()->velocity().x, 2.0f, 0.05f);
    // The crate was shoved ahead of the pusher.
    EXPECT_GT(crate.transform().position().x, pusher.transform().position().x + 0.9f);
}

TEST_F(BodyTest, CentreOfMassAndInertiaDefaultFromTheColliders) {
    Object& o = engine.CreateObject("Dumbbell");
    o.transform().setPosition(Vec3(0, 10, 0));
    RigidBody& rb = o.Add<RigidBody>(RigidBodyDef{.mass = 2.0f, .useGravity = false});
    Object& a = engine.CreateObject("A", &o);
    a.transform().setLocalPosition(Vec3(1, 0, 0));
    a.Add<Collider>(ColliderDef{.shape = SphereShape{0.5f}});
    Object& b = engine.CreateObject("B", &o);
    b.transform().setLocalPosition(Vec3(3, 0, 0));
    b.Add<Collider>(ColliderDef{.shape = SphereShape{0.5f}});
    Steps(1);
    EXPECT_NEAR(rb.centerOfMass().x, 2.0f, 1e-5f);
    // Two 1 kg balls 1 m from the centre: I about y and z = 2 × (0.4·0.25 + 1).
    EXPECT_NEAR(rb.inertiaTensor().y, 2.2f, 1e-3f);
    EXPECT_NEAR(rb.inertiaTensor().x, 0.2f, 1e-3f);
    rb.setCenterOfMass(Vec3(0.5f, 0, 0));
    Steps(1);
    EXPECT_NEAR(rb.worldCenterOfMass().x, 0.5f, 1e-4f);
}

// A collider on a child object follows the child when code moves it within the body, while
// the body itself keeps moving (so the child's world pose changes every step either way):
// moved, turned, put back where it was and moved again.
TEST_F(BodyTest, ChildColliderFollowsItsObjectMovedWithinAMovingBody) {
    Object& o = engine.CreateObject("Carrier");
    o.transform().setPosition(Vec3(0, 10, 0));
    RigidBody& rb = o.Add<RigidBody>(RigidBodyDef{.mass = 5.0f, .useGravity = false, .interpolate = false});
    o.Add<Collider>(ColliderDef{.shape = SphereShape{0.25f}});
    Object& arm = engine.CreateObject("Arm", &o);
    arm.transform().setLocalPosition(Vec3(2, 0, 0));
    arm.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f, 0.5f, 1.0f)}});
    Steps(1);
    rb.setVelocity(Vec3(0, 0, 2));
    rb.setAngularVelocity(Vec3(0.0f));
    // The arm's top straight below a point `local` of the body, seen from above.
    auto topAt = [&](const Vec3& local, float& top) {
        const Vec3 above = o.transform().TransformPoint(local) + Vec3(0, 5, 0);
        RaycastHit hit;
        if (!world.Raycast(above, Vec3(0, -1, 0), 10.0f, hit) || hit.object() != &arm) return false;
        top = hit.point.y - o.transform().position().y;
        return true;
    };
    struct Stage {
        const char* name;
        Vec3 position;
        Quat rotation;
        Vec3 probe;  // a point of the body over the arm's new place, not over the old one
        float top;   // the arm's top there, above the body's origin
    };
    const Quat flat(1, 0, 0, 0);
    const Quat onEnd = glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));  // 0.5 m wide, 1 m tall
    const Stage stages[] = {
        {"moved", Vec3(0, 0, 3), flat, Vec3(0, 0, 3.4f), 0.25f},
        {"turned", Vec3(0, 0, 3), onEnd, Vec3(0, 0, 3.4f), 0.5f},
        {"back", Vec3(2, 0, 0), flat, Vec3(2.4f, 0, 0), 0.25f},
        {"again", Vec3(0, 0, 3), flat, Vec3(0, 0, 3.4f), 0.25f},
    };
    Vec3 previousProbe(2.4f, 0, 0);
    for (const Stage& st : stages) {
        Steps(3);  // the body moves on with the arm where it was
        float top = 0.0f;
        ASSERT_TRUE(topAt(previousProbe, top)) << st.name;
        arm.transform().setLocalPosition(st.position);
        arm.transform().setLocalRotation(st.rotation);
        Steps(2);
        ASSERT_TRUE(topAt(st.probe, top)) << st.name;
        EXPECT_NEAR(top, st.top, 1e-3f) << st.name;
        if (glm::length(st.probe - previousProbe) > 1.0f) {
            EXPECT_FALSE(topAt(previousProbe, top)) << st.name << ": still where it was";
        }
        previousProbe = st.probe;
    }
    EXPECT_GT(o.transform().position().z, 0.5f);  // the body did move all along
}

// A collider lowered into the mesh on a body that itself stays put (no gravity, no speed, its
// centre of mass given): the body is no longer clear of the mesh, so the contact is found and
// pushes the body up and out; while the collider hung just above the mesh nothing touched.
TEST_F(BodyTest, AColliderLoweredIntoTheMeshOnAStillBodyMeetsIt) {
    AddGround(engine, GridMesh(20.0f, 20, [](float, float) { return 0.0f; }));
    Object& o = engine.CreateObject("Hover");
    o.transform().setPosition(Vec3(0.3f, 2.0f, 0.2f));
    RigidBody& rb = o.Add<RigidBody>(RigidBodyDef{.mass = 5.0f, .useGravity = false, .centerOfMass = Vec3(0)});
    o.Add<Collider>(ColliderDef{.shape = SphereShape{0.25f}});
    Object& foot = engine.CreateObject("Foot", &o);
    foot.transform().setLocalPosition(Vec3(0, -1.44f, 0));  // 6 cm over the ground: near it, not on it
    foot.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(1.0f)}});
    Steps(1);
    // A cast at the ground makes its grid, which the clearance test walks (as the wheels'
    // casts do in a race).
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast(Vec3(5, 5, 5), Vec3(0, -1, 0), 10.0f, hit));
    Steps(10);
    EXPECT_EQ(rb.velocity(), Vec3(0.0f)) << "clear of the ground";
    const Vec3 at = o.transform().position();
    foot.transform().setLocalPosition(Vec3(0, -1.8f, 0));  // its bottom 0.3 m into the ground
    Steps(30);
    EXPECT_GT(o.transform().position().y, at.y + 0.2f) << "pushed up out of the ground";
}

TEST_F(BodyTest, InterpolatedBodyMovesSmoothlyBetweenStepsAndStepsFromItsStepPose) {
    Object& box = AddBox(engine, "Box", Vec3(0, 10, 0), Vec3(1.0f), 1.0f, false);
    RigidBody* rb = box.Get<RigidBody>();
    rb->setInterpolate(true);
    rb->setVelocity(Vec3(10.0f, 0, 0));
    // A 144 Hz display over 50 Hz physics: each frame shows the pose one step behind the
    // game clock, so equal frame times give equal moves.
    const float frame = 1.0f / 144.0f;
    std::vector<float> shown;
    double t = 0;
    for (int i = 0; i < 300; ++i) {
        engine.Frame(frame);
        t += frame;
        shown.push_back(box.transform().position().x);
        if (t > 2 * kStep) {
            EXPECT_NEAR(shown.back(), 10.0 * (t - kStep), 2e-3) << "frame " << i;
        }
    }
    for (size_t i = 20; i < shown.size(); ++i) EXPECT_NEAR(shown[i] - shown[i - 1], 10.0f * frame, 2e-3f);
    // The simulation itself still holds the stepped pose.
    const double stepped = std::floor(t / kStep + 1e-6) * kStep;
    EXPECT_NEAR(rb->position().x, 10.0 * stepped, 1e-3);
}

TEST(PhysicsDeterminism, TwoIdenticalRunsGiveIdenticalPositions) {
    auto run = [] {
        Engine engine;
        engine.AddSystem<PhysicsWorld>(PhysicsDef{});
        AddGround(engine,
                  GridMesh(60.0f, 60, [](float x, float z) { return 0.2f * std::sin(0.3f * x) * std::cos(0.2f * z); }));
        Car car = AddCar(engine, CarDef{}, Vec3(0.0f, 0.3f, -20.0f));
        std::vector<Object*> boxes;
        for (int i = 0; i < 6; ++i)
            boxes.push_back(&AddBox(engine, "Box",
                                    Vec3(-3.0f + float(i), 2.0f + 0.8f * float(i), 10.0f + 0.3f * float(i)), Vec3(0.8f),
                                    40.0f));
        std::vector<Vec3> out;
        for (int step = 0; step < 600; ++step) {
            car.Drive(step < 300 ? 400.0f : -200.0f);
            car.Steer(12.0f * std::sin(float(step) * 0.02f));
            engine.Frame(kStep);
        }
        out.push_back(car.root->transform().position());
        out.push_back(car.body->velocity());
        for (Object* b : boxes) out.push_back(b->transform().position());
        return out;
    };
    const std::vector<Vec3> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].z, b[i].z) << i;
    }
    // The run did something: the car drove off.
    EXPECT_GT(glm::length(a[0] - Vec3(0.0f, 0.3f, -20.0f)), 10.0f);
}

}  // namespace
