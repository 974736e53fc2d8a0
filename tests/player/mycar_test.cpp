// The player car in a small scene: its tuning at creation, the countdown after the camera
// intro, throttle and brake through the HUD's buttons (held by their keys), tilt and axis
// steering, drag, engine pitch, gears, the wrong-way warning, reset, leaving the track,
// and the per-step trace line.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/Controller.h"
#include "game/player/DrivingRules.h"
#include "game/player/RaceLinks.h"
#include "support/race_fixture.h"

namespace {

using race_test::RaceScene;
using race_test::SceneOptions;

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------
struct CreationCase {
    // A level of -1 is never written to the store by the fixture, so those rows test a missing
    // setting, not a stored -1.
    int car, track, level;
    float torque;
    eng::Vec3 com;
    float skidAt;
    // Compared with finishingTimeBase(), which depends on the track alone in these rows: 124.2 for
    // track 0, 225.2 for track 1 and 310.2 for tracks 2 and 7.
    float checkNumber;
};

TEST(MyCarCreation, TuningByCarNumberAndTrack) {
    const CreationCase cases[] = {
        {0, 0, -1, 400, {0, 0.1f, 1}, 12, 124.2f},     {1, 1, -1, 400, {0.7f, 0.1f, 1}, 12, 225.2f},
        {2, 2, -1, 400, {0.7f, 0.05f, 1}, 12, 310.2f}, {2, 0, 1, 400, {0.7f, 0.05f, 0.5f}, 12, 124.2f},
        {3, 0, -1, 550, {1, 0, 1}, 15, 124.2f},        {4, 0, -1, 900, {0, 0.1f, 0.06f}, 15, 124.2f},
        {4, 1, -1, 800, {0, 0.1f, 0.06f}, 15, 225.2f}, {4, 2, -1, 900, {0, 0.05f, 1}, 15, 310.2f},
        {5, 0, -1, 650, {0.9f, 0.05f, 1}, 15, 124.2f}, {5, 7, 1, 650, {1, 0.05f, 1}, 15, 310.2f},
    };
    for (const CreationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << " track " << c.track << " level " << c.level);
        RaceScene s({.carNumber = c.car, .selectedTrack = c.track, .selectedLevel = c.level});
        s.Frame();
        EXPECT_FLOAT_EQ(s.myCar->EngineTorque, c.torque);
        const eng::Vec3 com = s.body().centerOfMass();
        EXPECT_NEAR(com.x, c.com.x, 1e-5f);
        EXPECT_NEAR(com.y, c.com.y, 1e-5f);
        EXPECT_NEAR(com.z, c.com.z, 1e-5f);
        EXPECT_FLOAT_EQ(race_links::SkidAt(), c.skidAt);
        EXPECT_FLOAT_EQ(s.myCar->finishingTimeBase(), c.checkNumber);
    }
}

// An unknown car number must not pick a neighbour's tuning: torque, centre of mass and skid
// threshold all keep their untuned values.
TEST(MyCarCreation, CarNumberOutsideTheGarageKeepsTheDesign) {
    for (int n : {6, -1, 12}) {
        SCOPED_TRACE(n);
        RaceScene s({.carNumber = n});
        s.Frame();
        EXPECT_FLOAT_EQ(s.myCar->EngineTorque, 3000);
        // As the colliders give it: the middle of the body box (wheels are not solids).
        EXPECT_EQ(s.body().centerOfMass(), eng::Vec3(0, 0.75f, 0));
        EXPECT_FLOAT_EQ(race_links::SkidAt(), 12);
    }
}

TEST(MyCarCreation, ResetsTheRaceStateOfTheLastRace) {
    // These are static members, so they outlive a scene and would leak from one race into the next
    // unless the car clears them on creation.
    MyCar::currentLap = 3;
    MyCar::currentCheckpoint = 40;
    MyCar::carPositionIndicator = 700;
    MyCar::carPosition = 88;
    MyCar::gamePause = true;
    RaceScene s;
    // Set after the scene is built, because the fixture's constructor clears this flag itself and
    // would hide whether the car does.
    MyCar::Go = true;  // left over from a race that was abandoned
    s.Frame();
    EXPECT_FALSE(MyCar::Go);
    EXPECT_FALSE(MyCar::gamePause);
    EXPECT_EQ(MyCar::currentLap, 0);
    EXPECT_EQ(MyCar::currentCheckpoint, 0);
    EXPECT_EQ(MyCar::carPositionIndicator, 0);
    EXPECT_EQ(MyCar::carPosition, 88) << "the checkpoints of the new race write it, not the car";
    EXPECT_EQ(MyCar::startPos, s.car->transform().position());
    // The car leaves this static alone, so the test puts it back for the tests that follow.
    MyCar::carPosition = 0;
}

