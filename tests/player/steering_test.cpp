// Keyboard steering in the game's own cars: a short tap leaves the car on its new line
// instead of turning on after it, and straight wheels stop a full-lock turn, on every car.
#include <gtest/gtest.h>

#include <cmath>

#include "support/game_car_fixture.h"

namespace {

using race_test::GameCarScene;

// The car's heading (degrees about +y) as the physics step leaves it: between steps the
// transform is interpolated, a step behind.
struct HeadingProbe : eng::Cloneable<HeadingProbe, eng::Behaviour> {
    float heading = 0;
    void FixedUpdate() override {
        const eng::Vec3 f = transform().forward();
        heading = glm::degrees(std::atan2(f.x, f.z));
    }
};

// Manual throttle: holds the accelerator while the car is slower than `target`.
struct Driver {
    GameCarScene& s;
    float target;
    float speed() { return glm::length(s.body().velocity()); }
    void Step() {
        s.input->SetKey("Up", speed() < target);
        s.Frame();
    }
    void Run(float seconds) {
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) Step();
    }
    bool ReachSpeed(float seconds) {
        for (int i = 0; i < int(seconds * 60) && speed() < target; ++i) Step();
        return speed() >= target;
    }
    float steer() { return s.myCar().FrontLeftWheel->steerAngle; }
    float yawRate() { return glm::degrees(s.body().angularVelocity().y); }
};

TEST(KeyboardSteering, ATapAtSeventyLeavesTheCarOnItsNewLine) {
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "car " << n);
        GameCarScene s({.carNumber = n, .tranmission = 0});
        s.PressStart();
        HeadingProbe& probe = s.car().Add<HeadingProbe>();
        Driver d{s, 70 / 3.6f};
        ASSERT_TRUE(d.ReachSpeed(30));
        d.Run(1.0f);
        const float h0 = probe.heading;
        s.input->SetKey("Left", true);
        d.Run(0.2f);
        s.input->SetKey("Left", false);
        d.Step();
        const float atRelease = eng::DeltaAngle(h0, probe.heading);
        d.Run(1.5f);
        const float settling = eng::DeltaAngle(h0, probe.heading);
        d.Run(0.5f);
        const float later = eng::DeltaAngle(h0, probe.heading);
        EXPECT_LT(atRelease, -1.0f) << "a left tap turns the car left";
        EXPECT_GE(later, 1.5f * atRelease)
            << "turned on after the tap: " << atRelease << " at release, " << later << " two seconds later";
        EXPECT_LE(later, atRelease * 0.9f) << "the car keeps most of its new heading";
        EXPECT_LT(std::fabs(later - settling), 0.3f) << "settled: no turning left in the last half second";
        EXPECT_NEAR(d.speed(), 70 / 3.6f, 1.5f);
    }
}

TEST(KeyboardSteering, StraightWheelsStopAFullLockTurn) {
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(testing::Message() << "car " << n);
        GameCarScene s({.carNumber = n, .tranmission = 0});
        s.PressStart();
        Driver d{s, 13};
        ASSERT_TRUE(d.ReachSpeed(20));
        s.input->SetKey("Right", true);
        d.Run(2.0f);
        EXPECT_GT(d.yawRate(), 20.0f) << "turning hard at full lock";
        s.input->SetKey("Right", false);
        int frames = 0;
        while (d.steer() != 0 && frames++ < 60) d.Step();
        ASSERT_EQ(d.steer(), 0.0f);
        d.Run(0.5f);
        EXPECT_LT(std::fabs(d.yawRate()), 2.0f) << "half a second after the wheels came straight";
    }
}

}  // namespace
