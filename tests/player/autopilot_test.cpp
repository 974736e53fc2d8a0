// The driving aid on the Mountain Valley line (laid flat): it must bring each car round a
// lap on the road, at a lap time a racing player would make, and never leave the asphalt.
#include "game/player/AutoPilot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "content/race/car_tuning.h"
#include "content/track/centre_line.h"
#include "support/race_fixture.h"

namespace {

// A race scene with the driving aid on and no camera to wait for.
race_test::SceneOptions AutopilotOptions() {
    race_test::SceneOptions o;
    o.autopilot = true;
    o.withCamera = false;
    return o;
}

struct LapResult {
    float lapTime = -1;
    float worstOffset = 0;  // metres from the centre-line
    float topSpeed = 0;
};

LapResult DriveALap(int carNumber, int tranmission) {
    const content::TrackData data = content::MountainValleyTrack();
    const content::CentreLine line = content::CentreLine::Build(data);
    race_test::SceneOptions o = AutopilotOptions();
    o.carNumber = carNumber;
    o.tranmission = tranmission;
    // On the two-triangle test plane the cars weave off the line where they cross its
    // diagonal edge, which the box ground does not have (reported to physics).
    o.meshGround = false;
    auto flat = [](glm::vec3 p) { return eng::Vec3(p.x, 1.0f, p.z); };
    for (int i = 0; i < data.race.checkpointCount; ++i)
        o.checkpoints.push_back(
            flat(line.At(data.race.firstCheckpoint + data.race.checkpointSpacing * float(i)).position));
    const content::CentreSample grid = line.At(line.length() - 25.0f);
    o.carPosition = {grid.position.x, 0, grid.position.z};
    o.carYaw = glm::degrees(std::atan2(grid.forward.x, grid.forward.z));
    race_test::RaceScene s(o);
    s.StartRace();

    LapResult r;
    float sPrev = line.length() - 25.0f;
    float travelled = 0;
    const double start = s.engine.time().time;
    for (int frame = 0; frame < 60 * 150; ++frame) {
        s.Frame();
        const eng::Vec3 p = s.car->transform().position();
        // Progress along the line: the nearest sample near the last one.
        float best = 1e9f, bestS = sPrev;
        for (float ds = -10; ds <= 30; ds += 0.5f) {
            const content::CentreSample c = line.At(sPrev + ds);
            const float d = glm::length(glm::vec2(p.x - c.position.x, p.z - c.position.z));
            if (d < best) {
                best = d;
                bestS = sPrev + ds;
            }
        }
        travelled += bestS - sPrev;
        sPrev = bestS;
        r.worstOffset = std::max(r.worstOffset, best);
        r.topSpeed = std::max(r.topSpeed, s.myCar->speed());
        if (travelled >= line.length()) {
            r.lapTime = float(s.engine.time().time - start);
            break;
        }
    }
    return r;
}

TEST(AutoPilot, DrivesAMountainValleyLapOnTheRoad) {
    const content::TrackData data = content::MountainValleyTrack();
    for (int car : {0, 3, 5}) {
        for (int tranmission : {1, 0}) {
            if (car != 0 && tranmission == 0) continue;  // manual once is enough
            SCOPED_TRACE(testing::Message() << "car " << car << " tranmission " << tranmission);
            const LapResult r = DriveALap(car, tranmission);
            ASSERT_GT(r.lapTime, 0) << "no lap within 150 s";
            EXPECT_GE(r.lapTime, 60);
            EXPECT_LE(r.lapTime, 120);
            EXPECT_LT(r.worstOffset, 0.5f * data.points[0].width) << "left the road";
            std::printf("car %d mode %d: lap %.1f s, worst offset %.2f m, top %.1f m/s\n", car, tranmission, r.lapTime,
                        r.worstOffset, r.topSpeed);
        }
    }
}

TEST(AutoPilot, CornerSpeedFromCurvature) {
    EXPECT_FLOAT_EQ(AutoPilot::CornerSpeed(0, 6, 60), 60);
    EXPECT_NEAR(AutoPilot::CornerSpeed(1.0f / 24, 6, 60), 12, 1e-4f);   // sqrt(6 * 24)
    EXPECT_NEAR(AutoPilot::CornerSpeed(-1.0f / 24, 6, 60), 12, 1e-4f);  // either way round
    EXPECT_FLOAT_EQ(AutoPilot::CornerSpeed(1.0f / 10000, 6, 30), 30);
}

}  // namespace

