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
    int number = 0;                    // 0..3
    eng::Object* playerCar = nullptr;  // the car the opponent shoves aside
    // Forward push per kilogram of the car (m/s²): the drive force is mass times this.
    // A race scene takes it, and the grip, from kOpponentPace below; these defaults are for
    // a track not in that table.
    float acceleration = 3.0f;
    // Stiffness of the wheel colliders' friction curves. An opponent has no brakes; its
    // drag rules bring it into a bend at 10 to 20 m/s, and it takes the hairpins there
    // without running wide into the rails only with this much grip.
    float tyreGrip = 2.0f;
    // The speed (m/s) at which the wheels' spin damping takes up the whole push, so the car
    // runs no faster on a long straight; 0 keeps the wheels' own damping. The damping is
    // set per wheel from the car's mass and wheel size, so every opponent tops out alike.
    float topSpeed = 0.0f;
    // Keeping in touch with the player: the share of the push an opponent may gain when
    // the player is ahead on the track, or give up when behind, in full at
    // catchUpCheckpoints apart. 0: the plain push.
    float catchUpShare = 0.0f;
    float catchUpCheckpoints = 12.0f;
    // The body's angular drag: enough that a car flung across the road by a kerb or a
    // knock settles on its line instead of weaving into a spin.
    float angularDrag = 1.0f;
    bool traceCars = false;  // the game's --trace-cars
};

// The opponents' pace, track by track: the table to retune when the player's cars change.
// An opponent has no brakes (its drag rules slow it only once it steers hard), so how fast
// it arrives at a bend, a rail or the car ahead is its top speed: that is the main knob,
// and the lap time follows it. The push sets how quickly it is back up to speed out of a
// bend or after a knock; the grip how it holds its line.
struct OpponentPace {
    float acceleration;  // m/s²: the drive force is the car's mass times this
    float topSpeed;      // m/s: where the wheels' spin damping balances the push
    float tyreGrip;      // stiffness of the wheel colliders' friction curves
    // How much of the push an opponent gains or gives up to stay in touch with the player
    // (a share of it, in full at catchUpCheckpoints apart): the field keeps a race a
    // contest for a car a little slower or faster than it, while the set pace decides who
    // can win.
    float catchUpShare;
    float catchUpCheckpoints;  // a lap is 124, 225 and 310 checkpoints long
    // The body's angular drag. An opponent steers straight at a point ahead and has no
    // brakes, so at speed it overcorrects; this damps the weave that would turn a fast
    // bend's exit into a spin and a wedge.
    float angularDrag;
};
// By the "SelectedTrack" numbers: Mountain Valley, Desert, City.
inline constexpr OpponentPace kOpponentPace[3] = {
    {4.2f, 42.0f, 3.5f, 0.3f, 10.0f, 2.0f},
    {5.0f, 48.0f, 3.5f, 0.3f, 18.0f, 1.0f},
    {5.0f, 42.0f, 3.5f, 0.3f, 25.0f, 1.0f},  // long straights into square corners
};

// The options of opponent `number` on track `track` (0..2; another value takes the
// defaults of OpponentOptions), pace filled from the table: the same for all four.
OpponentOptions OpponentOptionsFor(int track, int number);

// The spin damping (N·m per rad/s) of each of four wheels of radius `wheelRadius` that
// holds a car of `mass` pushed at `acceleration` to `topSpeed`, rolling resistance
// `rollingResistance` (force per load) included.
float OpponentWheelDamping(float mass, float acceleration, float wheelRadius, float topSpeed, float rollingResistance);

// Adds the driver; answers it (null for a number outside 0..3).
eng::Behaviour* SetUpOpponent(eng::Object& car, const OpponentOptions& options);

}  // namespace content
