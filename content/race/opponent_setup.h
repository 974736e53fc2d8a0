// Race-scene set-up for the opponents: puts the driver behaviour of opponent 0..3 on an
// opponent car object (AI_Script on "EnemyCar", AI_Script1 on "EnemyCarr", AI_Script2 on
// "EnemyCar2", AI_Script3 on "EnemyCar3") and fills its fields the way a scene editor
// would: the four wheel collider objects, the player's car, and a drive force scaled to the
// car's mass. The visible wheels get CarWheel.
//
// Depends on the engine, the opponents and visuals behaviours.
#pragma once

#include "engine/scene.h"

namespace content {

struct OpponentOptions {
    int number = 0;                  // 0..3
    eng::Object* playerCar = nullptr;  // the car the opponent shoves aside
    // Forward push per kilogram of the car (m/s²): the drive force is mass times this.
    // With the grip below, a lap of Mountain Valley takes the field about 95 s, as the
    // autopilot's car 0 does, with about 50 m/s on the long straights.
    float acceleration = 3.0f;
    // Stiffness of the wheel colliders' friction curves. An opponent has no brakes; its
    // drag rules bring it into a bend at 10 to 20 m/s, and it takes the hairpins there
    // without running wide into the rails only with this much grip.
    float tyreGrip = 2.0f;
    bool traceCars = false;  // the game's --trace-cars
};

// Adds the driver; answers it (null for a number outside 0..3).
eng::Behaviour* SetUpOpponent(eng::Object& car, const OpponentOptions& options);

}  // namespace content
