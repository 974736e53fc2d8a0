// The driving model's arithmetic on its own: gear choice at the shift edges, the countdown
// texts, tilt steering thresholds, the keyboard's steering lock by speed, the drag rules, the race clock format and the
// centre of mass by car.
#include <gtest/gtest.h>

#include "game/player/DrivingRules.h"

namespace {

// One row of the gear table. The engine rpm decides whether a shift is considered, and the wheel
// rpm times a ratio decides which gear fits. The text in `what` labels a failing row.
struct GearCase {
    const char* what;
    std::vector<float> ratios;
    int gear;
    float engineRpm, wheelRpm;
    int expected;
};

TEST(GearSelection, ShiftEdges) {
    const std::vector<float> box = {4.0f, 2.5f, 1.6f, 1.1f};
    const GearCase cases[] = {
        {"at the up threshold: the lowest gear that fits", box, 0, 3000, 1000, 1},  // 4000, 2500 < 3000
        {"just below the up threshold stays", box, 0, 2999.9f, 1000, 0},
        {"up skips to the lowest gear under max", box, 0, 3200, 1500, 2},             // 1500*1.6 = 2400
        {"up with no gear under max keeps the gear", box, 1, 3500, 3000, 1},          // even 1.1 gives 3300
        {"up may go down when a lower index fits", box, 3, 3000, 500, 0},             // 500*4 = 2000 < 3000
        {"at the down threshold: the highest gear above min", box, 2, 1000, 400, 0},  // 1600, 1000, 640, 440
        {"just above the down threshold stays", box, 2, 1000.1f, 400, 2},
        {"down with no gear above min keeps the gear", box, 2, 500, 100, 2},  // 400 at most
        {"standstill keeps the first gear", box, 0, 0, 0, 0},
        {"down picks the highest qualifying gear", box, 0, 900, 1000, 3},  // 1100 > 1000
        {"a single gear never changes", {1.0f}, 0, 5000, 5000, 0},
    };
    for (const GearCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(driving::SelectGear(c.ratios, c.gear, c.engineRpm, c.wheelRpm, 3000, 1000), c.expected);
    }
}

// Seconds 0 to 3 show the number itself, 4 shows the start text, and from 5 on the text is empty,
// so a late call leaves nothing on screen.
TEST(Countdown, TextsBySecond) {
    const std::pair<int, const char*> cases[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "Go!"}, {5, ""}, {9, ""}};
    for (auto [second, text] : cases) EXPECT_EQ(driving::CountdownText(second), text) << "second " << second;
}

// When `applies` is false the angle in the row is only a filler and is not compared.
struct TiltCase {
    float tilt, dt, speed;
    bool applies;
    float angle;
};

TEST(TiltSteering, ThresholdsBySpeedAndTilt) {
    // s = tilt * 40 * dt * 0.5; with dt = 0.05 that is s = tilt.
    const TiltCase cases[] = {
        {0.1f, 0.05f, 0, true, 0.1f * 35},                                     // slow: any tilt steers
        {0.9f, 0.05f, 10, true, 0.9f * 35},                                    // exactly 10 counts as slow
        {0.1f, 0.05f, 30, true, 0.1f * 35},                                    // fast and gentle
        {0.149f, 0.05f, 30, true, 0.149f * 35}, {0.15f, 0.05f, 30, false, 0},  // fast, |s| 0.15: the angle stays
        {-0.15f, 0.05f, 30, false, 0},          {-0.14f, 0.05f, 30, true, -0.14f * 35},
        {0.9f, 0.05f, 10.01f, false, 0},        {0.0f, 0.0f, 50, true, 0},  // paused: frame time 0 gives s = 0
    };
    for (const TiltCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << " speed " << c.speed);
        const driving::TiltSteer s = driving::SteerFromTilt(c.tilt, c.dt, c.speed, 35);
        EXPECT_EQ(s.apply, c.applies);
        if (c.applies) {
            EXPECT_NEAR(s.angle, c.angle, 1e-4f);
        }
    }
}

TEST(KeyboardSteerLock, FullUpToThirteenMetresASecondThenFallingWithTheSquare) {
    const std::pair<float, float> cases[] = {
        {0, 15}, {5, 15}, {13, 15}, {-13, 15}, {26, 3.75f}, {-26, 3.75f}, {39, 15.0f / 9}, {65, 0.6f},
    };
    for (auto [speed, lock] : cases) EXPECT_NEAR(driving::SteerLock(speed), lock, 1e-4f) << speed;
    // Full lock asks for the same sideways grip (speed² × angle) at any speed above.
    EXPECT_NEAR(driving::SteerLock(20) * 400, driving::SteerLock(40) * 1600, 1e-2f);
}

