// The race rules: the lap gates (start trigger, midway gate, finish line), the numbered
// checkpoints (the player's sequence, progress values and lap offsets), and the player car's
// race events (running order, lap text, the finish routine, rewards and the unlock of the
// next track), in the player-car test scene with the gates and checkpoint behaviours added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/opponents/AI_Script.h"
#include "game/player/DrivingRules.h"
#include "game/player/MyCar.h"
#include "game/race/CheckPoint.h"
#include "game/race/FinishLineScript.h"
#include "game/race/StartScript.h"
#include "game/race/checkPoints.h"
#include "support/race_fixture.h"

namespace {

using race_test::RaceScene;
using race_test::SceneOptions;

void ClearRaceState() {
    for (float* t : {&AI_Script::RaceFinishTime, &AI_Script1::RaceFinishTime, &AI_Script2::RaceFinishTime,
                     &AI_Script3::RaceFinishTime})
        *t = 0;
    for (int* v :
         {&AI_Script::carPosition, &AI_Script1::carPosition, &AI_Script2::carPosition, &AI_Script3::carPosition,
          &AI_Script::position, &AI_Script1::position, &AI_Script2::position, &AI_Script3::position})
        *v = 0;
    checkPoints::collide = true;
}

// The test scene with checkPoints on its twelve checkpoints, the three gates, and one
// collider per car tag to enter them with.
struct RulesScene {
    // The member s is built from the result of WithRules, so the statics are cleared and the hook
    // is installed before the scene exists. One frame then runs before any test body looks at the
    // behaviours.
    explicit RulesScene(SceneOptions o = {}) : s(WithRules(std::move(o))) {
        s.Frame();
        // The order is fixed by the accessors below: the player first, the four opponents in the
        // order of their scripts, and the untagged probe last, where other() looks for it.
        for (const char* tag : {"Player Car", "EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3", "Untagged"}) {
            eng::Object& o = s.engine.CreateObject(std::string("probe ") + tag);
            o.tag = tag;
            // The probes are never moved into a gate. They are handed straight to the trigger
            // handlers, which tell the cars apart by tag.
            probes.push_back(&o.Add<eng::Collider>(eng::ColliderDef{.isTrigger = true}));
        }
        start = s.engine.FindObject("Start")->Get<StartScript>();
        midway = s.engine.FindObject("Midway")->Get<CheckPoint>();
        finish = s.engine.FindObject("Finish")->Get<FinishLineScript>();
    }

    // Static because it runs in the initialiser list, before any member exists. It replaces
    // whatever extra hook the caller's options held, so a test can't pass one of its own through
    // this struct.
    static SceneOptions WithRules(SceneOptions o) {
        ClearRaceState();
        o.extra = [](eng::Engine& e) {
            // The twelve checkpoint objects are found by their names, "1" to "12", so they must
            // already be in the scene when the hook runs.
            for (int i = 1; i <= 12; ++i) e.FindObject(std::to_string(i))->Add<checkPoints>();
            e.CreateObject("Start").Add<StartScript>();
            e.CreateObject("Midway").Add<CheckPoint>();
            e.CreateObject("Finish").Add<FinishLineScript>();
        };
        return o;
    }

