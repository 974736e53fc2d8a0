// The wheel collider on a four-wheel car: resting, driving, steering, braking, skidding,
// parking and cornering, measured against what the physics says they should be.
#include <gtest/gtest.h>

#include <cmath>

#include "support/physics_rig.h"

using namespace eng;
using namespace physics_rig;

namespace {

class CarTest : public ::testing::Test {
protected:
    Engine engine;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});

    void SetUp() override { AddGround(engine, FlatMesh(400.0f, 80)); }
    void Run(float seconds) {
        const int n = int(std::lround(seconds / kStep));
        for (int i = 0; i < n; ++i) engine.Frame(kStep);
    }
    template <class F>
    void Run(float seconds, F&& everyStep) {
        const int n = int(std::lround(seconds / kStep));
        for (int i = 0; i < n; ++i) {
            everyStep();
            engine.Frame(kStep);
        }
    }
    static float RollingRpm(float speed, float radius) { return speed / (2.0f * 3.14159265f * radius) * 60.0f; }
};

struct RestCase {
    const char* name;
    Vec3 centerOfMass;
    float target;
};

class CarRestTest : public CarTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(CarRestTest, RestsAtTheSpringsStaticCompression) {
    CarDef carDef;
    carDef.centerOfMass = GetParam().centerOfMass;
    carDef.target = GetParam().target;
    Car car = AddCar(engine, carDef, Vec3(0.0f, 0.05f, 0.0f));
    Run(4.0f);
    for (WheelCollider* w : car.wheel) {
        EXPECT_TRUE(w->isGrounded());
        EXPECT_NEAR(w->compression(), carDef.target * carDef.travel, 0.004f) << w->object().name;
    }
    EXPECT_LT(car.Speed(), 0.002f);
    EXPECT_GT(car.root->transform().up().y, 0.999f);
    float shares = 0.0f;
    for (WheelCollider* w : car.wheel) shares += w->sprungMass();
    EXPECT_NEAR(shares, carDef.mass, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(CentresOfMass, CarRestTest,
                         ::testing::Values(RestCase{"centred", Vec3(0, 0.35f, 0), 0.5f},
                                           RestCase{"forward", Vec3(0, 0.1f, 1.0f), 0.5f},
                                           RestCase{"offSide", Vec3(0.7f, 0.1f, 1.0f), 0.5f},
                                           RestCase{"softTarget", Vec3(0, 0.35f, 0), 0.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarTest, AcceleratesUnderMotorTorqueWithRpmMatchingGroundSpeed) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    Run(1.0f);
    const float torque = 300.0f;  // per front wheel
    car.Drive(torque);
    Run(5.0f);
    const float r = car.wheel[0]->radius();
    // Push of the tyres minus rolling resistance, over five seconds.
    const float expected = (2.0f * torque / r / 1200.0f - 0.015f * 9.81f) * 5.0f;
    EXPECT_NEAR(car.Speed(), expected, 0.1f * expected);
    const Vec3 forward = car.root->transform().forward();
    EXPECT_GT(glm::dot(car.body->velocity(), forward), 0.0f);
    // The free wheels roll; the driven ones turn a little faster, by the slip ratio at which
    // the forward curve gives the push (about 0.3 of the load here: 6 to 7 %).
    const float speed = car.Speed();
    EXPECT_NEAR(car.wheel[2]->rpm(), RollingRpm(speed, r), 0.01f * RollingRpm(speed, r));
    EXPECT_GT(car.wheel[0]->rpm(), 1.03f * RollingRpm(speed, r));
    EXPECT_LT(car.wheel[0]->rpm(), 1.10f * RollingRpm(speed, r));
    car.Drive(0.0f);
    Run(1.0f);
    for (WheelCollider* w : car.wheel)
        EXPECT_NEAR(w->rpm(), RollingRpm(car.Speed(), r), 0.01f * RollingRpm(car.Speed(), r)) << w->object().name;
}

TEST_F(CarTest, WheelSpinsUpFasterThanTheGroundWhenTorqueExceedsGrip) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    Run(1.0f);
    car.Drive(3000.0f);
    Run(0.5f);
    const float ground = RollingRpm(car.Speed(), car.wheel[0]->radius());
    EXPECT_GT(car.wheel[0]->rpm(), 2.0f * ground + 100.0f);
    WheelHit hit;
    ASSERT_TRUE(car.wheel[0]->GetGroundHit(hit));
    EXPECT_GT(hit.forwardSlip, 2.0f);
}

struct SteerCase {
    float steer;
    float sign;
};

class CarSteerTest : public CarTest, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(CarSteerTest, TurnsTowardsTheSteerAngle) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    Run(0.5f);
    car.body->setVelocity(Vec3(0, 0, 5.0f));
    // Hold about 5 m/s while steering.
    Run(4.0f, [&] {
        car.Steer(GetParam().steer);
        car.Drive(car.Speed() < 5.0f ? 150.0f : 0.0f);
    });
    // A right turn rotates forward (+z) towards +x: positive about +y.
    const float yawRate = car.body->angularVelocity().y;
    EXPECT_GT(GetParam().sign * yawRate, 0.0f);
    EXPECT_GT(GetParam().sign * YawDegrees(*car.root), 30.0f);
    EXPECT_GT(GetParam().sign * car.root->transform().position().x, 2.0f);
    // At low speed the car follows the steered wheels' geometry: yaw rate = v tan(d) / L.
    const float geometric = car.Speed() * std::tan(glm::radians(std::fabs(GetParam().steer))) / 2.6f;
    EXPECT_NEAR(std::fabs(yawRate), geometric, 0.25f * geometric);
}

INSTANTIATE_TEST_SUITE_P(Directions, CarSteerTest, ::testing::Values(SteerCase{12.0f, 1.0f}, SteerCase{-12.0f, -1.0f}));

TEST_F(CarTest, StopsUnderBrakeTorque) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    Run(0.5f);
    const float v0 = 20.0f;
    car.body->setVelocity(Vec3(0, 0, v0));
    Run(0.2f);  // the wheels spin up to the ground speed
    const Vec3 start = car.root->transform().position();
    car.Brake(2500.0f);
    Run(6.0f);
    EXPECT_LT(car.Speed(), 0.01f);
    for (WheelCollider* w : car.wheel) EXPECT_NEAR(w->rpm(), 0.0f, 0.5f);
    const float d = glm::length(car.root->transform().position() - start);
    // Between locked tyres (asymptote 0.5) and perfect braking at the peak (1.0).
    EXPECT_GT(d, v0 * v0 / (2.0f * 1.05f * 9.81f));
    EXPECT_LT(d, v0 * v0 / (2.0f * 0.45f * 9.81f));
}

