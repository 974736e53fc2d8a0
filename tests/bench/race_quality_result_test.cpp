// The text a race's child sends the race-quality benchmark: every figure must come back as
// it was sent, and a text cut short (the child died mid-write) must not pass for a race.
#include "../../bench/race_quality_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds the race the tests send through the text. Each list has entries and the opponents'
// figures differ by index, so a field dropped, swapped or read from the wrong opponent shows up in
// the comparison.
rq::RaceResult Filled() {
    rq::RaceResult r;
    r.track = 2;
    r.car = 5;
    r.laps = 3;
    r.repeat = 1;
    r.status = "opponents-out";
    r.simSeconds = 612.25;
    r.wallSeconds = 3.5;
    r.playerFinished = true;
    r.place = 2;
    r.playerTime = 510.3125;
    r.topSpeed = 39.75;
    r.t100 = 12.125;
    r.playerRoofMax = 0.5;
    r.lapTimes = {186.9, 164.1, 159.3};
    r.results = {498.5, 510.3125, 563.6, 580.6, 790.6};
    r.resultNames = {"Jettar", "Player", "Sorvan", "Daviro", "Keltor"};
    for (size_t k = 0; k < 4; ++k) {
        rq::OpponentResult& p = r.opp[k];
        p.name = "Enemy Car " + std::to_string(k);  // a blank travels as '_'
        // Opponent 0 gets a finish of 0 and, below, stuckToEnd true; the others get 401, 402 and
        // 403 with the flag false, so both values of the flag make the trip.
        p.finish = k == 0 ? 0 : 400 + double(k);
        p.laps = int(k);
        p.stuckMax = 10.5 + double(k);
        p.stuckAt = 200 + double(k);
        p.stuckX = 765.5;
        p.stuckY = -1.25;
        p.stuckZ = -427;
        p.stuckNear = "WayPoint_109'";
        p.stuckAim = "WayPoint_" + std::to_string(110 + k);
        p.stuckToEnd = k == 0;
        p.roofMax = 2.0 + double(k);
    }
    r.routeLaps = {0.77, 3, 3, 2.5, 3};
    r.chartNames = {"EnemyCar", "EnemyCarr", "EnemyCar2", "EnemyCar3", "Player Car 6"};
    r.chartEnd = {700, 650.5, 535.25, 498.5, 510.25};
    for (int i = 0; i < 4; ++i) {
        r.chartT.push_back(0.25 * i);
        // Series k at sample i holds -3.5 + 10i + k: the first starts at -3.5, which covers a
        // negative figure, and series 2 ends at 28.5.
        for (size_t k = 0; k < 5; ++k) r.chartD[k].push_back(-3.5 + 10.0 * i + double(k));
    }
    return r;
}

TEST(RaceResultText, EveryFigureComesBack) {
    const rq::RaceResult a = Filled();
    rq::RaceResult b;
    // An ASSERT, so a failed parse ends the test here instead of comparing a result that was never
    // filled.
    ASSERT_TRUE(rq::Parse(rq::Serialize(a), b));
    EXPECT_EQ(b.track, a.track);
    EXPECT_EQ(b.car, a.car);
    EXPECT_EQ(b.laps, a.laps);
    EXPECT_EQ(b.repeat, a.repeat);
    EXPECT_EQ(b.status, a.status);
    EXPECT_DOUBLE_EQ(b.simSeconds, a.simSeconds);
    EXPECT_DOUBLE_EQ(b.wallSeconds, a.wallSeconds);
    EXPECT_EQ(b.playerFinished, a.playerFinished);
    EXPECT_EQ(b.place, a.place);
    EXPECT_DOUBLE_EQ(b.playerTime, a.playerTime);
    EXPECT_DOUBLE_EQ(b.topSpeed, a.topSpeed);
    EXPECT_DOUBLE_EQ(b.t100, a.t100);
    EXPECT_DOUBLE_EQ(b.playerRoofMax, a.playerRoofMax);
    // Vectors compare with plain ==, without the few units of rounding EXPECT_DOUBLE_EQ allows.
    // 186.9 has no exact binary form, so the text must carry enough digits to give back the very
    // same double.
    EXPECT_EQ(b.lapTimes, a.lapTimes);
    EXPECT_EQ(b.results, a.results);
    EXPECT_EQ(b.resultNames, a.resultNames);
    for (size_t k = 0; k < 4; ++k) {
        const rq::OpponentResult &p = a.opp[k], &q = b.opp[k];
        SCOPED_TRACE(k);
        // Compared with the underscored form rather than p.name, because the blanks are not
        // restored on reading.
        EXPECT_EQ(q.name, "Enemy_Car_" + std::to_string(k));
        EXPECT_DOUBLE_EQ(q.finish, p.finish);
        EXPECT_EQ(q.laps, p.laps);
        EXPECT_DOUBLE_EQ(q.stuckMax, p.stuckMax);
        EXPECT_DOUBLE_EQ(q.stuckAt, p.stuckAt);
        EXPECT_DOUBLE_EQ(q.stuckX, p.stuckX);
        EXPECT_DOUBLE_EQ(q.stuckY, p.stuckY);
        EXPECT_DOUBLE_EQ(q.stuckZ, p.stuckZ);
        EXPECT_EQ(q.stuckNear, p.stuckNear);
        EXPECT_EQ(q.stuckAim, p.stuckAim);
        EXPECT_EQ(q.stuckToEnd, p.stuckToEnd);
        EXPECT_DOUBLE_EQ(q.roofMax, p.roofMax);
    }
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(b.routeLaps[k], a.routeLaps[k]) << k;
        EXPECT_DOUBLE_EQ(b.chartEnd[k], a.chartEnd[k]) << k;
        EXPECT_EQ(b.chartD[k], a.chartD[k]) << k;
    }
    // Of the chart names only this one has blanks, so it too comes back underscored.
    EXPECT_EQ(b.chartNames[4], "Player_Car_6");
    EXPECT_EQ(b.chartT, a.chartT);
}

TEST(RaceResultText, NeverReachingAHundredStaysInfinite) {
    rq::RaceResult a = Filled();
    // The reader must accept whatever the writer prints for infinity; a standard stream's >> into
    // a double, for one, rejects "inf".
    a.t100 = rq::kInf;
    rq::RaceResult b;
    ASSERT_TRUE(rq::Parse(rq::Serialize(a), b));
    EXPECT_TRUE(std::isinf(b.t100));
}

TEST(RaceResultText, ARaceWithoutChartOrResultsHasNone) {
    // Only the status is set, so the lists travel empty and must not take the fields after them as
    // entries.
    rq::RaceResult a;
    a.status = "timeout";
    rq::RaceResult b;
    ASSERT_TRUE(rq::Parse(rq::Serialize(a), b));
    EXPECT_EQ(b.status, "timeout");
    EXPECT_TRUE(b.results.empty());
    EXPECT_TRUE(b.lapTimes.empty());
    EXPECT_TRUE(b.chartT.empty());
    EXPECT_FALSE(b.playerFinished);
}

TEST(RaceResultText, ATextCutShortIsNoRace) {
    const std::string text = rq::Serialize(Filled());
    rq::RaceResult b;
    EXPECT_FALSE(rq::Parse(text.substr(0, text.size() / 2), b));
    EXPECT_FALSE(rq::Parse("", b));
    // All figures are still there in this cut, so only the missing end mark can make Parse refuse
    // it.
    EXPECT_FALSE(rq::Parse(text.substr(0, text.size() - 4), b));  // "end\n" lost
}

}  // namespace