    // Shifts the car index by one: car(-1) is probes[0], the player, and car(3) is probes[4].
    eng::Collider& car(int k) { return *probes[size_t(k + 1)]; }  // -1 the player, 0..3 opponents
    eng::Collider& other() { return *probes.back(); }
    // Takes the checkpoint number as shown in its name, from 1 to 12. The fixture's list counts
    // from zero.
    checkPoints& cp(int n) { return *s.checkpoints[size_t(n - 1)]->Get<checkPoints>(); }
    // Calls the handler of whichever gate type the behaviour really is, with no physics step. The
    // effect is there as soon as this returns, but values that a behaviour refreshes per frame
    // still need a Frame() afterwards.
    void Enter(eng::Behaviour& gate, eng::Collider& c) {
        if (auto* g = dynamic_cast<StartScript*>(&gate)) g->OnTriggerEnter(c);
        if (auto* g = dynamic_cast<CheckPoint*>(&gate)) g->OnTriggerEnter(c);
        if (auto* g = dynamic_cast<FinishLineScript*>(&gate)) g->OnTriggerEnter(c);
        if (auto* g = dynamic_cast<checkPoints*>(&gate)) g->OnTriggerEnter(c);
    }
    // The player's lap: start trigger, midway gate, finish line.
    void PlayerLap() {
        // The order matters: the midway gate does nothing until the start trigger is set, and the
        // finish line counts nothing until the midway gate has opened it.
        Enter(*start, car(-1));
        Enter(*midway, car(-1));
        Enter(*finish, car(-1));
    }
    // Filters the trace for the three race messages and keeps them in the order they were sent.
    // The closing quote is part of the pattern, so a longer name that merely begins the same way
    // doesn't match.
    std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const std::string& line : s.TraceLines("message"))
            for (const char* m : {"UpDateLap", "StopCar", "FinishTime"})
                if (line.find(std::string("\"name\":\"") + m + "\"") != std::string::npos) out.push_back(m);
        return out;
    }

    // Declared first so that it is built first and destroyed last. The pointers below all refer to
    // objects owned by its engine.
    RaceScene s;
    std::vector<eng::Collider*> probes;
    StartScript* start = nullptr;
    CheckPoint* midway = nullptr;
    FinishLineScript* finish = nullptr;
};

// ---------------------------------------------------------------------------
// Lap gates
// ---------------------------------------------------------------------------
TEST(LapGates, ThePlayersThirdLapOfThreeSendsUpDateLapThenStopCar) {
    // Messages() reads the trace, so the car trace is switched on here.
    RulesScene r({.numberOfLaps = 3, .traceCars = true});
    r.Enter(*r.finish, r.car(-1));  // from the grid: no lap
    EXPECT_EQ(FinishLineScript::Laps, 0);
    for (int lap = 1; lap <= 3; ++lap) r.PlayerLap();
    EXPECT_EQ(FinishLineScript::Laps, 3);
    EXPECT_EQ(r.s.hud.LapCount->text, "3");
    // The last lap sends both messages, UpDateLap before StopCar, which makes four messages for
    // three laps.
    const std::vector<std::string> expected = {"UpDateLap", "UpDateLap", "UpDateLap", "StopCar"};
    EXPECT_EQ(r.Messages(), expected);
}

// A stored lap count out of 1..4 (a damaged or edited store) races the default three
// laps: with -5 the count was never reached and the race never ended.
TEST(LapGates, AStoredLapCountOutOfRangeRacesThreeLaps) {
    for (const int stored : {-5, 0, 5, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        RulesScene r({.numberOfLaps = stored, .traceCars = true});
        for (int lap = 1; lap <= 3; ++lap) r.PlayerLap();
        const std::vector<std::string> expected = {"UpDateLap", "UpDateLap", "UpDateLap", "StopCar"};
        EXPECT_EQ(r.Messages(), expected) << stored;
    }
}

TEST(LapGates, TheMidwayGateOpensOnlyAfterTheStartTrigger) {
    RulesScene r;
    r.Enter(*r.midway, r.car(-1));
    EXPECT_FALSE(CheckPoint::finishPoint);
    r.Enter(*r.finish, r.car(-1));
    EXPECT_EQ(FinishLineScript::Laps, 0);
    // Start trigger, then straight to the finish: no lap, but the display follows wrongWay.
    r.s.myCar->wrongWay = true;
    r.Enter(*r.start, r.car(-1));
    EXPECT_TRUE(StartScript::checkPoint);
    r.Enter(*r.finish, r.car(-1));
    EXPECT_EQ(FinishLineScript::Laps, 0);
    EXPECT_FALSE(StartScript::checkPoint);
    EXPECT_FALSE(r.s.myCar->poistionDisplay);
    // A lap closes the midway gate again: entering the line twice on one pass (rocking back
    // over it) is one lap; the next needs the midway gate first.
    r.s.myCar->wrongWay = false;
    r.Enter(*r.start, r.car(-1));
    r.Enter(*r.midway, r.car(-1));
    r.Enter(*r.finish, r.car(-1));
    r.Enter(*r.finish, r.car(-1));
    EXPECT_EQ(FinishLineScript::Laps, 1);
    EXPECT_FALSE(CheckPoint::finishPoint);
    EXPECT_TRUE(r.s.myCar->poistionDisplay);
    r.Enter(*r.start, r.car(-1));
    r.Enter(*r.midway, r.car(-1));
    r.Enter(*r.finish, r.car(-1));
    EXPECT_EQ(FinishLineScript::Laps, 2);
}

TEST(LapGates, OpponentsCountFromTheirFirstMidwayGateAndStopAtOneOverTheLaps) {
    RulesScene r({.numberOfLaps = 2});
    r.Enter(*r.finish, r.car(0));
    EXPECT_EQ(FinishLineScript::Car1Laps, 0) << "never through the midway gate";
    r.Enter(*r.midway, r.car(0));
    r.Enter(*r.midway, r.car(3));
    EXPECT_TRUE(CheckPoint::Car1);
    EXPECT_FALSE(CheckPoint::Car2);
    EXPECT_TRUE(CheckPoint::Car4);
    // One lap per pass through the midway gate, however often the line is entered, up to one
    // over the race's laps.
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i) {
        r.Enter(*r.finish, r.car(0));
        counts.push_back(FinishLineScript::Car1Laps);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(CheckPoint::Car1);
    for (int i = 0; i < 3; ++i) {
        r.Enter(*r.midway, r.car(0));
        r.Enter(*r.finish, r.car(0));
        counts.push_back(FinishLineScript::Car1Laps);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 2, 3, 3}));
    EXPECT_EQ(FinishLineScript::Car4Laps, 0);
    r.Enter(*r.finish, r.other());
    r.Enter(*r.midway, r.other());
    r.Enter(*r.start, r.other());
    EXPECT_FALSE(StartScript::checkPoint) << "any other tag changes nothing";
    EXPECT_EQ(FinishLineScript::Laps, 0);
}