TEST_F(CarTest, WheelInTheAirReportsNoContactAndNoSlip) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f, 30.0f, 0.0f));
    car.body->setVelocity(Vec3(3.0f, 0.0f, 10.0f));
    car.Drive(200.0f);
    Run(0.3f);
    for (WheelCollider* w : car.wheel) {
        EXPECT_FALSE(w->isGrounded());
        EXPECT_EQ(w->compression(), 0.0f);
        WheelHit hit;
        hit.sidewaysSlip = 99.0f;
        EXPECT_FALSE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.sidewaysSlip, 0.0f);
        EXPECT_EQ(hit.forwardSlip, 0.0f);
        EXPECT_EQ(hit.collider, nullptr);
    }
    // Motor torque spins a wheel that touches nothing.
    EXPECT_GT(car.wheel[0]->rpm(), 100.0f);
    EXPECT_NEAR(car.wheel[2]->rpm(), 0.0f, 1e-3f);
}

TEST_F(CarTest, SkiddingWheelReportsSidewaysSlipAboveTwelve) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    Run(1.0f);
    // Thrown sideways at 20 m/s, as in a hard drift.
    car.body->setVelocity(Vec3(20.0f, 0.0f, 0.0f));
    Run(0.1f);
    for (WheelCollider* w : car.wheel) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit)) << w->object().name;
        EXPECT_GT(std::fabs(hit.sidewaysSlip), 12.0f) << w->object().name;
        EXPECT_NEAR(std::fabs(hit.sidewaysSlip), std::fabs(glm::dot(car.body->velocity(), hit.sidewaysDir)), 1.5f);
        EXPECT_NEAR(glm::dot(hit.point - w->transform().position(), Vec3(0, 1, 0)),
                    -(w->radius() + w->suspensionDistance() - w->compression()), 0.03f);
    }
    // The tyres scrub the slide off; the car does not roll over.
    Run(3.0f);
    EXPECT_LT(car.Speed(), 1.0f);
    EXPECT_GT(car.root->transform().up().y, 0.95f);
}

