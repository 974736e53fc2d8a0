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
// car and the opponent drivers.
#pragma once

#include <array>

#include "engine/physics.h"
#include "engine/scene.h"

class MyCar;
class AI_Script;
class AI_Script1;
class AI_Script2;
class AI_Script3;

namespace race_rules {
inline constexpr const char* kPlayerTag = "Player Car";
inline constexpr std::array<const char*, 4> kOpponentTags = {"EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3"};
// The opponent number 0..3 of a tag, or -1.
int OpponentOfTag(std::string_view tag);
}  // namespace race_rules

class StartScript : public eng::Cloneable<StartScript, eng::Behaviour> {
public:
    // The player's car entered the start trigger and has not reached the finish line since.
    static bool checkPoint;

    void Start() override { checkPoint = false; }
    void OnTriggerEnter(eng::Collider& other) override;
};

class CheckPoint : public eng::Cloneable<CheckPoint, eng::Behaviour> {
public:
    // The player passed the midway gate after the start trigger (cleared only by the start
    // trigger), and whether each opponent has passed it at least once in this race.
    static bool finishPoint;
    static bool Car1, Car2, Car3, Car4;

    void Start() override;
    void OnTriggerEnter(eng::Collider& other) override;
};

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
