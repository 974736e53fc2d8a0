// The race scene's speedometer holder. It draws nothing (the HUD's speed label shows the
// speed); its class-wide flag `game` is cleared when it is created and set by the results
// screen.
//
// Depends on the scene core.
#pragma once

#include "engine/scene.h"

class Speedo : public eng::Cloneable<Speedo, eng::Behaviour> {
public:
    static bool game;

    void Start() override;
};