TEST(LapGates, EveryRaceStartsWithClearedCountersAndFlags) {
    {
        // This scene leaves a lap counted, finishPoint open and Car2 set, then goes out of scope.
        // ClearRaceState touches none of these, so the cleared values below must come from the
        // scenes' own teardown or start-up.
        RulesScene r;
        r.PlayerLap();
        r.Enter(*r.midway, r.car(1));
    }
    RulesScene fresh;
    EXPECT_EQ(FinishLineScript::Laps, 0);
    EXPECT_FALSE(StartScript::checkPoint);
    EXPECT_FALSE(CheckPoint::finishPoint);
    EXPECT_FALSE(CheckPoint::Car2);
    // The finish line must refer to the new scene's car, not to the one destroyed with the first
    // scene.
    EXPECT_EQ(fresh.finish->controller.get(), fresh.s.myCar);
}

// ---------------------------------------------------------------------------
// Checkpoints
// ---------------------------------------------------------------------------
TEST(Checkpoints, ThePlayersSequence) {
    RulesScene r;
    ASSERT_EQ(checkPoints::playerTransform.get(), r.s.car);
    // The first checkpoint in sequence counts a lap and expects the next.
    r.Enter(r.cp(1), r.car(-1));
    EXPECT_EQ(MyCar::currentLap, 1);
    // currentCheckpoint is the zero-based index of the checkpoint expected next, which equals the
    // number of the one just passed: after checkpoint 1 it is 1, meaning checkpoint 2.
    EXPECT_EQ(MyCar::currentCheckpoint, 1);
    EXPECT_TRUE(checkPoints::collide);
    // Checkpoint 7 while index 1 (checkpoint 2) is expected: flagged, and followed from 7.
    r.Enter(r.cp(7), r.car(-1));
    EXPECT_FALSE(checkPoints::collide);
    // A wrong checkpoint moves the sequence too. The player is flagged once and can carry on from
    // there without going back.
    EXPECT_EQ(MyCar::currentCheckpoint, 7);
    // Back through the one just passed: still wrong, still expecting 8.
    r.Enter(r.cp(7), r.car(-1));
    EXPECT_FALSE(checkPoints::collide);
    EXPECT_EQ(MyCar::currentCheckpoint, 7);
    // Checkpoint 8 has index 7, the one expected, so the flag is set right again.
    r.Enter(r.cp(8), r.car(-1));
    EXPECT_TRUE(checkPoints::collide);
    EXPECT_EQ(MyCar::currentCheckpoint, 8);
    // The last of the lap expects the first again, without a lap.
    MyCar::currentCheckpoint = 11;
    r.Enter(r.cp(12), r.car(-1));
    // Index 11 plus one would be 12, past the last checkpoint, so it wraps to 0. The lap is
    // counted on entering the first checkpoint, so currentLap stays at 1 here.
    EXPECT_EQ(MyCar::currentCheckpoint, 0);
    EXPECT_EQ(MyCar::currentLap, 1);
}

