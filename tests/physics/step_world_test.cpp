// The physics world's Bullet step leaves out what cannot do anything for the bodies of the
// moment (the motion predicted for sweeps, zero damping, the islands and the solver when
// nothing touches). Every test here runs the same scene in Bullet's own world and in ours
// and wants the same bits after every step, whichever way the step went.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../../engine/src/physics/world_impl.h"

using namespace eng;

namespace {

uint32_t Bits(btScalar f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Bullet's pieces, one set per world.
template <class World>
struct Rig {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    World world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    bool awakeGround = false;

    Rig() {
        world.setGravity(btVector3(0, 0, 0));
        world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    }
    ~Rig() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& s : statics) world.removeCollisionObject(s.get());
    }
    // A body like ours: a box in a compound, off its centre, with uneven inertia.
    btRigidBody& Body(const btVector3& at, const btVector3& v, const btVector3& w, float mass, bool compound = true) {
        auto box = std::make_unique<btBoxShape>(btVector3(0.9f, 0.3f, 2.1f));
        btCollisionShape* shape = box.get();
        shapes.push_back(std::move(box));
        if (compound) {
            auto c = std::make_unique<btCompoundShape>();
            c->addChildShape(btTransform(btQuaternion(0.1f, 0.2f, 0.0f), btVector3(0, 0.2f, -0.1f)), shape);
            shape = c.get();
            shapes.push_back(std::move(c));
        }
        btVector3 inertia(0, 0, 0);
        if (mass > 0) inertia = btVector3(900.0f, 1300.0f, 450.0f) * (mass / 1000.0f);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        auto b = std::make_unique<btRigidBody>(ci);
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(btVector3(0, 0, 0));
        b->setCenterOfMassTransform(btTransform(btQuaternion(0.3f, -0.2f, 0.1f), at));
        b->setLinearVelocity(v);
        b->setAngularVelocity(w);
        b->forceActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(b.get());
        bodies.push_back(std::move(b));
        return *bodies.back();
    }
    void Ground() {
        // A slab, not a plane: a plane's bounds reach everywhere, so everything would always
        // have a pair (and a manifold) with it.
        auto plane = std::make_unique<btBoxShape>(btVector3(50.0f, 1.0f, 50.0f));
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(plane.get());
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1.0f, 0)));
        o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        o->forceActivationState(awakeGround ? ACTIVE_TAG : ISLAND_SLEEPING);  // asleep, as the physics world adds them
        world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        shapes.push_back(std::move(plane));
        statics.push_back(std::move(o));
    }
};

using Plain = Rig<btDiscreteDynamicsWorld>;
using Ours = Rig<StepWorld>;

// The same scene in both worlds, stepped with the same pushes; compared bit for bit.
template <class Build, class Push>
void ExpectSameSteps(int steps, Build build, Push push) {
    Plain a;
    Ours b;
    build(a);
    build(b);
    ASSERT_EQ(a.bodies.size(), b.bodies.size());
    for (int s = 0; s < steps; ++s) {
        push(a, s);
        push(b, s);
        a.world.stepSimulation(0.02f, 0, 0.02f);
        b.world.stepSimulation(0.02f, 0, 0.02f);
        for (size_t i = 0; i < a.bodies.size(); ++i) {
            const btRigidBody& x = *a.bodies[i];
            const btRigidBody& y = *b.bodies[i];
            auto same = [&](const btVector3& p, const btVector3& q, const char* what) {
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(Bits(p[k]), Bits(q[k])) << what << " of body " << i << " at step " << s;
            };
            same(x.getWorldTransform().getOrigin(), y.getWorldTransform().getOrigin(), "position");
            for (int r = 0; r < 3; ++r)
                same(x.getWorldTransform().getBasis()[r], y.getWorldTransform().getBasis()[r], "basis");
            same(x.getInterpolationWorldTransform().getOrigin(), y.getInterpolationWorldTransform().getOrigin(),
                 "predicted position");
            same(x.getLinearVelocity(), y.getLinearVelocity(), "velocity");
            same(x.getAngularVelocity(), y.getAngularVelocity(), "spin");
            ASSERT_EQ(x.getActivationState(), y.getActivationState()) << "body " << i << " at step " << s;
            ASSERT_EQ(Bits(x.getDeactivationTime()), Bits(y.getDeactivationTime()));
            ASSERT_EQ(Bits(x.getHitFraction()), Bits(y.getHitFraction()));
        }
        ASSERT_EQ(a.dispatcher.getNumManifolds(), b.dispatcher.getNumManifolds()) << "step " << s;
    }
}