TEST_F(CarTest, ParkedCarStaysPutForAMinute) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    const Vec3 start = car.root->transform().position();
    Run(60.0f);
    const Vec3 moved = car.root->transform().position() - start;
    EXPECT_LT(std::hypot(moved.x, moved.z), 0.01f);
    EXPECT_LT(std::fabs(moved.y), 0.01f);
    EXPECT_LT(car.Speed(), 1e-3f);
}

TEST_F(CarTest, BrakedCarHoldsOnASlope) {
    // A second ground tilted 8 degrees about x, far from the flat one.
    const float slope = std::tan(glm::radians(8.0f));
    Object& hill = AddGround(engine, GridMesh(50.0f, 10, [&](float, float z) { return z * slope; }), "Hill");
    hill.transform().setPosition(Vec3(1000.0f, 0.0f, 0.0f));
    CarDef carDef;
    Car car = AddCar(engine, carDef, Vec3(1000.0f, 0.1f, 0.0f));
    car.root->transform().setRotation(glm::angleAxis(-std::atan(slope), Vec3(1, 0, 0)));
    car.Brake(1500.0f);
    Run(2.0f);
    const Vec3 start = car.root->transform().position();
    Run(30.0f);
    EXPECT_LT(glm::length(car.root->transform().position() - start), 0.01f);
}

// A fine road laid over coarse terrain in one mesh (triangles of 0.5 m and of 40 m): the
// wheels stand on whichever surface is higher, whichever size its triangles are.
struct LayeredCase {
    const char* name;
    float fine;
    float coarse;
};

class CarLayeredGroundTest : public CarTest, public ::testing::WithParamInterface<LayeredCase> {};