TEST(Controller, ActivatesOnlyTheStoredCar) {
    struct ActivationCase {
        int stored;
        std::vector<bool> active;
    };
    const ActivationCase cases[] = {
        {0, {true, false, false, false, false, false}},
        {3, {false, false, false, true, false, false}},
        {5, {false, false, false, false, false, true}},
        {6, {true, true, true, true, true, true}},  // outside 0..5: nothing changes
        {-1, {true, true, true, true, true, true}},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.stored);
        eng::Engine engine;
        eng::SettingsStore store("");
        store.SetInt("CarNumber", c.stored);
        engine.SetStore(&store);
        std::vector<eng::Object*> cars;
        engine.RegisterScene("cars", [&](eng::Engine& e) {
            std::vector<eng::ObjectRef> refs;
            for (int i = 0; i < 6; ++i) {
                cars.push_back(&e.CreateObject("car " + std::to_string(i)));
                refs.emplace_back(cars.back());
            }
            content::SetUpCarActivation(e.CreateObject("Controller"), refs);
        });
        engine.LoadSceneNow(0);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(cars[size_t(i)]->activeSelf(), c.active[size_t(i)]) << "car " << i;
    }
}

// ---------------------------------------------------------------------------
// Countdown
// ---------------------------------------------------------------------------
TEST(MyCarCountdown, WaitsForTheCameraThenCountsToGo) {
    RaceScene s;
    s.Run(3.0f);  // the intro runs: nothing counts
    EXPECT_FALSE(MyCar::Go);
    EXPECT_EQ(s.myCar->Text->text, "");
    CarCamera::gameRunning = true;
    // The first frame that sees the flag counts from the whole second before it.
    const double start = std::floor(s.engine.time().time);
    struct Sample {
        double at;  // seconds after `start`
        const char* text;
        bool go;
    };
    const Sample samples[] = {{0.5, "0", false}, {1.5, "1", false},   {2.5, "2", false},
                              {3.5, "3", false}, {4.5, "Go!", false}, {5.5, "", true}};
    for (const Sample& sample : samples) {
        while (s.engine.time().time < start + sample.at) s.Frame();
        SCOPED_TRACE(sample.at);
        EXPECT_EQ(s.myCar->Text->text, sample.text);
        EXPECT_EQ(MyCar::Go, sample.go);
    }
    EXPECT_EQ(s.myCar->countdownTime(), 5);
}

TEST(MyCarCountdown, NoTapMeansTheIntroLastsFortySeconds) {
    RaceScene s;
    s.Run(39.5f);
    EXPECT_FALSE(CarCamera::gameRunning);
    EXPECT_EQ(s.myCar->Text->text, "");
    // This brings the scene to about 40.5 seconds, just past the end of the intro and still within
    // the first second of the countdown, hence the "0".
    s.Run(1.0f);
    EXPECT_TRUE(CarCamera::gameRunning);
    EXPECT_EQ(s.myCar->Text->text, "0");
}

// A grid spot on a slope: the car waits with its brakes on through the intro and the
// countdown, and rolls freely from the start signal.
TEST(MyCarCountdown, TheCarWaitsOnASlopingGridAndIsFreeAtGo) {
    // The ground falls towards +z, the way the car faces, and manual mode keeps the engine from
    // adding a push of its own.
    RaceScene s({.tranmission = 0, .groundSlopeDeg = 3.0f});
    s.Run(2.0f);  // settled on its springs
    const eng::Vec3 settled = s.car->transform().position();
    // With the 2 seconds above this makes 22, well inside the 40 second intro.
    s.Run(20.0f);  // the intro goes on
    EXPECT_LT(glm::length(s.car->transform().position() - settled), 0.01f);
    for (int i = 0; i < 4; ++i) EXPECT_GT(s.wheel(i).brakeTorque, 0) << i;
    s.StartRace();
    EXPECT_LT(glm::length(s.car->transform().position() - settled), 0.01f) << "held through the countdown";
    // StartRace returns on the frame that raises Go, so the brakes are checked one frame later.
    s.Frame();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.wheel(i).brakeTorque, 0) << i;
    // Manual throttle and no pedal: off the brakes, the slope takes it.
    const eng::Vec3 atGo = s.car->transform().position();
    // A free slide down 3 degrees covers about 0.5 * 9.81 * sin(3) * 9 = 2.3 m in 3 seconds, so
    // the 0.5 m limit leaves room for drag and rolling.
    s.Run(3.0f);
    EXPECT_GT(glm::length(s.car->transform().position() - atGo), 0.5f);
}

