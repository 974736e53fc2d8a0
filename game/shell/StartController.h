// Start-up scene behaviour: stops the platform's activity indicator and opens the main menu.
#pragma once

#include <string>

#include "engine/scene.h"

class StartController : public eng::Cloneable<StartController, eng::Behaviour> {
public:
    std::string nextScene = "MainMenu";  // designer field: the scene the game opens with

    void Awake() override;
};
