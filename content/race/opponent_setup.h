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
    // A race scene takes it, and the grip, from kOpponentPace below; these defaults are for
    // a track not in that table.
    float acceleration = 3.0f;
    // Stiffness of the wheel colliders' friction curves. An opponent has no brakes; its
    // drag rules bring it into a bend at 10 to 20 m/s, and it takes the hairpins there
    // without running wide into the rails only with this much grip.
    float tyreGrip = 2.0f;
    bool traceCars = false;  // the game's --trace-cars
};

// The opponents' pace, track by track: the table to retune when the player's cars change.
// The push sets how fast an opponent comes out of a bend and how fast it arrives at the
// next (it has no brakes: its drag rules slow it only once it steers hard), so it rules
// both its lap time and how hard it meets the rails and the other cars.
struct OpponentPace {
    float acceleration;  // m/s²: the drive force is the car's mass times this
    float tyreGrip;      // stiffness of the wheel colliders' friction curves
};
// By the "SelectedTrack" numbers: Mountain Valley, Desert, City.
inline constexpr OpponentPace kOpponentPace[3] = {
    {2.4f, 2.0f},  // short straights: the bends' drag rules set the pace
    {2.0f, 2.0f},  // long straights: at 3.0 they left the mid cars a lap behind
    {1.5f, 2.0f},  // no drag rules but the sharp bend's: slower into its square corners
};
// Each opponent's share of its track's push (opponent 0..3), so the field strings out a
// little instead of running nose to tail.
inline constexpr float kOpponentPaceShare[4] = {1.04f, 1.0f, 0.96f, 0.92f};

// The options of opponent `number` on track `track` (0..2; another value takes the
// defaults of OpponentOptions), pace filled from the table.
OpponentOptions OpponentOptionsFor(int track, int number);

// Adds the driver; answers it (null for a number outside 0..3).
eng::Behaviour* SetUpOpponent(eng::Object& car, const OpponentOptions& options);

}  // namespace content
