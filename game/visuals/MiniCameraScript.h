// The secondary (minimap) camera's switch: the object turns itself on when it is created;
// Destroy() turns it off again for whoever wants the minimap gone. What the minimap shows is
// set up in the race scene.
//
// Depends on the scene core.
#pragma once

#include "engine/scene.h"

class MiniCameraScript : public eng::Cloneable<MiniCameraScript, eng::Behaviour> {
public:
    void Awake() override;
    void Destroy();
};