TEST_P(CarLayeredGroundTest, WheelsStandOnTheHigherSurfaceOfOneMesh) {
    const LayeredCase& c = GetParam();
    auto mesh = GridMesh(60.0f, 3, [&](float, float) { return c.coarse; });
    auto fine = GridMesh(6.0f, 24, [&](float, float) { return c.fine; });
    const uint32_t base = uint32_t(mesh->vertices.size());
    mesh->vertices.insert(mesh->vertices.end(), fine->vertices.begin(), fine->vertices.end());
    for (uint32_t i : fine->indices) mesh->indices.push_back(base + i);
    Object& ground = AddGround(engine, mesh, "Layered");
    ground.transform().setPosition(Vec3(2000.0f, 0.0f, 0.0f));
    const float top = std::max(c.fine, c.coarse);
    Car car = AddCar(engine, CarDef{}, Vec3(2000.0f, top + 0.05f, 0.0f));
    Run(3.0f);
    for (WheelCollider* w : car.wheel) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit)) << w->object().name;
        EXPECT_NEAR(hit.point.y, top, 1e-3f) << w->object().name;
        EXPECT_EQ(&hit.collider->object(), &ground);
    }
    EXPECT_NEAR(car.root->transform().position().y, top, 0.03f);
    EXPECT_LT(car.Speed(), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, CarLayeredGroundTest,
                         ::testing::Values(LayeredCase{"roadAboveTerrain", 0.3f, 0.0f},
                                           LayeredCase{"terrainAboveRoad", 0.0f, 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chassis of a car on its wheels rides clear of the ground, and the world skips its
// contact tests while it does; turned over, the same chassis must land on the ground.
TEST_F(CarTest, CarTurnedOverLandsOnItsRoofInsteadOfFallingThrough) {
    struct ContactLog : Behaviour {
        int begins = 0;
        std::string other;
        void OnCollisionEnter(const Collision& c) override {
            ++begins;
            other = c.object->name;
        }
    };
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f));
    auto& log = car.root->Add<ContactLog>();
    Run(1.0f);
    EXPECT_EQ(log.begins, 0);
    car.root->transform().setPosition(Vec3(0.0f, 1.5f, 0.0f));
    car.root->transform().setRotation(glm::angleAxis(glm::pi<float>(), Vec3(0, 0, 1)));
    Run(3.0f);
    EXPECT_GE(log.begins, 1);
    EXPECT_EQ(log.other, "Ground");
    // Upside down, the body box (0.6 m tall, its centre 0.65 m from the origin) lies flat.
    EXPECT_NEAR(car.root->transform().position().y, 0.65f + 0.3f, 0.05f);
    EXPECT_LT(car.root->transform().up().y, -0.99f);
    EXPECT_LT(car.Speed(), 0.05f);
    for (WheelCollider* w : car.wheel) EXPECT_FALSE(w->isGrounded()) << w->object().name;
}

// Laid on its side (the wheels then find no ground), turned across the world's axes and
// tipped, the body box meets the ground corner first; the skipped chassis checks must not
// let it sink in.
TEST_F(CarTest, CarTippedOnItsSideLandsOnTheBodyBoxCorner) {
    struct ContactLog : Behaviour {
        int begins = 0;
        void OnCollisionEnter(const Collision&) override { ++begins; }
    };
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f), 90.0f);
    auto& log = car.root->Add<ContactLog>();
    Run(1.0f);
    EXPECT_EQ(log.begins, 0);
    Object& bodyBox = *car.root->FindChild("Body");
    const Quat tipped = glm::angleAxis(glm::radians(60.0f), Vec3(0, 1, 0)) *
                        glm::angleAxis(glm::radians(20.0f), Vec3(1, 0, 0)) *  // nose down
                        glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1));   // on its side
    car.root->transform().setRotation(tipped);
    car.body->setVelocity(Vec3(0.0f));
    car.body->setAngularVelocity(Vec3(0.0f));
    auto lowestCorner = [&] {
        float lowest = 1e9f;
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner(i & 1 ? 0.9f : -0.9f, i & 2 ? 0.3f : -0.3f, i & 4 ? 2.1f : -2.1f);
            lowest = std::min(lowest, bodyBox.transform().TransformPoint(corner).y);
        }
        return lowest;
    };
    // Lift it so its lowest corner starts 0.2 m up.
    car.root->transform().setPosition(car.root->transform().position() + Vec3(0, 0.2f - lowestCorner(), 0));
    float deepest = 1e9f;
    Run(1.0f, [&] { deepest = std::min(deepest, lowestCorner()); });
    EXPECT_GE(log.begins, 1);
    EXPECT_GT(deepest, -0.05f);
}

TEST_F(CarTest, SteadyOneGCornerStaysUpright) {
    CarDef carDef;
    carDef.sideStiffness = 1.5f;
    carDef.antiRoll = 8000.0f;
    Car car = AddCar(engine, carDef, Vec3(0.0f));
    Run(0.5f);
    const float v = 20.0f, g = 9.81f;
    car.body->setVelocity(Vec3(0, 0, v));
    float minUp = 1.0f, sumLateral = 0.0f, slipMax = 0.0f;
    int samples = 0, step = 0;
    Run(14.0f, [&] {
        // Speed held by the motor, yaw rate steered towards g / v (a 1 g circle).
        const float speed = car.Speed();
        car.Drive(std::clamp((v - speed) * 800.0f, -800.0f, 800.0f));
        const float yawRate = car.body->angularVelocity().y;  // a right turn
        const float steer = car.wheel[0]->steerAngle + (g / v - yawRate) * 4.0f;
        car.Steer(std::clamp(steer, 0.0f, 30.0f));
        if (++step > 500) {
            minUp = std::min(minUp, car.root->transform().up().y);
            sumLateral += std::fabs(yawRate) * speed;
            ++samples;
            for (WheelCollider* w : car.wheel) {
                WheelHit hit;
                if (w->GetGroundHit(hit)) slipMax = std::max(slipMax, std::fabs(hit.sidewaysSlip));
            }
        }
    });
    ASSERT_GT(samples, 0);
    EXPECT_GT(sumLateral / float(samples), 0.9f * g);
    EXPECT_GT(minUp, std::cos(glm::radians(12.0f)));
    EXPECT_LT(slipMax, 12.0f);  // cornering hard is not a skid
    for (WheelCollider* w : car.wheel) EXPECT_TRUE(w->isGrounded()) << w->object().name;
}