// ---------------------------------------------------------------------------
// Throttle and brake through the HUD
// ---------------------------------------------------------------------------
struct ThrottleCase {
    // 1 is automatic, where the car drives with no pedal held, and 0 is manual, where the
    // accelerator is needed.
    int tranmission;
    bool accelerator, brake;
    // 1 is full throttle, 0 is coasting and -1 is braking, which wins when both pedals are held.
    float value;
};

TEST(MyCarThrottle, AutomaticAndManualWithTheBrakeWinning) {
    const ThrottleCase cases[] = {
        {0, false, false, 0}, {0, true, false, 1}, {0, false, true, -1}, {0, true, true, -1},
        {1, false, false, 1}, {1, true, false, 1}, {1, false, true, -1}, {1, true, true, -1},
    };
    for (const ThrottleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tranmission " << c.tranmission << " accelerator " << c.accelerator
                                        << " brake " << c.brake);
        RaceScene s({.tranmission = c.tranmission});
        s.StartRace();
        s.input->SetKey("W", c.accelerator);
        s.input->SetKey("Space", c.brake);
        s.Frame();
        s.Frame();
        EXPECT_FLOAT_EQ(s.myCar->value(), c.value);
        const float ratio = s.myCar->GearRatio[size_t(s.myCar->currentGear())];
        EXPECT_NEAR(s.wheel(0).motorTorque, s.myCar->EngineTorque / ratio * c.value, 1e-3f);
        EXPECT_EQ(s.wheel(1).motorTorque, s.wheel(0).motorTorque);
        EXPECT_EQ(s.wheel(2).motorTorque, 0) << "the rear wheels are never driven";
        EXPECT_FLOAT_EQ(s.brakeLights->GetFloat("_Intensity"), c.brake ? 1 : 0);
        // What the engine sound hears: the throttle applied, none while braking.
        EXPECT_FLOAT_EQ(s.myCar->throttle, c.value > 0 ? 1.0f : 0.0f);
    }
}

// Holding the brake switches automatic mode off for as long as it is held, so its release has to
// switch it on again or the car would stop driving itself.
TEST(MyCarThrottle, ReleasingTheBrakeRestoresAutomatic) {
    RaceScene s({.tranmission = 1});
    s.StartRace();
    s.input->SetKey("Down", true);
    s.Run(0.2f);
    EXPECT_FALSE(s.myCar->automatic());
    EXPECT_FLOAT_EQ(s.myCar->value(), -1);
    s.input->SetKey("Down", false);
    // The first frame brings back the automatic flag, and only the second one turns it into
    // throttle.
    s.Frame();
    EXPECT_TRUE(s.myCar->automatic());
    s.Frame();
    EXPECT_FLOAT_EQ(s.myCar->value(), 1);
}

TEST(MyCarThrottle, NothingDrivesBeforeTheStartOrWhilePaused) {
    RaceScene s({.tranmission = 0});
    s.input->SetKey("Up", true);
    s.Run(0.5f);
    EXPECT_FLOAT_EQ(s.myCar->value(), 0);
    EXPECT_FLOAT_EQ(s.wheel(0).motorTorque, 0);
    EXPECT_FLOAT_EQ(s.myCar->throttle, 0);
    s.StartRace();
    s.input->SetKey("Up", false);
    s.Frame();
    MyCar::gamePause = true;  // the pause menu is up
    s.input->SetKey("Up", true);
    s.Run(0.2f);
    EXPECT_FLOAT_EQ(s.myCar->value(), 0);
    EXPECT_FLOAT_EQ(s.myCar->throttle, 0);
    MyCar::gamePause = false;
}

