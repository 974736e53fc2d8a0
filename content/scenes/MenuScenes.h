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
// The main menu's own pictures (not the car's and the track's, which depend on the
// store), painted from now on early workers: for a launch that opens a window on the
// menu, before the window exists. The set-up then finds them made, or nearly.
void PaintMainMenuEarly();
void BuildCreditsScene(eng::Engine& engine);
void BuildSettingsScene(eng::Engine& engine);
void BuildTracksScene(eng::Engine& engine);
// The garage: the showroom (floor, turntable, back wall, light), its camera, the six car
// models without physics and the screen over them.
void BuildGarageScene(eng::Engine& engine);

}  // namespace content
