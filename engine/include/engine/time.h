// Game time: the clock behaviours read. Game time advances by the scaled frame time;
// at time scale 0 it stands still, the frame time is 0 and no fixed steps run.
#pragma once

#include <cstdint>

namespace eng {

struct Time {
    double time = 0;                       // game time in seconds since the engine started
    double fixedTime = 0;                  // game time of the last fixed step
    float deltaTime = 0;                   // this frame's scaled time (the fixed step inside FixedUpdate)
    float unscaledDeltaTime = 0;           // this frame's real time, clamped
    float fixedDeltaTime = 0.02f;          // physics step
    float timeScale = 1;                   // 0 pauses the game
    float maximumDeltaTime = 1.0f / 3.0f;  // a long hitch never runs more steps than this
    double realtimeSinceStartup = 0;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
    double timeSinceSceneLoad = 0;
};

}  // namespace eng