TEST(MyCarBrake, HardBrakingAtSpeedLaysSkidsAndDrags) {
    RaceScene s({.tranmission = 1});
    s.StartRace();
    s.Run(1.0f);  // on its wheels
    ASSERT_TRUE(s.myCar->wheelContact());
    // The velocity is set by hand, so the test does not depend on how fast the car accelerates.
    s.body().setVelocity(s.car->transform().forward() * 25.0f);
    s.input->SetKey("S", true);
    s.Frame();
    EXPECT_FLOAT_EQ(race_links::SkidAt(), 0);
    EXPECT_FLOAT_EQ(s.body().drag(), 4);
    s.input->SetKey("S", false);
    s.Frame();
    // 12 is the threshold car 0 was given at creation, so the release must restore the car's own
    // value.
    EXPECT_FLOAT_EQ(race_links::SkidAt(), 12);
    EXPECT_LT(s.body().drag(), 4);
}

// ---------------------------------------------------------------------------
// Steering
// ---------------------------------------------------------------------------
TEST(MyCarSteering, TiltOnAnIPhoneWithTheSpeedAndTiltThresholds) {
    RaceScene s({.platform = "iOS"});
    s.StartRace();
    // At standstill any tilt steers: s = tilt * 40 * dt / 2, angle = s * 35.
    s.input->SetTilt(0.6f);
    // At 60 frames a second s is 0.6 * 40 / 60 * 0.5 = 0.2, or 7 degrees. That is above the 0.15
    // limit, so it steers only because the car is slow.
    s.Frame();
    const float dt = s.engine.time().deltaTime;
    EXPECT_NEAR(s.wheel(0).steerAngle, 0.6f * 40 * dt * 0.5f * 35, 1e-3f);
    EXPECT_EQ(s.wheel(1).steerAngle, s.wheel(0).steerAngle);
    const float held = s.wheel(0).steerAngle;
    // Fast: a strong tilt (|s| >= 0.15) leaves the angle alone, a gentle one steers.
    s.body().setVelocity(s.car->transform().forward() * 20.0f);
    // The steering formula turned around to get s = 0.5, which at 60 frames a second is a tilt of
    // 1.5. Working back from dt keeps the case clear of the limit at other frame times.
    s.input->SetTilt(0.5f / (40 * dt * 0.5f));
    s.Frame();
    EXPECT_FLOAT_EQ(s.wheel(0).steerAngle, held);
    // Set again because the frame before may have slowed the car, and this case must also run
    // above the speed limit of 10.
    s.body().setVelocity(s.car->transform().forward() * 20.0f);
    s.input->SetTilt(0.1f / (40 * dt * 0.5f));
    s.Frame();
    EXPECT_NEAR(s.wheel(0).steerAngle, 0.1f * 35, 1e-3f);
}

TEST(MyCarSteering, TheHorizontalAxisTakesOverOffTheIPhone) {
    RaceScene s({.platform = "Linux"});
    s.StartRace();
    s.input->SetTilt(0.3f);
    s.input->SetAxisOverride("Horizontal", -0.5f);
    s.Frame();
    EXPECT_FLOAT_EQ(s.wheel(0).steerAngle, -7.5f);
    EXPECT_FLOAT_EQ(s.wheel(1).steerAngle, -7.5f);
    // Fast, the same axis turns the wheels less (driving::SteerLock of the speed then).
    s.body().setVelocity(s.car->transform().forward() * 24.0f);
    s.Frame();
    EXPECT_LT(s.wheel(0).steerAngle, -0.5f * driving::SteerLock(24.5f));
    EXPECT_GT(s.wheel(0).steerAngle, -0.5f * driving::SteerLock(23.5f));
    EXPECT_LT(std::fabs(s.wheel(0).steerAngle), 2.5f);
    s.input->ClearAxisOverride("Horizontal");
}

// ---------------------------------------------------------------------------
// Drag, pitch and gears
// ---------------------------------------------------------------------------
TEST(MyCarDrag, SpeedDragAndTheMountainValleyHairpins) {
    struct DragCase {
        int track, checkpoint;
        float speed;
        float drag;  // < 0: speed / 250
    };
    const DragCase cases[] = {
        {0, 76, 45, 1.4f}, {0, 76, 35, 0.4f}, {0, 123, 35, 1.4f}, {0, 123, 25, 0.4f},
        {0, 50, 30, -1},   {1, 76, 45, -1},   {2, 123, 35, -1},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " checkpoint " << c.checkpoint << " speed "
                                        << c.speed);
        RaceScene s({.selectedTrack = c.track});
        s.StartRace();
        MyCar::carPosition = c.checkpoint;
        s.body().setVelocity(s.car->transform().forward() * c.speed);
        s.Frame();
        const float drag = c.drag < 0 ? s.myCar->speed() / 250 : c.drag;
        EXPECT_NEAR(s.body().drag(), drag, 0.01f);
    }
    MyCar::carPosition = 0;
}