namespace {

// A car stopped on the line ahead: the aid steers past it instead of into it.
TEST(AutopilotTraffic, PassesAStoppedCarWithoutTouchingIt) {
    race_test::SceneOptions o = AutopilotOptions();
    // An oval: up x = 0, round a half circle, back down x = 100 and round again.
    for (float z = 10; z < 250; z += 16) o.checkpoints.push_back({0, 1, z});
    for (int k = 1; k < 10; ++k) {
        const float a = 3.14159265f * float(k) / 10.0f;
        o.checkpoints.push_back({50 - 50 * std::cos(a), 1, 250 + 50 * std::sin(a)});
    }
    for (float z = 250; z > 10; z -= 16) o.checkpoints.push_back({100, 1, z});
    for (int k = 1; k < 10; ++k) {
        const float a = 3.14159265f * float(k) / 10.0f;
        o.checkpoints.push_back({50 + 50 * std::cos(a), 1, -50 * std::sin(a)});
    }
    o.extra = [](eng::Engine& e) {
        eng::Object& stopped = e.CreateObject("Stopped Car");
        stopped.transform().setPosition({0, 0.05f, 60});
        stopped.Add<eng::RigidBody>(eng::RigidBodyDef{.mass = 1200});
        eng::Object& body = e.CreateObject("Body", &stopped);
        body.layer = 8;
        body.transform().setLocalPosition({0, 0.75f, 0});
        body.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{1.8f, 1.4f, 4.2f}}});
    };
    race_test::RaceScene s(o);
    s.StartRace();
    eng::Object* stopped = s.engine.FindObject("Stopped Car");
    ASSERT_NE(stopped, nullptr);
    const eng::Vec3 parked = stopped->transform().position();
    float closestBeside = 1e9f;
    for (int i = 0; i < 60 * 12 && s.car->transform().position().z < 90; ++i) {
        s.Frame();
        const eng::Vec3 d = s.car->transform().position() - stopped->transform().position();
        if (std::fabs(d.z) < 4.5f) closestBeside = std::min(closestBeside, std::fabs(d.x));
    }
    EXPECT_GT(s.car->transform().position().z, 90.0f) << "got past";
    EXPECT_GT(closestBeside, 1.9f) << "beside it, not through it";
    EXPECT_LT(glm::distance(stopped->transform().position(), parked), 0.3f) << "never pushed it";
    MyCar::Go = false;
}

}  // namespace

namespace {

// A car on its roof cannot back away: the aid presses the reset button, and the car is
// back on its wheels and driving along the line.
TEST(AutopilotRecovery, PutsACarOnItsRoofBackOnItsWheels) {
    race_test::SceneOptions o = AutopilotOptions();
    for (float z = 10; z < 400; z += 16) o.checkpoints.push_back({0, 1, z});
    race_test::RaceScene s(o);
    s.StartRace();
    s.car->transform().setPosition(s.car->transform().position() + eng::Vec3(0, 1.0f, 0));
    s.car->transform().setEulerAngles({0, 0, 180});
    s.body().setVelocity(eng::Vec3(0));
    s.Run(1.0f);
    ASSERT_LT(s.car->transform().up().y, -0.5f) << "the car lies on its roof to begin with";
    const float z0 = s.car->transform().position().z;
    s.Run(8.0f);
    EXPECT_GT(s.car->transform().up().y, 0.9f) << "on its wheels again";
    EXPECT_GT(s.car->transform().position().z, z0 + 10.0f) << "and driving on along the line";
    MyCar::Go = false;
}

// Sliding on its roof (down a dune, shoved along by another car) it is never still, yet
// the aid still resets it.
TEST(AutopilotRecovery, ResetsACarSlidingOnItsRoof) {
    race_test::SceneOptions o = AutopilotOptions();
    for (float z = 10; z < 400; z += 16) o.checkpoints.push_back({0, 1, z});
    race_test::RaceScene s(o);
    s.StartRace();
    s.car->transform().setPosition(s.car->transform().position() + eng::Vec3(0, 1.0f, 0));
    s.car->transform().setEulerAngles({0, 0, 180});
    s.Run(1.0f);
    ASSERT_LT(s.car->transform().up().y, -0.5f);
    int frames = 0;
    while (s.car->transform().up().y < 0.3f && frames++ < 60 * 6) {
        if (s.car->transform().up().y < -0.5f) s.body().setVelocity({2.0f, 0, 0});  // pushed sideways
        s.Frame();
    }
    EXPECT_LT(frames, 60 * 4) << "reset within about three seconds of lying over";
    s.Run(2.0f);
    EXPECT_GT(s.car->transform().up().y, 0.9f) << "on its wheels again";
    MyCar::Go = false;
}

}  // namespace
