/*
 * Opens the player's lap and cancels an earlier midway pass, so the midway gate must be entered
 * afterwards.
 */
#include "game/race/StartScript.h"

#include "game/race/CheckPoint.h"
#include "game/race/RaceTags.h"

bool StartScript::checkPoint = false;

void StartScript::OnTriggerEnter(eng::Collider& other) {
    if (other.object().tag != race_rules::kPlayerTag) return;
    checkPoint = true;
    CheckPoint::finishPoint = false;
}