TEST(Checkpoints, ProgressValuesThroughTheGatesAndLapOffsets) {
    RulesScene r;
    r.Enter(r.cp(5), r.car(-1));
    EXPECT_EQ(MyCar::carPositionIndicator, 0) << "before the start trigger nothing counts";
    r.Enter(*r.start, r.car(-1));
    r.Enter(r.cp(6), r.car(-1));
    // Laps is still 0, so the offset is 0 and the progress value equals the checkpoint number.
    EXPECT_EQ(MyCar::carPositionIndicator, 6);
    EXPECT_EQ(MyCar::carPosition, 6);
    // Past the midway gate, on the second lap: low numbers keep the value, from 106 on count.
    r.Enter(*r.midway, r.car(-1));
    FinishLineScript::Laps = 1;
    r.s.Frame();  // offsets follow the counters each frame
    // One completed lap is worth 350. Each checkpoint keeps the offset in its own field, so the
    // frame above is needed before an entry can use it.
    EXPECT_EQ(r.cp(12).playerLap, 350);
    r.Enter(r.cp(9), r.car(-1));
    EXPECT_EQ(MyCar::carPositionIndicator, 6);
    // The number is read from the object's name on entry, so renaming gives a high number without
    // a longer track: 120 + 350 = 470, while carPosition keeps the bare 120.
    r.cp(12).object().name = "120";
    r.Enter(r.cp(12), r.car(-1));
    EXPECT_EQ(MyCar::carPositionIndicator, 470);
    EXPECT_EQ(MyCar::carPosition, 120);
    // 105 is the number between the two ranges. The flags are set as they are between the start
    // trigger and the midway gate, and the value stays at 470 instead of becoming 105 + 350 = 455.
    r.cp(11).object().name = "105";
    StartScript::checkPoint = true;
    CheckPoint::finishPoint = false;
    r.Enter(r.cp(11), r.car(-1));
    EXPECT_EQ(MyCar::carPositionIndicator, 470) << "105 never counts";
}

TEST(Checkpoints, OpponentsCountEveryCheckpointWithTheirLapOffset) {
    RulesScene r;
    // The offset is again 350 per lap: two laps give 700 and four give 1400. The frame between the
    // two Car4Laps values lets the 1400 be stored before the count goes to 5.
    FinishLineScript::Car3Laps = 2;
    FinishLineScript::Car4Laps = 4;
    r.s.Frame();
    FinishLineScript::Car4Laps = 5;  // beyond four laps the offset stays
    r.s.Frame();
    r.Enter(r.cp(9), r.car(2));
    r.Enter(r.cp(3), r.car(3));
    r.Enter(r.cp(4), r.car(0));
    // 700 + 9 for the third opponent; the fourth gets 1400 + 3. No start trigger or midway gate
    // was passed, so opponents' progress doesn't depend on those flags.
    EXPECT_EQ(AI_Script2::carPosition, 709);
    EXPECT_EQ(AI_Script2::position, 9);
    EXPECT_EQ(AI_Script3::carPosition, 1403);
    EXPECT_EQ(AI_Script::carPosition, 4);
    EXPECT_EQ(AI_Script1::carPosition, 0);
    // A lap count outside the known range returns the second argument, the offset held so far.
    EXPECT_EQ(checkPoints::LapOffset(-1, 77), 77);
}

