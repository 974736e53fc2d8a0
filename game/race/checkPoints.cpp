/*
 * Turns trigger entries into race state held in class-wide fields of the car and driver classes.
 * Update converts the finish line's lap counters into offsets, and OnTriggerEnter adds them to
 * this object's number, so a progress value uses the offset from the latest Update. The player's
 * branch also advances the expected-checkpoint index, which depends on playerTransform having been
 * found at start.
 */
#include "game/race/checkPoints.h"

#include <charconv>

#include "engine/store.h"
#include "game/opponents/AI_Script.h"
#include "game/player/MyCar.h"
#include "game/race/CheckPoint.h"
#include "game/race/FinishLineScript.h"
#include "game/race/RaceTags.h"
#include "game/race/StartScript.h"

eng::ObjectRef checkPoints::playerTransform;
bool checkPoints::collide = true;

namespace {

// Object names of the six player cars by car number.
constexpr const char* kPlayerCarNames[6] = {"Player Car",   "Player Car 4", "Player Car 5",
                                            "Player Car 2", "Player Car 3", "Player Car 6"};

}  // namespace

// The whole name must parse: "12" gives 12, while "12a", an empty name or an overflowing number
// gives 0.
int checkPoints::number() const {
    const std::string& name = object().name;
    int n = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), n);
    return err == std::errc() && end == name.data() + name.size() ? n : 0;
}

// Two laps give 700; a counter of 5 leaves the previous offset standing.
int checkPoints::LapOffset(int laps, int current) { return laps >= 0 && laps <= 4 ? laps * kLapOffset : current; }

// An out-of-range car number or a missing object leaves the class-wide reference as it was. The
// name table is not in numeric order: car number 1 is "Player Car 4".
void checkPoints::setPlayerTranform() {
    const int n = engine().hasStore() ? engine().store().GetInt("CarNumber") : 0;
    if (n < 0 || n > 5) return;
    if (eng::Object* car = engine().FindObject(kPlayerCarNames[n])) playerTransform = eng::ObjectRef(car);
}

void checkPoints::Update() {
    playerLap = LapOffset(FinishLineScript::Laps, playerLap);
    comLap = LapOffset(FinishLineScript::Car1Laps, comLap);
    com1Lap = LapOffset(FinishLineScript::Car2Laps, com1Lap);
    com2Lap = LapOffset(FinishLineScript::Car3Laps, com2Lap);
    com3Lap = LapOffset(FinishLineScript::Car4Laps, com3Lap);
}

void checkPoints::OnTriggerEnter(eng::Collider& other) {
    const int n = number();
    const std::string& tag = other.object().tag;
    if (tag == race_rules::kPlayerTag) {
        // The expected-checkpoint sequence.
        eng::Object* player = playerTransform.get();
        if (const MyCar* mc = player ? player->Get<MyCar>() : nullptr) {
            const int k = MyCar::currentCheckpoint;
            const auto& list = mc->checkPointArray;
            // The list counts from 0 but names count from 1, so storing n after a hit makes the
            // next entry the expected one: passing "1" at index 0 stores 1, the index of "2".
            if (k >= 0 && size_t(k) < list.size() && list[size_t(k)].get() == &object()) {
                if (size_t(k) + 1 < list.size()) {
                    if (k == 0) ++MyCar::currentLap;
                    MyCar::currentCheckpoint = n;
                } else {
                    MyCar::currentCheckpoint = 0;
                }
                visualAid();
            } else {
                // An unexpected checkpoint clears the flag but resynchronises the sequence, so the
                // one following it is expected next.
                collide = false;
                MyCar::currentCheckpoint = n;
            }
        }
        // Progress, through the gates: after the midway gate only the second half counts,
        // before it (once the start trigger was passed) only the first half.
        const bool applies = CheckPoint::finishPoint ? n >= 106 : (StartScript::checkPoint && n <= 104);
        // Number 105 satisfies neither half. Checkpoint 12 with two credited laps gives an
        // indicator of 712, while carPosition stays 12.
        if (applies) {
            MyCar::carPositionIndicator = n + playerLap;
            MyCar::carPosition = n;
        }
    }
    // Opponents skip the gates above: each entry overwrites their progress.
    switch (race_rules::OpponentOfTag(tag)) {
        case 0:
            AI_Script::carPosition = n + comLap;
            AI_Script::position = n;
            break;
        case 1:
            AI_Script1::carPosition = n + com1Lap;
            AI_Script1::position = n;
            break;
        case 2:
            AI_Script2::carPosition = n + com2Lap;
            AI_Script2::position = n;
            break;
        case 3:
            AI_Script3::carPosition = n + com3Lap;
            AI_Script3::position = n;
            break;
        default: break;
    }
}
