// The driving aid on the Mountain Valley line (laid flat): it must bring each car round a
// lap on the road, at a lap time a racing player would make, and never leave the asphalt.
#include <gtest/gtest.h>

#include <cmath>

#include "player/AutoPilot.h"
#include "race/car_tuning.h"
#include "race_fixture.h"
#include "track/centre_line.h"

namespace {

struct LapResult {
    float lapTime = -1;
    float worstOffset = 0;  // metres from the centre-line
    float topSpeed = 0;
};

LapResult DriveALap(int carNumber, int tranmission) {
    const content::TrackData data = content::MountainValleyTrack();
    const content::CentreLine line = content::CentreLine::Build(data);
    race_test::SceneOptions o;
    o.carNumber = carNumber;
    o.tranmission = tranmission;
    o.autopilot = true;
    o.withCamera = false;
    // On the two-triangle test plane the cars weave off the line where they cross its
    // diagonal edge, which the box ground does not have (reported to physics).
    o.meshGround = false;
    auto flat = [](glm::vec3 p) { return eng::Vec3(p.x, 1.0f, p.z); };
    for (int i = 0; i < data.race.checkpointCount; ++i)
        o.checkpoints.push_back(flat(line.At(data.race.firstCheckpoint + data.race.checkpointSpacing * float(i)).position));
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
            std::printf("car %d mode %d: lap %.1f s, worst offset %.2f m, top %.1f m/s\n", car, tranmission,
                        r.lapTime, r.worstOffset, r.topSpeed);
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
