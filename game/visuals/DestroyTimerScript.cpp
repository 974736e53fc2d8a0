/*
 * Adds up frame time and destroys its own object once the sum reaches destroyAfter.
 */
#include "game/visuals/DestroyTimerScript.h"

void DestroyTimerScript::Update() {
    timer += engine().time().deltaTime;
    if (timer >= destroyAfter) engine().Destroy(&object());
}
