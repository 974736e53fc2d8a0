// Switches on the car the player chose: of the six car objects of a race scene only the one
// at the stored "CarNumber" stays active, so only its MyCar drives.
//
// Depends on the scene core and the settings store.
#pragma once

#include <vector>

#include "engine/scene.h"

class Controller : public eng::Cloneable<Controller, eng::Behaviour> {
public:
    std::vector<eng::ObjectRef> PlayersCarsArray;  // six cars, index = car number

    void Awake() override;
    void activeSelectedCar();
};
