// The three gates that count laps for all five cars: the start trigger just after the
// finish line (StartScript), the midway gate (CheckPoint) and the finish line
// (FinishLineScript). A lap is credited at the finish line only to a car that passed the
// midway gate; for the player's car the midway gate opens only after the start trigger, so
// the first crossing from the grid credits nothing. When the player's laps reach the
// stored "NumberofLap" the finish line sends "StopCar" to the player's car; when an
// opponent's do, "FinishTime" to that opponent. A lap credited to an opponent also clears
// its last-passed checkpoint number (AI_Script::position), which starts again on the new lap.
//
// Cars are known by the tag of the collider's object that enters: "Player Car", and
// "EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3" for opponents 0..3.
//
// Depends on the scene core, physics (trigger moments), the settings store, the player's
// car, the opponent drivers and the other two gates.
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class MyCar;
class AI_Script;
class AI_Script1;
class AI_Script2;
class AI_Script3;

class FinishLineScript : public eng::Cloneable<FinishLineScript, eng::Behaviour> {
public:
    static int Laps;  // credited to the player; no upper bound
    static int Car1Laps, Car2Laps, Car3Laps, Car4Laps;

    void Start() override;
    void OnTriggerEnter(eng::Collider& other) override;

    eng::Ref<MyCar> controller;
    eng::Ref<AI_Script> AICar;
    eng::Ref<AI_Script1> AICar2;
    eng::Ref<AI_Script2> AICar3;
    eng::Ref<AI_Script3> AICar4;
};
