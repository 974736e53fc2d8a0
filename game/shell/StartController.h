// Start-up scene behaviour: stops the platform's activity indicator and opens the main menu.
#pragma once

#include "engine/scene.h"

class StartController : public eng::Cloneable<StartController, eng::Behaviour> {
public:
    void Awake() override;
};