// The wheels keep a list of the static colliders near them between steps: one that appears
// under them, one moved there or away by code, and one reached by driving must each be
// stood on as soon as it is there.
// A wall the wheels rub against is not ground under them: pushed off it, a car would lean
// away, see the wall as still more ground, and roll over onto it.
TEST_F(CarTest, AWallBesideTheWheelsIsNotGround) {
    for (const char* shape : {"box", "mesh"}) {
        SCOPED_TRACE(shape);
        Engine e;
        e.AddSystem<PhysicsWorld>(PhysicsDef{});
        AddGround(e, FlatMesh(400.0f, 80));
        const CarDef def;
        // The wall's face cuts 6 cm into the right wheels, from below the ground to 1.2 m.
        const float face = def.halfTrack + def.radius - 0.06f;
        Object& wall = e.CreateObject("Wall");
        if (std::string(shape) == "box") {
            wall.transform().setPosition(Vec3(face + 0.15f, 0.3f, 0.0f));
            wall.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(0.3f, 1.8f, 20.0f)}});
        } else {
            auto m = std::make_shared<TriangleMesh>();
            m->vertices = {{face, -0.6f, -10}, {face, 1.2f, -10}, {face, 1.2f, 10}, {face, -0.6f, 10}};
            m->indices = {0, 1, 2, 0, 2, 3};
            wall.Add<Collider>(ColliderDef{.shape = MeshShape{m}});
        }
        // Leaning 25 degrees away from the wall on its left wheels, the right ones against
        // the wall: it should fall back onto all four.
        Car car = AddCar(e, def, Vec3(0.0f));
        car.root->transform().setRotation(QuatFromEuler({0, 0, 25}));
        car.root->transform().setPosition(Vec3(0.2f, 0.35f, 0.0f));
        car.Brake(1500.0f);
        int onTheWall = 0;
        for (int i = 0; i < 150; ++i) {
            e.Frame(kStep);
            for (WheelCollider* w : car.wheel) {
                WheelHit hit;
                if (w->GetGroundHit(hit) && hit.collider && hit.collider->object().name == "Wall") ++onTheWall;
            }
        }
        EXPECT_EQ(onTheWall, 0) << "wheel steps standing on the wall";
        EXPECT_GT(car.root->transform().up().y, 0.99f) << "back on its four wheels";
    }
}