TEST(Drag, MountainValleyHairpins) {
    struct DragCase {
        int checkpoint;
        float speed, drag;
    };
    const DragCase cases[] = {
        {76, 45, 1.4f},  {76, 40, 0.4f},  {76, 10, 0.4f},   // strictly above 40
        {123, 31, 1.4f}, {123, 30, 0.4f}, {123, 0, 0.4f},   // strictly above 30
        {75, 50, 0.2f},  {0, 25, 0.1f},   {124, 50, 0.2f},  // elsewhere: speed / 250
    };
    for (const DragCase& c : cases)
        EXPECT_NEAR(driving::MountainValleyDrag(c.checkpoint, c.speed), c.drag, 1e-6f)
            << "checkpoint " << c.checkpoint << " speed " << c.speed;
    EXPECT_FLOAT_EQ(driving::SpeedDrag(50), 0.2f);
}

TEST(RaceClock, SplitsAndFormats) {
    const std::pair<float, const char*> cases[] = {{0.0f, "00:00:00"},   {67.456f, "01:07:45"}, {59.999f, "00:59:99"},
                                                   {600.5f, "10:00:50"}, {5999.0f, "99:59:00"}, {6000.25f, "100:00:25"},
                                                   {-0.5f, "00:00:-50"}};  // past 99 minutes, or before the start, as
                                                                           // printf has them
    for (auto [t, text] : cases) EXPECT_EQ(driving::FormatClock(driving::SplitClock(t)), text) << t;
}

// An opponent still racing at the player's finish is shown finishing at the pace it has
// kept: 100 s for half of a two-lap race of 100 checkpoints a lap gives 200 s.
TEST(ResultsEstimate, WhatIsLeftAtTheOpponentsOwnPace) {
    struct Case {
        float now;
        int laps, lapsDone, checkpoint;
        float expected;
    } cases[] = {
        {100, 2, 0, 100, 200},  // half way, end of lap 1
        {100, 2, 1, 0, 200},    // the same place, just over the line
        {150, 2, 1, 50, 200},   // three quarters at 1 s a checkpoint
        {100, 2, 0, 25, 800},   // slow: a quarter of the way round lap 1 of 2
        {100, 2, 2, 0, 100},    // nothing left
        {100, 2, 5, 80, 100},   // more than the race credited: nothing left
        {10, 3, 0, 0, 310},     // nothing passed yet: a second a checkpoint
        {0, 1, 0, 0, 100},      // before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " s, lap " << c.lapsDone << " checkpoint " << c.checkpoint);
        EXPECT_NEAR(driving::EstimatedFinish(c.now, 100, c.laps, c.lapsDone, c.checkpoint), c.expected, 1e-3f);
    }
    // The later in the race, the earlier the estimate, for the same clock.
    EXPECT_LT(driving::EstimatedFinish(100, 124.2f, 3, 2, 10), driving::EstimatedFinish(100, 124.2f, 3, 0, 120));
}

TEST(SpeedNumber, MilesPerHourTruncated) {
    EXPECT_EQ(driving::SpeedNumber(0), 0);
    EXPECT_EQ(driving::SpeedNumber(10), 22);     // 22.37
    EXPECT_EQ(driving::SpeedNumber(44.7f), 99);  // 99.99
}

TEST(CenterOfMass, ByCarTrackAndLevel) {
    struct ComCase {
        int car, track, level;
        bool set;
        glm::vec3 com;
    };
    const ComCase cases[] = {
        {0, 0, 0, true, {0, 0.1f, 1}},
        {1, 2, 1, true, {0.7f, 0.1f, 1}},
        {2, 0, 0, true, {0.7f, 0.05f, 1}},
        {2, 0, 1, true, {0.7f, 0.05f, 0.5f}},
        {3, 1, 0, true, {1, 0, 1}},
        {4, 2, 0, true, {0, 0.05f, 1}},
        {4, 0, 0, true, {0, 0.1f, 0.06f}},
        {4, 1, 1, true, {0, 0.1f, 0.06f}},
        {5, 0, 0, true, {0.9f, 0.05f, 1}},
        {5, 0, 3, true, {1, 0.05f, 1}},
        {6, 0, 0, false, {}},
        {-1, 0, 0, false, {}},
    };
    for (const ComCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " track " << c.track << " level " << c.level);
        glm::vec3 out{42.0f};
        EXPECT_EQ(driving::CenterOfMassFor(c.car, c.track, c.level, out), c.set);
        if (c.set) {
            EXPECT_FLOAT_EQ(out.x, c.com.x);
            EXPECT_FLOAT_EQ(out.y, c.com.y);
            EXPECT_FLOAT_EQ(out.z, c.com.z);
        }
    }
}

}  // namespace
