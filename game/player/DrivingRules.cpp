/*
 * Turns what MyCar reads from its wheels, body, clock and stored settings into the values it
 * writes back: a gear index, steer angles, drag, a centre of mass and HUD text. After the
 * countdown, MyCar::Update splits and formats the race clock, then picks the gear before working
 * out the motor torque. Tilt steering comes first, and axis steering scaled by SteerLock may
 * overwrite it. At the finish, StopCar fills in missing times with EstimatedFinish, and the
 * results table prints them through FormatResultTime.
 */
#include "game/player/DrivingRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace driving {

int SelectGear(const std::vector<float>& gearRatio, int currentGear, float engineRpm, float wheelRpm, float maxRpm,
               float minRpm) {
    int gear = currentGear;
    const int n = int(gearRatio.size());
    if (engineRpm >= maxRpm) {
        // Scans from gear 0, so the first match wins: with ratios 3, 2, 1, wheelRpm 300 and maxRpm
        // 700, 900 fails and 600 passes, giving gear 1.
        for (int i = 0; i < n; ++i)
            if (wheelRpm * gearRatio[size_t(i)] < maxRpm) {
                gear = i;
                break;
            }
    }
    if (engineRpm <= minRpm) {
        for (int j = n - 1; j >= 0; --j)
            if (wheelRpm * gearRatio[size_t(j)] > minRpm) {
                gear = j;
                break;
            }
    }
    return gear;
}

std::string CountdownText(int secondsSinceStart) {
    if (secondsSinceStart >= kCountdownStartSecond) return "";
    if (secondsSinceStart == 4) return "Go!";
    return std::to_string(secondsSinceStart);
}

TiltSteer SteerFromTilt(float tiltX, float frameTime, float speed, int accelerateVal) {
    // A tilt of 0.5 over a 0.02 s frame gives s = 0.2: too strong above speed 10, but at speed 8
    // with accelerateVal 35 it steers 7 degrees.
    const float s = tiltX * 40.0f * frameTime * 0.5f;
    if (speed <= 10.0f || (s > -0.15f && s < 0.15f)) return {true, s * float(accelerateVal)};
    return {};
}

float SteerLock(float speed) {
    const float v = std::fabs(speed);
    if (v <= kFullLockSpeed) return kFullSteerLock;
    // The early return keeps v above zero here. At 26 m/s r is 0.5, so the lock is 15 × 0.25 =
    // 3.75 degrees.
    const float r = kFullLockSpeed / v;
    return kFullSteerLock * r * r;
}

bool CenterOfMassFor(int carNumber, int selectedTrack, int selectedLevel, glm::vec3& out) {
    const bool level = selectedLevel != 0;
    switch (carNumber) {
        case 0: out = {0, 0.1f, 1}; return true;
        case 1: out = {0.7f, 0.1f, 1}; return true;
        case 2: out = level ? glm::vec3(0.7f, 0.05f, 0.5f) : glm::vec3(0.7f, 0.05f, 1); return true;
        case 3: out = {1, 0, 1}; return true;
        case 4: out = selectedTrack == 2 ? glm::vec3(0, 0.05f, 1) : glm::vec3(0, 0.1f, 0.06f); return true;
        case 5: out = level ? glm::vec3(1, 0.05f, 1) : glm::vec3(0.9f, 0.05f, 1); return true;
        // Leaves out unwritten, so the caller must test the result before using it.
        default: return false;
    }
}

float MountainValleyDrag(int carPosition, float speed) {
    if (carPosition == 76) return speed > 40.0f ? 1.4f : 0.4f;
    if (carPosition == 123) return speed > 30.0f ? 1.4f : 0.4f;
    return SpeedDrag(speed);
}

ClockParts SplitClock(float seconds) {
    ClockParts p;
    p.min = int(seconds / 60.0f);
    p.sec = int(std::fmod(seconds, 60.0f));
    // 67.5 s splits into 1, 7 and 50, the last from 6750 modulo 100.
    p.fraction = int(std::fmod(seconds * 100.0f, 100.0f));
    return p;
}

std::string FormatClock(const ClockParts& parts) {
    // The HUD's clock changes every frame: two digits a part by hand, what "%02d" gives for
    // 0..99; anything else (a race over 99 minutes) goes through snprintf.
    auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (twoDigits(parts.min) && twoDigits(parts.sec) && twoDigits(parts.fraction)) {
        const char text[8] = {char('0' + parts.min / 10),      char('0' + parts.min % 10),     ':',
                              char('0' + parts.sec / 10),      char('0' + parts.sec % 10),     ':',
                              char('0' + parts.fraction / 10), char('0' + parts.fraction % 10)};
        // The array has no terminating zero, so the length must be passed.
        return std::string(text, sizeof text);
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", parts.min, parts.sec, parts.fraction);
    return buf;
}

std::string FormatResultTime(float seconds) {
    const int minutes = int(seconds / 60.0f);
    const int secs = int(std::fmod(seconds, 60.0f));
    const int hundredths = int(std::fmod(seconds * 100.0f, 100.0f));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", minutes, secs, hundredths);
    return buf;
}

float EstimatedFinish(float now, float lapLength, int laps, int lapsDone, int checkpoint) {
    const float total = float(std::max(laps, 1)) * lapLength;
    const float done =
        std::clamp(float(std::max(lapsDone, 0)) * lapLength + float(std::max(checkpoint, 0)), 0.0f, total);
    const float left = total - done;
    // With 100 checkpoints a lap, 2 laps, 1 done, checkpoint 50 and now 75, the pace is 75 / 150 =
    // 0.5, so the estimate is 75 + 50 × 0.5 = 100.
    const float secondsEach = done > 0 && now > 0 ? now / done : 1.0f;
    return now + left * secondsEach;
}

}  // namespace driving