TEST_F(CarTest, WheelsStandOnStaticCollidersAddedMovedOrReached) {
    // The plank starts far away, so the wheels' first list of what is near leaves it out.
    Object& plank = engine.CreateObject("Plank");
    plank.transform().setPosition(Vec3(0.0f, 0.05f, 150.0f));
    plank.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(4.0f, 0.1f, 40.0f)}});
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f, 0.0f, 0.0f));
    car.Brake(1500.0f);
    Run(1.0f);
    auto groundOfAll = [&]() -> std::string {
        std::string name;
        for (WheelCollider* w : car.wheel) {
            WheelHit hit;
            if (!w->GetGroundHit(hit) || !hit.collider) return "(none)";
            const std::string n = hit.collider->object().name;
            if (!name.empty() && n != name) return "(mixed)";
            name = n;
        }
        return name;
    };
    ASSERT_EQ(groundOfAll(), "Ground");
    const float restY = car.root->transform().position().y;

    // Moved under all four wheels by code (10 cm thick), then away again.
    plank.transform().setPosition(Vec3(0.0f, 0.05f, 0.0f));
    Run(1.0f);
    EXPECT_EQ(groundOfAll(), "Plank");
    EXPECT_NEAR(car.root->transform().position().y, restY + 0.1f, 0.02f);
    plank.transform().setPosition(Vec3(0.0f, 0.05f, 150.0f));
    Run(1.0f);
    EXPECT_EQ(groundOfAll(), "Ground");
    EXPECT_NEAR(car.root->transform().position().y, restY, 0.02f);

    // A new board appears under them.
    Object& board = engine.CreateObject("Board");
    board.transform().setPosition(Vec3(0.0f, 0.1f, 0.0f));
    board.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(4.0f, 0.2f, 8.0f)}});
    Run(1.0f);
    EXPECT_EQ(groundOfAll(), "Board");
    EXPECT_NEAR(car.root->transform().position().y, restY + 0.2f, 0.02f);
    board.transform().setPosition(Vec3(50.0f, 0.1f, 0.0f));
    Run(1.0f);
    ASSERT_EQ(groundOfAll(), "Ground");

    // Driven forwards onto the plank, placed with its near end 25 m ahead, well past the
    // room the list keeps around the wheels.
    plank.transform().setPosition(Vec3(0.0f, 0.05f, 45.0f));
    car.Brake(0.0f);
    bool stoodOnPlank = false;
    Run(8.0f, [&] {
        const float z = car.root->transform().position().z;
        car.Drive(z < 35.0f ? 400.0f : 0.0f);
        car.Brake(z < 35.0f ? 0.0f : 3000.0f);
        stoodOnPlank |= groundOfAll() == "Plank";
    });
    EXPECT_TRUE(stoodOnPlank);
    EXPECT_GT(car.root->transform().position().z, 35.0f);
    EXPECT_EQ(groundOfAll(), "Plank");
}

// The wheels' load shares follow the rig: a wheel moved on the car or a new mass gives the
// shares a car built that way from the start has, and until then they stay put.
TEST_F(CarTest, LoadSharesFollowTheRigWhenItChanges) {
    Car car = AddCar(engine, CarDef{}, Vec3(0.0f, 0.0f, 0.0f));
    car.Brake(1500.0f);
    Run(1.0f);
    float before[4];
    for (int k = 0; k < 4; ++k) before[k] = car.wheel[k]->sprungMass();
    EXPECT_NEAR(before[0] + before[1] + before[2] + before[3], 1200.0f, 0.5f);
    Run(1.0f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(car.wheel[k]->sprungMass(), before[k]);

    // The rear axle moved back by half a metre: the front wheels carry more.
    for (int k = 2; k < 4; ++k) {
        Transform& t = car.wheel[k]->object().transform();
        t.setLocalPosition(t.localPosition() - Vec3(0.0f, 0.0f, 0.5f));
    }
    Run(0.1f);
    Engine other;
    other.AddSystem<PhysicsWorld>(PhysicsDef{});
    AddGround(other, FlatMesh(400.0f, 80));
    Car built = AddCar(other, CarDef{}, Vec3(0.0f, 0.0f, 0.0f));
    for (int k = 2; k < 4; ++k) {
        Transform& t = built.wheel[k]->object().transform();
        t.setLocalPosition(t.localPosition() - Vec3(0.0f, 0.0f, 0.5f));
    }
    other.Frame(kStep);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(car.wheel[k]->sprungMass(), built.wheel[k]->sprungMass(), 0.01f) << k;
    EXPECT_GT(car.wheel[0]->sprungMass(), before[0] + 20.0f);

    // A heavier car: every share grows with it.
    car.body->setMass(1800.0f);
    Run(0.1f);
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(car.wheel[k]->sprungMass(), built.wheel[k]->sprungMass() * 1.5f, 0.02f) << k;
        sum += car.wheel[k]->sprungMass();
    }
    EXPECT_NEAR(sum, 1800.0f, 0.5f);

    // The centre of mass moved 30 cm forwards: the shares balance about the new one.
    car.body->setCenterOfMass(Vec3(0.0f, 0.35f, 0.3f));
    Run(0.1f);
    float weight = 0.0f, moment = 0.0f;
    for (int k = 0; k < 4; ++k) {
        weight += car.wheel[k]->sprungMass();
        moment += car.wheel[k]->sprungMass() * car.wheel[k]->object().transform().localPosition().z;
    }
    EXPECT_NEAR(weight, 1800.0f, 0.5f);
    EXPECT_NEAR(moment / weight, 0.3f, 0.01f);
}

