// A numbered checkpoint across the road (its object's name is its number, 1 upwards in race
// order). When a car enters it, it keeps the player's expected-checkpoint sequence (for the
// wrong-way warning and the reset), and writes each car's progress value, the number plus
// 350 per lap credited at the finish line, which ranks the running order, and the number of
// the checkpoint last passed.
//
// Depends on the scene core, physics (trigger moments), the settings store, the player's
// car, the opponent drivers and the lap gates.
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class checkPoints : public eng::Cloneable<checkPoints, eng::Behaviour> {
public:
    static constexpr int kLapOffset = 350;  // outweighs any checkpoint number

    // The player's car object of this race (set by every checkpoint's start step).
    static eng::ObjectRef playerTransform;
    // The last checkpoint the player entered was the expected one. Starts true with the
    // process; never reset between races.
    static bool collide;

    int playerLap = 0;
    int comLap = 0, com1Lap = 0, com2Lap = 0, com3Lap = 0;

    void Start() override { setPlayerTranform(); }
    void Update() override;
    void OnTriggerEnter(eng::Collider& other) override;

    void setPlayerTranform();
    void visualAid() { collide = true; }

    // The checkpoint's number (its name read as a decimal number; 0 when it is not one).
    int number() const;
    // The lap offset for a lap counter: 0..4 laps give 0..1400; anything else keeps `current`.
    static int LapOffset(int laps, int current);
};
