#include "game/player/Controller.h"

#include "engine/store.h"

void Controller::Awake() { activeSelectedCar(); }

void Controller::activeSelectedCar() {
    const int n = engine().hasStore() ? engine().store().GetInt("CarNumber") : 0;
    if (n < 0 || n > 5) return;
    // Deactivate first, so that the chosen car wakes into a scene without the others.
    for (size_t i = 0; i < PlayersCarsArray.size(); ++i)
        if (int(i) != n)
            if (eng::Object* car = PlayersCarsArray[i].get()) car->SetActive(false);
    if (size_t(n) < PlayersCarsArray.size())
        if (eng::Object* car = PlayersCarsArray[size_t(n)].get()) car->SetActive(true);
}
