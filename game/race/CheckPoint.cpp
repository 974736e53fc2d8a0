/*
 * Records entries into the midway trigger in class-wide flags; the finish line reads them and
 * clears a car's flag when it credits the lap.
 */
#include "game/race/CheckPoint.h"

#include "game/race/RaceTags.h"
#include "game/race/StartScript.h"

bool CheckPoint::finishPoint = false;
bool CheckPoint::Car1 = false;
bool CheckPoint::Car2 = false;
bool CheckPoint::Car3 = false;
bool CheckPoint::Car4 = false;

void CheckPoint::Start() { finishPoint = Car1 = Car2 = Car3 = Car4 = false; }

void CheckPoint::OnTriggerEnter(eng::Collider& other) {
    const std::string& tag = other.object().tag;
    if (tag == race_rules::kPlayerTag && StartScript::checkPoint) finishPoint = true;
    bool* passed[4] = {&Car1, &Car2, &Car3, &Car4};
    const int k = race_rules::OpponentOfTag(tag);
    // The player's tag and unknown tags give -1, which must not index the array.
    if (k >= 0) *passed[k] = true;
}