TEST(MyCarPitch, FollowsTheEngineAndIsClampedToFour) {
    RaceScene s({.tranmission = 1});
    s.StartRace();
    // A gear so short that the engine spins past four times its maximum, with the torque to
    // pull it.
    s.myCar->GearRatio = {30.0f};
    // Wheel torque is the engine torque divided by the ratio, so multiplying by 30 cancels the new
    // ratio and leaves a pull of 3000 / 30-style gearing no weaker than ratio 1 would give.
    s.myCar->EngineTorque *= 30;
    float highest = 0;
    for (int i = 0; i < 600; ++i) {
        s.Frame();
        const float pitch = race_links::CarSoundPitch();
        highest = std::max(highest, pitch);
        ASSERT_LE(pitch, 4.0f);
        // The plain formula is compared only with wheels on the ground and well below the clamp.
        // At half the maximum rpm it gives 0.5 + 0.25 = 0.75.
        if (s.myCar->wheelContact() && std::fabs(s.myCar->engineRPM()) < 2.5f * s.myCar->maxEngineRPM()) {
            ASSERT_NEAR(pitch, std::fabs(s.myCar->engineRPM() / s.myCar->maxEngineRPM()) + 0.25f, 1e-4f);
        }
    }
    // Proves the run was long enough: the unclamped pitch has passed 4, meaning more than 3.75
    // times the maximum rpm. Without this the limit check in the loop could pass without being
    // reached.
    EXPECT_GT(std::fabs(s.myCar->engineRPM()) / s.myCar->maxEngineRPM() + 0.25f, 4.0f);
    EXPECT_FLOAT_EQ(highest, 4.0f);
}

TEST(MyCarGears, ShiftUpAndDownWithWheelSpeed) {
    RaceScene s({.tranmission = 1});
    s.StartRace();
    // Short gears, so a short run reaches the shift points, with the torque to pull them.
    s.myCar->GearRatio = {12.0f, 8.0f, 6.0f};
    // Makes up for the division by the first gear's ratio of 12.
    s.myCar->EngineTorque *= 12;
    std::vector<int> gears;
    for (int i = 0; i < 60 * 12; ++i) {
        s.Frame();
        // Only changes are stored, so the list reads as the order of gears used over the 12
        // seconds.
        if (gears.empty() || gears.back() != s.myCar->currentGear()) gears.push_back(s.myCar->currentGear());
    }
    ASSERT_GE(gears.size(), 2u) << "the car never shifted";
    EXPECT_EQ(gears[0], 0);
    // Not compared with 1, because an upshift goes to the lowest gear that fits and may skip one.
    EXPECT_GT(gears[1], 0);
    // Braking hard down to a crawl comes back to first gear.
    s.input->SetKey("Space", true);
    s.Run(6.0f);
    s.input->SetKey("Space", false);
    EXPECT_EQ(s.myCar->currentGear(), 0);
}

// ---------------------------------------------------------------------------
// Texts, reset, triggers, trace
// ---------------------------------------------------------------------------
TEST(MyCarTexts, WrongWayClockAndSpeed) {
    SceneOptions o;
    o.checkpoints = {{0, 1, 10}, {0, 1, 26}};
    o.checkpointYaw = {0, 0};
    RaceScene s(o);
    s.StartRace();
    s.Frame();
    EXPECT_FALSE(s.myCar->wrongWay);
    EXPECT_EQ(s.hud.Alert->text, "");
    s.checkpoints[0]->transform().setEulerAngles({0, 180, 0});
    s.Frame();
    EXPECT_TRUE(s.myCar->wrongWay);
    EXPECT_EQ(s.hud.Alert->text, "Wrong Way");
    s.Run(2.0f - 1.0f / 60);
    const float before = s.myCar->speed();
    s.Frame();
    EXPECT_NEAR(s.myCar->timeCount, 2.0f + 1.0f / 60, 0.05f);
    EXPECT_EQ(s.hud.timeCounter->text, driving::FormatClock(driving::SplitClock(s.myCar->timeCount)));
    EXPECT_EQ(s.hud.speedKm->text, std::to_string(s.myCar->speedNumber()));
    // The label is set at the start of a physics step: the speed of this frame's step or
    // the last frame's, whichever the accelerating car had then.
    EXPECT_GE(s.myCar->speedNumber(), int(before * 2.237f));
    EXPECT_LE(s.myCar->speedNumber(), int(s.myCar->speed() * 2.237f));
    EXPECT_GT(s.myCar->speedNumber(), 10);
}

