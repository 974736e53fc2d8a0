#include "game/race/FinishLineScript.h"

#include "engine/store.h"
#include "game/opponents/AI_Script.h"
#include "game/player/MyCar.h"
#include "game/race/CheckPoint.h"
#include "game/race/RaceTags.h"
#include "game/race/StartScript.h"
#include "game/race/StoredChoices.h"

int FinishLineScript::Laps = 0;
int FinishLineScript::Car1Laps = 0;
int FinishLineScript::Car2Laps = 0;
int FinishLineScript::Car3Laps = 0;
int FinishLineScript::Car4Laps = 0;

void FinishLineScript::Start() {
    Laps = Car1Laps = Car2Laps = Car3Laps = Car4Laps = 0;
    controller = FindFirst<MyCar>();
    AICar = FindFirst<AI_Script>();
    AICar2 = FindFirst<AI_Script1>();
    AICar3 = FindFirst<AI_Script2>();
    AICar4 = FindFirst<AI_Script3>();
}

void FinishLineScript::OnTriggerEnter(eng::Collider& other) {
    const eng::Engine& e = engine();
    auto lapsOfRace = [&] { return stored_choices::Laps(e); };
    const std::string& tag = other.object().tag;
    if (tag == race_rules::kPlayerTag) {
        StartScript::checkPoint = false;
        MyCar* car = controller.get();
        if (CheckPoint::finishPoint) {
            // A lap takes the midway gate with it: a car that rocks back over the line, or
            // enters it twice on its way through, has driven one lap, not two.
            CheckPoint::finishPoint = false;
            ++Laps;
            if (car) Send(&car->object(), "UpDateLap", Laps);
            if (Laps == lapsOfRace() && car) Send(&car->object(), "StopCar");
        }
        // The car may have gone with the messages' handlers; look again.
        if ((car = controller.get())) car->poistionDisplay = !car->wrongWay;
    }
    const int k = race_rules::OpponentOfTag(tag);
    if (k < 0) return;
    const bool passed[4] = {CheckPoint::Car1, CheckPoint::Car2, CheckPoint::Car3, CheckPoint::Car4};
    int* laps[4] = {&Car1Laps, &Car2Laps, &Car3Laps, &Car4Laps};
    eng::Behaviour* drivers[4] = {AICar.get(), AICar2.get(), AICar3.get(), AICar4.get()};
    if (!passed[k] || *laps[k] > lapsOfRace()) return;
    ++*laps[k];
    // As for the player: a lap takes the midway gate with it, so a car that is put back
    // short of the line it has just crossed is not given the lap twice.
    bool* gate[4] = {&CheckPoint::Car1, &CheckPoint::Car2, &CheckPoint::Car3, &CheckPoint::Car4};
    *gate[k] = false;
    // A new lap: no checkpoint of it is passed yet. (Until checkpoint 1 the last one passed
    // would be the previous lap's last, and the results would count this lap as done.)
    int* at[4] = {&AI_Script::position, &AI_Script1::position, &AI_Script2::position, &AI_Script3::position};
    *at[k] = 0;
    if (*laps[k] == lapsOfRace() && drivers[k]) Send(&drivers[k]->object(), "FinishTime");
}