TEST(StepWorld, SpinningBodiesAloneMoveAsInBullet) {
    // Tumbling about uneven axes: the gyroscopic impulse the solver adds is all that changes
    // their spin, and it must come out the same without the solver.
    auto build = [](auto& rig) {
        rig.Body(btVector3(0, 5, 0), btVector3(20, 0.5f, -3), btVector3(2.0f, 7.0f, -1.0f), 1200.0f);
        rig.Body(btVector3(40, 5, 0), btVector3(-1, 0, 25), btVector3(-0.3f, 0.1f, 11.0f), 900.0f);
        rig.Body(btVector3(-40, 5, 9), btVector3(0, 0, 0), btVector3(0, -4.0f, 0.0f), 300.0f, false);
        rig.Body(btVector3(0, 5, 80), btVector3(0, 0, 0), btVector3(0, 0, 0), 0.0f)
            .setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    };
    // Forces and torques applied through Bullet, and a kinematic body moved each step.
    auto push = [](auto& rig, int s) {
        rig.bodies[0]->applyCentralForce(btVector3(300.0f * float(s % 7), -50.0f, 10.0f));
        rig.bodies[1]->applyTorque(btVector3(0, 400.0f, -80.0f * float(s % 3)));
        btTransform t = rig.bodies[3]->getWorldTransform();
        t.setOrigin(t.getOrigin() + btVector3(0.05f, 0, 0));
        rig.bodies[3]->setWorldTransform(t);
    };
    ExpectSameSteps(300, build, push);
    Ours probe;
    build(probe);
    probe.world.stepSimulation(0.02f, 0, 0.02f);
    EXPECT_EQ(probe.world.solvesSkipped(), 1u);  // the test above took the short way
}

TEST(StepWorld, DampedAndSweptBodiesMoveAsInBullet) {
    auto build = [](auto& rig) {
        btRigidBody& damped = rig.Body(btVector3(0, 5, 0), btVector3(10, 0, 0), btVector3(1, 2, 3), 800.0f);
        damped.setDamping(0.3f, 0.6f);
        // A convex body fast enough to be swept: Bullet's predicted contacts must be made.
        btRigidBody& bullet = rig.Body(btVector3(20, 5, 0), btVector3(0, 0, 300), btVector3(0, 0, 0), 5.0f, false);
        bullet.setCcdMotionThreshold(0.05f);
        bullet.setCcdSweptSphereRadius(0.2f);
    };
    ExpectSameSteps(100, build, [](auto&, int) {});
}

TEST(StepWorld, BodiesThatTouchTakeBulletsWholeStep) {
    // A box dropped on the ground: alone at first, then contacts, bounces and rest.
    auto build = [](auto& rig) {
        rig.Ground();
        rig.Body(btVector3(0, 4.0f, 0), btVector3(1, 0, 0), btVector3(0.5f, 0, 0.2f), 100.0f);
        rig.Body(btVector3(30, 3, 0), btVector3(0, 0, 0), btVector3(0, 1, 0), 50.0f);
    };
    auto push = [](auto& rig, int) { rig.bodies[0]->applyCentralForce(btVector3(0, -981.0f, 0)); };
    ExpectSameSteps(250, build, push);
    Ours probe;
    build(probe);
    for (int s = 0; s < 250; ++s) {
        push(probe, s);
        probe.world.stepSimulation(0.02f, 0, 0.02f);
    }
    EXPECT_GT(probe.world.solvesSkipped(), 0u);
    EXPECT_LT(probe.world.solvesSkipped(), 250u);
    EXPECT_LT(probe.bodies[0]->getWorldTransform().getOrigin().y(), 1.0f);  // landed
}

