// DestroyTimerScript: removes its object a fixed time after its creation (skid marks).
//
// Depends on the scene core.
#pragma once

#include "engine/scene.h"

class DestroyTimerScript : public eng::Cloneable<DestroyTimerScript, eng::Behaviour> {
public:
    float destroyAfter = 5;
    float timer = 0;

    void Update() override;
};
