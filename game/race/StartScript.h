// The start trigger just after the finish line: it opens the player's lap. The midway gate
// (CheckPoint) counts for the player only after it, so the first crossing from the grid
// credits nothing.
//
// Depends on the scene core and physics (trigger moments).
#pragma once

#include "engine/physics.h"
#include "engine/scene.h"

class StartScript : public eng::Cloneable<StartScript, eng::Behaviour> {
public:
    // The player's car entered the start trigger and has not reached the finish line since.
    static bool checkPoint;

    void Start() override { checkPoint = false; }
    void OnTriggerEnter(eng::Collider& other) override;
};