TEST(StepWorld, BodiesTakenOutAndAwakeStaticsKeepBulletsOrder) {
    // Several bodies driving into each other over the ground, one of them taken out half way
    // (the world's array then changes order), with the ground added asleep or awake: the
    // bounds are updated, and the pairs found, in Bullet's order all along.
    for (bool awake : {false, true}) {
        auto build = [awake](auto& rig) {
            rig.awakeGround = awake;
            rig.Ground();
            for (int i = 0; i < 5; ++i)
                rig.Body(btVector3(6.0f * float(i), 1.0f, 0), btVector3(i % 2 ? -4.0f : 4.0f, 0, 0.3f * float(i)),
                         btVector3(0, 0.5f * float(i), 0), 100.0f + 40.0f * float(i));
        };
        auto push = [](auto& rig, int s) {
            for (auto& b : rig.bodies) b->applyCentralForce(btVector3(0, -9.81f / b->getInvMass(), 0));
            if (s == 40) rig.world.removeRigidBody(rig.bodies[1].get());
        };
        ExpectSameSteps(120, build, push);
    }
}

TEST(StepWorld, BodiesThatMayFallAsleepTakeBulletsWholeStep) {
    // Only the islands put a body to sleep (and wake the others of its island).
    auto build = [](auto& rig) {
        rig.Body(btVector3(0, 3, 0), btVector3(0.05f, 0, 0), btVector3(0, 0, 0), 50.0f)
            .forceActivationState(ACTIVE_TAG);
        rig.Body(btVector3(1.5f, 3, 0), btVector3(0, 0, 0), btVector3(0, 0.01f, 0), 50.0f)
            .forceActivationState(ACTIVE_TAG);
        rig.Body(btVector3(9, 3, 0), btVector3(3, 0, 0), btVector3(0, 2, 0), 50.0f);
    };
    ExpectSameSteps(200, build, [](auto&, int) {});
    Ours probe;
    build(probe);
    for (int s = 0; s < 200; ++s) probe.world.stepSimulation(0.02f, 0, 0.02f);
    EXPECT_EQ(probe.bodies[0]->getActivationState(), ISLAND_SLEEPING);
    EXPECT_EQ(probe.world.solvesSkipped(), 0u);
}

TEST(StepWorld, SkipsTheSolverOnlyWhileNothingTouches) {
    Ours rig;
    rig.Ground();
    btRigidBody& body = rig.Body(btVector3(0, 3, 0), btVector3(0, 0, 0), btVector3(0, 0, 0), 100.0f);
    body.setLinearVelocity(btVector3(0, -2.0f, 0));
    uint64_t skippedBeforeContact = 0;
    for (int s = 0; s < 100; ++s) {
        body.applyCentralForce(btVector3(0, -981.0f, 0));  // its weight: it stays down once landed
        rig.world.stepSimulation(0.02f, 0, 0.02f);
        if (rig.dispatcher.getNumManifolds() == 0) skippedBeforeContact = rig.world.solvesSkipped();
    }
    // Falling, it was alone; once its pair with the ground has a manifold, never again.
    EXPECT_GT(skippedBeforeContact, 0u);
    EXPECT_EQ(rig.world.solvesSkipped(), skippedBeforeContact);
    EXPECT_GT(rig.dispatcher.getNumManifolds(), 0);
}

}  // namespace

namespace {

TEST(StepWorld, RemovedBodiesAreForgotten) {
    // The kinematic bodies' list must let go of a body taken out of the world, whichever
    // way it was taken out, or the next step reads freed memory (the sanitizer build says so).
    Ours rig;
    btRigidBody& moving = rig.Body(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 0), 10.0f);
    for (int i = 0; i < 2; ++i) {
        btRigidBody& k = rig.Body(btVector3(5, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0), 0.0f);
        k.setCollisionFlags(k.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    rig.world.stepSimulation(0.02f, 0, 0.02f);
    rig.world.removeRigidBody(rig.bodies[1].get());
    rig.world.removeCollisionObject(rig.bodies[2].get());
    rig.bodies.resize(1);
    for (int s = 0; s < 3; ++s) rig.world.stepSimulation(0.02f, 0, 0.02f);
    EXPECT_EQ(rig.world.getNumCollisionObjects(), 1);
    EXPECT_NEAR(moving.getWorldTransform().getOrigin().x(), 0.08f, 1e-5f);
}

}  // namespace
