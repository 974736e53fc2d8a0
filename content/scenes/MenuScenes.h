// The set-ups of the menu scenes and the loading screen: "Loading", "MainMenu", "Credits",
// "Settings", "Tracks" and "Car Garage", each with its behaviours, their designer fields
// and art.
#pragma once

#include "engine/scene.h"

namespace content {

// Registers every menu scene that is part of the game.
void RegisterMenuScenes(eng::Engine& engine);

void BuildLoadingScene(eng::Engine& engine);
void BuildMainMenuScene(eng::Engine& engine);
void BuildCreditsScene(eng::Engine& engine);
void BuildSettingsScene(eng::Engine& engine);
void BuildTracksScene(eng::Engine& engine);
// The garage: the showroom (floor, turntable, back wall, light), its camera, the six car
// models without physics and the screen over them.
void BuildGarageScene(eng::Engine& engine);

}  // namespace content
