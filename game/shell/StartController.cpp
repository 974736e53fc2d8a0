/*
 * Stops the activity indicator, then requests nextScene, all within Awake.
 */
#include "game/shell/StartController.h"

void StartController::Awake() {
    engine().StopActivityIndicator();
    engine().LoadScene(nextScene);
}
