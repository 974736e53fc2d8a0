// Start-up scene behaviour: remembers the renderer's shadow distance as "Quality Settings"
// (a race sets it back from there), opens the first menu and shows the splash until the
// scene changes.
#pragma once

#include <string>

#include "engine/gui.h"
#include "engine/scene.h"

class CameraStartUp : public eng::Cloneable<CameraStartUp, eng::Behaviour> {
public:
    eng::SkinRef splashSkin;             // designer field
    std::string nextScene = "MainMenu";  // designer field: the scene the game opens with

    void Awake() override;
    void OnGUI() override;
};