TEST(Checkpoints, ACarNumberOutOfRangeKeepsThePreviousPlayerCar) {
    eng::ObjectRef before;
    {
        RulesScene r;
        // Copied while the first scene is alive. Its car is gone by the final check, so the
        // comparison uses ids and never looks at the object.
        before = checkPoints::playerTransform;
        ASSERT_TRUE(before.get());
    }
    RulesScene r({.carNumber = 6});
    EXPECT_EQ(checkPoints::playerTransform.id(), before.id());
}

// ---------------------------------------------------------------------------
// The player's race events
// ---------------------------------------------------------------------------
TEST(RaceEvents, RunningOrderFromTheProgressValues) {
    RulesScene r;
    r.s.StartRace();
    AI_Script::carPosition = 10;
    AI_Script1::carPosition = 40;
    AI_Script2::carPosition = 20;
    AI_Script3::carPosition = 30;
    struct Case {
        int player;
        const char* text;
    } cases[] = {{41, "1/5"}, {35, "2/5"}, {25, "3/5"},
                 {15, "4/5"}, {5, "5/5"},  {20, "5/5"} /* level with one: the text stays */,
                 {31, "2/5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        MyCar::carPositionIndicator = c.player;
        r.s.Frame();
        EXPECT_EQ(r.s.hud.CarPositionText->text, c.text);
    }
    r.s.myCar->poistionDisplay = false;
    r.s.Frame();
    EXPECT_EQ(r.s.hud.CarPositionText->text, "");
}

TEST(RaceEvents, TheFinishRanksAllFiveAndPaysByPlace) {
    struct Case {
        float opponentTimes[4];  // 0: still racing (at checkpoint 100 of its last lap)
        int place;
        int coins;  // the reward
        bool trophy;
        int before = 100, after = 100 + coins;  // the coins held before and after
    } cases[] = {
        {{0, 0, 0, 0}, 0, 1500, true},
        {{10, 0, 0, 0}, 1, 700, false},
        {{10, 11, 0, 0}, 2, 500, false},
        {{10, 11, 12, 0}, 3, 200, false},
        {{10, 11, 12, 13}, 4, 200, false},
        // Near the int limit the reward saturates instead of wrapping to a negative count.
        {{10, 11, 12, 13}, 4, 200, false, 2147483600, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        SCOPED_TRACE(c.before);
        RulesScene r({.selectedTrack = 0});
        r.s.store.SetInt("Toatal Coins", c.before);
        r.s.StartRace();
        r.s.Run(30.0f);
        float* t[4] = {&AI_Script::RaceFinishTime, &AI_Script1::RaceFinishTime, &AI_Script2::RaceFinishTime,
                       &AI_Script3::RaceFinishTime};
        int* at[4] = {&AI_Script::position, &AI_Script1::position, &AI_Script2::position, &AI_Script3::position};
        int* laps[4] = {&FinishLineScript::Car1Laps, &FinishLineScript::Car2Laps, &FinishLineScript::Car3Laps,
                        &FinishLineScript::Car4Laps};
        for (int k = 0; k < 4; ++k) {
            *t[k] = c.opponentTimes[k];
            *at[k] = 100;
            *laps[k] = 2;  // on the last of the three laps
        }
        r.s.engine.Send(r.s.car, "StopCar");
        const float finished = r.s.myCar->finishTime();
        EXPECT_NEAR(finished, r.s.myCar->timeCount, 1e-6f);
        EXPECT_FALSE(r.s.myCar->finished());
        r.s.Run(1.9f);
        EXPECT_FALSE(r.s.myCar->finished()) << "two seconds before the results";
        r.s.Run(0.2f);
        ASSERT_TRUE(r.s.myCar->finished());
        EXPECT_EQ(r.s.myCar->playerPlace(), c.place);
        EXPECT_EQ(r.s.store.GetInt("Toatal Coins"), c.after);
        EXPECT_EQ(r.s.store.GetInt("Race Wins"), c.trophy ? 1 : 0);
        EXPECT_EQ(r.s.myCar->trophy(), c.trophy);
        // Still racing at checkpoint 100 of Mountain Valley on its last lap.
        const std::vector<float>& times = r.s.myCar->results();
        ASSERT_EQ(times.size(), 5u);
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        const std::vector<std::string> names = r.s.myCar->resultNames();
        EXPECT_EQ(names[size_t(c.place)], "Player");
        if (c.opponentTimes[3] == 0) {
            // 348.4 of the race's 372.6 checkpoints behind it, at its pace so far.
            EXPECT_NEAR(times.back(), finished * 372.6f / 348.4f + 0.04f, 2e-3f) << "Jettar, still racing, comes last";
        }
        // The results stay paid once.
        r.s.Run(1.0f);
        EXPECT_EQ(r.s.store.GetInt("Toatal Coins"), c.after);
        MyCar::Go = false;
    }
}

// Opponents still racing when the player finishes are ranked by what they have left to
// drive: the checkpoints of their lap and every lap after it, each at the pace it has kept so
// far, so an opponent far behind on lap 1 comes after one early in lap 3. Three laps on
// Mountain Valley (124.2 a lap): a car that has driven a share d of the race by the clock's
// `now` is shown at now / d.
TEST(RaceEvents, UnfinishedOpponentsAreRankedByTheLapsAndCheckpointsLeft) {
    struct Opponent {
        float finished;  // finishing time relative to the player's; 0: still racing
        int lapsDone;
        int checkpoint;                   // the last one passed
        bool justCrossedTheLine = false;  // the lap was credited after that checkpoint
    };
    struct Case {
        const char* name;
        Opponent opponents[4];  // Daviro, Keltor, Sorvan, Jettar
        std::vector<std::string> order;
    } cases[] = {
        {"late on lap 1, early on lap 3, mid lap 2, late on lap 3",
         {{0, 0, 120}, {0, 2, 10}, {0, 1, 60}, {0, 2, 110}},
         {"Player", "Jettar", "Keltor", "Sorvan", "Daviro"}},
        {"one finished ahead, the rest a lap apart at the same checkpoint",
         {{0, 0, 50}, {-3, 3, 124}, {0, 2, 50}, {0, 1, 50}},
         {"Keltor", "Player", "Sorvan", "Jettar", "Daviro"}},
        {"just over the line into lap 2, against one about to reach it on lap 1",
         {{0, 0, 124}, {0, 1, 124, true}, {0, 2, 5}, {0, 2, 120}},
         {"Player", "Jettar", "Sorvan", "Keltor", "Daviro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulesScene r;
        r.s.StartRace();
        r.s.Run(10.0f);
        const float now = r.s.myCar->timeCount;
        float* times[4] = {&AI_Script::RaceFinishTime, &AI_Script1::RaceFinishTime, &AI_Script2::RaceFinishTime,
                           &AI_Script3::RaceFinishTime};
        int* laps[4] = {&FinishLineScript::Car1Laps, &FinishLineScript::Car2Laps, &FinishLineScript::Car3Laps,
                        &FinishLineScript::Car4Laps};
        for (int k = 0; k < 4; ++k) {
            const Opponent& o = c.opponents[k];
            *times[k] = o.finished != 0 ? now + o.finished : 0;
            int* at[4] = {&AI_Script::position, &AI_Script1::position, &AI_Script2::position, &AI_Script3::position};
            *laps[k] = o.justCrossedTheLine ? o.lapsDone - 1 : o.lapsDone;
            *at[k] = o.checkpoint;
            if (o.justCrossedTheLine) {
                // Through the real gates: the midway gate earlier in the lap, then the line.
                r.Enter(*r.midway, r.car(k));
                r.Enter(*r.finish, r.car(k));
            }
            ASSERT_EQ(*laps[k], o.lapsDone);
        }
        r.s.engine.Send(r.s.car, "StopCar");
        r.s.Run(2.1f);
        ASSERT_TRUE(r.s.myCar->finished());
        EXPECT_EQ(r.s.myCar->resultNames(), c.order);
        // Each opponent's row, found by its name.
        const std::vector<std::string> names = r.s.myCar->resultNames();
        const std::vector<float>& rows = r.s.myCar->results();
        for (int k = 0; k < 4; ++k) {
            const auto at = std::find(names.begin(), names.end(), MyCar::kRacerNames[k]);
            ASSERT_NE(at, names.end());
            const Opponent& o = c.opponents[k];
            // A lap credited at the line clears the checkpoint passed before it.
            const float done = float(o.lapsDone) * 124.2f + (o.justCrossedTheLine ? 0.0f : float(o.checkpoint));
            const float expected =
                o.finished != 0 ? now + o.finished : now * (3 * 124.2f) / done + 0.01f * float(k + 1);
            EXPECT_NEAR(rows[size_t(at - names.begin())], expected, 2e-3f) << MyCar::kRacerNames[k];
        }
        MyCar::Go = false;
    }
}

TEST(RaceEvents, TiesWithThePlayerGoToThePlayer) {
    RulesScene r;
    r.s.StartRace();
    r.s.Run(10.0f);
    const float now = r.s.myCar->timeCount;
    // Daviro and Keltor finished in the same instant as the player will.
    AI_Script::RaceFinishTime = now;
    AI_Script1::RaceFinishTime = now;
    // This car is truly five seconds faster and must stay ahead; only exact ties are moved.
    AI_Script2::RaceFinishTime = now - 5;
    r.s.engine.Send(r.s.car, "StopCar");
    // Tied opponents are pushed back at once, by 0.05 and 0.06. The different amounts put the
    // player first among the three and keep the other two in a fixed order.
    EXPECT_FLOAT_EQ(AI_Script::RaceFinishTime, now + 0.05f);
    EXPECT_FLOAT_EQ(AI_Script1::RaceFinishTime, now + 0.06f);
    r.s.Run(2.1f);
    const std::vector<std::string> names = r.s.myCar->resultNames();
    EXPECT_EQ(names, (std::vector<std::string>{"Sorvan", "Player", "Daviro", "Keltor", "Jettar"}));
    MyCar::Go = false;
}

TEST(RaceEvents, LeavingTheResultsUnlocksTheNextTrack) {
    // A null key stands for the last track, which has nothing after it to unlock.
    struct Case {
        int track;
        const char* key;  // expected to become 1, or null for none
    } cases[] = {{0, "2ndTrack"}, {1, "3rdTrack"}, {2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        RulesScene r({.selectedTrack = c.track});
        r.s.myCar->unlockTracks();
        // The null check comes first because a std::string must not be built from a null pointer.
        // Both keys are checked in each row, so unlocking the wrong track fails as well.
        EXPECT_EQ(r.s.store.GetInt("2ndTrack"), c.key && std::string(c.key) == "2ndTrack" ? 1 : 0);
        EXPECT_EQ(r.s.store.GetInt("3rdTrack"), c.key && std::string(c.key) == "3rdTrack" ? 1 : 0);
    }
}

TEST(RaceEvents, TheResultsScreenShowsTheTableAndItsButtons) {
    RulesScene r({.traceGui = true});
    r.s.StartRace();
    r.s.Run(5.0f);
    r.s.engine.Send(r.s.car, "StopCar");
    // Past the two-second delay, so the results have been drawn before the widget trace is read.
    r.s.Run(2.2f);
    ASSERT_TRUE(r.s.myCar->finished());
    const std::vector<std::string> widgets = r.s.TraceLines("widget");
    // Looks for the whole text between its quotes, so "Player" isn't found inside a longer label.
    auto shown = [&](const std::string& text) {
        for (const std::string& w : widgets)
            if (w.find("\"text\":\"" + text + "\"") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(shown("REPLAY"));
    EXPECT_TRUE(shown("MAIN MENU"));
    EXPECT_TRUE(shown("Player"));
    EXPECT_TRUE(shown("Daviro"));
    EXPECT_TRUE(shown("Desert Track is UnLocked"));
    EXPECT_EQ(r.s.hud.LapCount->text, "");
    MyCar::Go = false;
}

TEST(RaceEvents, ResultTimesAreMinutesSecondsHundredths) {
    EXPECT_EQ(driving::FormatResultTime(0.0f), "00:00:00");
    // 75.25 s is one minute, 15 seconds and 25 hundredths. In the next line the half second reads
    // 50, not 5, as the last field is hundredths.
    EXPECT_EQ(driving::FormatResultTime(75.25f), "01:15:25");
    EXPECT_EQ(driving::FormatResultTime(600.5f), "10:00:50");
}

}  // namespace