TEST(MyCarReset, UprightsTheCarAndTurnsItToTheCheckpoint) {
    SceneOptions o;
    o.checkpoints = {{0, 1, 10}, {0, 1, 26}};
    // Both checkpoints have the same heading, so the result does not depend on which one is
    // current.
    o.checkpointYaw = {30, 30};
    RaceScene s(o);
    s.StartRace();
    s.Run(0.5f);
    // Lay the car on its side, then press reset.
    s.car->transform().setRotation(eng::QuatFromEuler({0, 0, 80}));
    const float y = s.car->transform().position().y;
    s.input->SetKey("R", true);
    s.Frame();
    s.input->SetKey("R", false);
    s.Frame();  // a button fires on release
    const eng::Vec3 e = s.car->transform().eulerAngles();
    EXPECT_GT(s.car->transform().position().y, y - 0.05f);
    // The angles are judged after one more frame, while the height above is checked right after
    // the button fires.
    s.Frame();
    const eng::Vec3 after = s.car->transform().eulerAngles();
    // DeltaAngle handles the wrap, so a reading of 359 degrees counts as 1 away from 0 and not
    // 359.
    EXPECT_NEAR(eng::DeltaAngle(after.y, 30), 0, 1.0f) << "turned to the current checkpoint";
    EXPECT_LT(std::fabs(eng::DeltaAngle(after.z, 0)), 5.0f) << "upright again (was " << e.z << ")";
}

TEST(MyCarTriggers, LeavingTheTrackPutsTheCarBackAfterTwoSeconds) {
    SceneOptions o;
    o.extra = [](eng::Engine& e) {
        eng::Object& out = e.CreateObject("TerrainAndTrees");
        out.transform().setPosition({0, 1, 60});
        out.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{{40, 4, 4}}, .isTrigger = true});
    };
    RaceScene s(o);
    s.Frame();
    const eng::Vec3 start = s.car->transform().position();
    s.StartRace();
    while (s.car->transform().position().z < 45) {
        s.body().setVelocity(s.car->transform().forward() * 20.0f);
        s.Frame();
    }
    // Coast into the volume: it stops the car where it is.
    for (int i = 0; i < 120 && s.myCar->speed() > 0.5f; ++i) s.Frame();
    const eng::Vec3 stopped = s.car->transform().position();
    EXPECT_GT(stopped.z, 50);
    s.Run(1.5f);
    // Still waiting (in automatic mode it creeps on meanwhile).
    EXPECT_GE(s.car->transform().position().z, stopped.z - 0.1f);
    // Two seconds after the volume was entered the car is back on the road at the checkpoint
    // it was heading for (not at the start, where a car past the midway gate would be given
    // the rest of its lap), upright and facing along the track.
    const int next = MyCar::currentCheckpoint;
    ASSERT_GE(next, 0);
    ASSERT_LT(size_t(next), s.checkpoints.size());
    const eng::Vec3 target = s.checkpoints[size_t(next)]->transform().position();
    int frames = 0;
    while (glm::distance(eng::Vec2(s.car->transform().position().x, s.car->transform().position().z),
                         eng::Vec2(target.x, target.z)) > 1.0f &&
           frames++ < 60)
        s.Frame();
    EXPECT_LT(frames, 40);
    EXPECT_GT(s.car->transform().up().y, 0.99f);
    EXPECT_GT(std::fabs(s.car->transform().position().z - start.z), 5.0f) << "not back at the start";
}

TEST(MyCarTrace, OneCarLinePerPhysicsStep) {
    RaceScene s({.traceCars = true});
    s.StartRace();
    s.Run(1.0f);
    // TraceLines closes the trace before reading it, so the lines written last are in the file.
    const auto lines = s.TraceLines("car");
    const uint64_t steps = s.physics->stats().steps;
    // The step count covers the countdown as well, so the car must write a line on each step even
    // before it may drive.
    EXPECT_EQ(lines.size(), steps);
    ASSERT_FALSE(lines.empty());
    // Only the last line is searched, because "go" becomes true only once the countdown is over.
    for (const char* key : {"\"object\":\"Player Car\"", "\"position\":[", "\"speed\":", "\"gear\":", "\"rpm\":",
                            "\"steer\":", "\"torque\":", "\"drag\":", "\"go\":true"})
        EXPECT_NE(lines.back().find(key), std::string::npos) << key << " in " << lines.back();
}

}  // namespace
