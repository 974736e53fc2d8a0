// The loading screen: shows "Loading" in the corner while it waits for the scene named by
// the class-wide levelName to be fully available, then loads it after a short delay.
// Tries again every frame, so a scene that never becomes available keeps the screen up.
// Keeps the engine loop of the car sound silent while it shows.
//
// Depends on the scene core, the GUI and the music behaviour.
#pragma once

#include <string>

#include "engine/gui.h"
#include "engine/routine.h"
#include "engine/scene.h"

class Loading : public eng::Cloneable<Loading, eng::Behaviour> {
public:
    // The scene to load next; every screen sets it right before it loads "Loading".
    // Class-wide: it lasts across scene loads.
    static std::string levelName;

    // --- designer fields ---
    eng::GuiFont textFont{"DejaVuSans-Bold.ttf", 80};
    eng::SkinRef skin;
    float timeDelay = 0.01f;  // seconds between the scene being available and its load

    void Start() override;
    void Update() override;
    void OnGUI() override;

    eng::Routine loadLevelAfterWait();

private:
    float originalWidth = 2048, originalHeight = 1536;
    eng::Vec3 scale{1, 1, 1};
    eng::Ref<eng::Behaviour> bg_Music;
};
