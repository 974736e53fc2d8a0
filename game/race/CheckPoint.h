// The midway gate: a lap is credited at the finish line (FinishLineScript) only to a car
// that has passed it; for the player's car it opens only after the start trigger
// (StartScript).
//
// Depends on the scene core and physics (trigger moments).
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class CheckPoint : public eng::Cloneable<CheckPoint, eng::Behaviour> {
public:
    // The player passed the midway gate after the start trigger (cleared only by the start
    // trigger), and whether each opponent has passed it at least once in this race.
    static bool finishPoint;
    static bool Car1, Car2, Car3, Car4;

    void Start() override;
    void OnTriggerEnter(eng::Collider& other) override;
};