// A wheel right under the car's object takes its frame from what the rig keeps; one under a
// hub in between works it out from the transforms every step. Driven and steered alike,
// the two cars go the same way.
TEST(CarRigTest, WheelsUnderAHubDriveLikeWheelsRightUnderTheCar) {
    struct Run {
        Engine engine;
        PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
        Car car;
        explicit Run(bool hubs) {
            AddGround(engine, FlatMesh(400.0f, 80));
            car = AddCar(engine, CarDef{}, Vec3(0.0f, 0.0f, 0.0f), 20.0f);
            if (!hubs) return;
            for (WheelCollider* w : car.wheel) {
                Object& hub = engine.CreateObject("Hub", car.root);
                w->object().transform().SetParent(&hub.transform());
            }
        }
    } direct(false), hubs(true);
    for (int i = 0; i < 400; ++i) {
        for (Run* r : {&direct, &hubs}) {
            r->car.Drive(i < 250 ? 300.0f : 0.0f);
            r->car.Steer(i < 100 ? 0.0f : (i < 250 ? 15.0f : -10.0f));
            r->engine.Frame(kStep);
        }
    }
    const Vec3 a = direct.car.root->transform().position(), b = hubs.car.root->transform().position();
    EXPECT_GT(glm::length(a), 20.0f);  // it did drive, and turn
    EXPECT_LT(glm::length(a - b), 0.02f);
    EXPECT_NEAR(YawDegrees(*direct.car.root), YawDegrees(*hubs.car.root), 0.2f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(direct.car.wheel[k]->compression(), hubs.car.wheel[k]->compression(), 1e-3f);
}

// The contact found at the start of a step is carried along with the car's move over the
// step, so that it lies under the wheel where the wheel now is; it is carried when read,
// which must give the very same numbers however seldom it is read.
TEST(CarContactTest, ContactMovesWithTheCarAndReadsTheSameHoweverSeldomRead) {
    struct Run {
        Engine engine;
        PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});
        Car car;
        Run() {
            AddGround(engine, FlatMesh(400.0f, 80));
            car = AddCar(engine, CarDef{.interpolate = false}, Vec3(0.0f, 0.0f, -150.0f));
            car.body->setVelocity(Vec3(0.0f, 0.0f, 20.0f));
        }
        void Step(int i) {
            car.Drive(250.0f);
            car.Steer(i > 100 ? 8.0f : 0.0f);
            engine.Frame(kStep);
        }
    } everyStep, everyFifth;
    int compared = 0;
    for (int i = 0; i < 300; ++i) {
        everyStep.Step(i);
        everyFifth.Step(i);
        for (int k = 0; k < 4; ++k) {
            WheelHit a;
            ASSERT_TRUE(everyStep.car.wheel[k]->GetGroundHit(a)) << "step " << i;
            // Under the wheel as it is after the step (not interpolated): the car covers 40 cm a step.
            const Vec3 at = everyStep.car.wheel[k]->object().transform().position();
            EXPECT_LT(glm::length(glm::vec2(a.point.x - at.x, a.point.z - at.z)), 0.05f) << "step " << i;
            if (i % 5 != 4) continue;
            WheelHit b, again;
            ASSERT_TRUE(everyFifth.car.wheel[k]->GetGroundHit(b));
            ASSERT_TRUE(everyFifth.car.wheel[k]->GetGroundHit(again));
            EXPECT_EQ(a.point, b.point) << "step " << i;
            EXPECT_EQ(a.forwardDir, b.forwardDir) << "step " << i;
            EXPECT_EQ(a.sidewaysDir, b.sidewaysDir) << "step " << i;
            EXPECT_EQ(b.point, again.point);  // reading twice carries once
            ++compared;
        }
    }
    EXPECT_EQ(compared, 240);
}

}  // namespace
