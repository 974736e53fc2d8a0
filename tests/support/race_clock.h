// Running a test's race engine: frames of a fixed length, and the countdown to the start
// signal. Shared by the player-car fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene.h"
#include "game/player/MyCar.h"
#include "game/visuals/CarCamera.h"

namespace race_test {

// `seconds` of frames of `dt` each.
inline void RunFrames(eng::Engine& engine, float seconds, float dt = 1.0f / 60.0f) {
    const int n = int(std::lround(seconds / dt));
    for (int i = 0; i < n; ++i) engine.Frame(dt);
}

// Ends the camera intro and runs the countdown until the car may drive.
inline void RunCountdown(eng::Engine& engine) {
    if (engine.time().frameCount == 0) engine.Frame(1.0f / 60.0f);  // creation clears the flag
    CarCamera::gameRunning = true;
    for (int i = 0; i < 60 * 7 && !MyCar::Go; ++i) engine.Frame(1.0f / 60.0f);
    ASSERT_TRUE(MyCar::Go);
}

}  // namespace race_test
