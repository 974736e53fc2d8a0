// The arithmetic of the player's driving model, kept apart from the behaviour so that the
// rules (gear choice, countdown, tilt steering, drag, race clock) can be checked without a
// scene or physics. MyCar calls these every frame; nothing here keeps state.
//
// Depends on the standard library and glm.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace driving {

// The gear after one shift test. `engineRpm` is the engine speed computed before the test
// and is not recomputed between the up and the down test; `wheelRpm` is the front-left
// wheel's rpm. Up: when engineRpm >= maxRpm, the lowest gear that brings wheelRpm × ratio
// below maxRpm. Down: then, when engineRpm <= minRpm, the highest gear that keeps it above
// minRpm. A test no gear satisfies leaves the gear alone.
int SelectGear(const std::vector<float>& gearRatio, int currentGear, float engineRpm, float wheelRpm, float maxRpm,
               float minRpm);

// What the countdown text shows `secondsSinceStart` whole seconds after the camera intro
// ended: "0" .. "3", then "Go!" at 4; empty from 5 on (the race has started).
std::string CountdownText(int secondsSinceStart);
constexpr int kCountdownStartSecond = 5;
// Brake torque on every wheel while the car waits for the start signal (N·m a wheel): far
// more than any grid slope asks, nothing a racing car would notice once released.
constexpr float kGridHoldBrakeTorque = 1500.0f;

// Tilt steering: the steer angle a tilt asks for, or no change. A tilt only steers while
// the car is slow (speed <= 10) or the tilt is gentle (|s| < 0.15 with s = tilt × 40 × dt × 0.5).
struct TiltSteer {
    bool apply = false;
    float angle = 0;
};
TiltSteer SteerFromTilt(float tiltX, float frameTime, float speed, int accelerateVal);

// Keyboard and pad steering: the steer angle is the "Horizontal" axis times this lock
// (degrees). The full 15 degrees up to kFullLockSpeed; above it the lock falls with the
// square of the speed, so that full lock asks the tyres for about the same sideways pull at
// any speed (some 1.8 g on a 2.5 m wheelbase, a little more than they hold) instead of
// scrubbing the front wheels while the car swings on.
constexpr float kFullSteerLock = 15.0f;
constexpr float kFullLockSpeed = 13.0f;  // m/s
float SteerLock(float speed);

// The centre of mass (car's local frame) that the car number gives, with the variants of the
// selected track and the stored "Selected Level"; false for a number outside 0..5.
bool CenterOfMassFor(int carNumber, int selectedTrack, int selectedLevel, glm::vec3& out);

// Motor torque at each front wheel: engine torque over the gear's ratio, by throttle command.
inline float MotorTorque(float engineTorque, float gearRatio, float value) { return engineTorque / gearRatio * value; }

// Air drag of the rigid body from its speed.
inline float SpeedDrag(float speed) { return speed / 250.0f; }
// On the Mountain Valley track the two hairpins (checkpoints 76 and 123) brake a fast car
// through drag; elsewhere the speed drag applies.
float MountainValleyDrag(int carPosition, float speed);

// The race clock split the way the HUD prints it.
struct ClockParts {
    int min = 0, sec = 0, fraction = 0;
};
ClockParts SplitClock(float seconds);
// "{0:00}:{1:00}:{2:00}": each part at least two digits, e.g. 01:07:45.
std::string FormatClock(const ClockParts& parts);
// A finishing time on the results screen, "mm:ss:hh" (minutes, seconds, hundredths, each
// truncated and at least two digits).
std::string FormatResultTime(float seconds);

// The finishing time to show for an opponent still racing when the player finishes, at
// race clock `now`: `lapLength` checkpoints a lap, `laps` in the race, `lapsDone` credited
// and `checkpoint` (the last one passed) on the lap it drives. What it has left is driven
// at its own pace so far; before it has passed anything, at one checkpoint a second.
float EstimatedFinish(float now, float lapLength, int laps, int lapsDone, int checkpoint);

// Speed in miles per hour, truncated, as the speed label shows it.
inline int SpeedNumber(float speed) { return int(speed * 2.237f); }

}  // namespace driving
