// The race-quality benchmark's own arithmetic: the longest-run tracker behind the crawl and
// roof times, the crawl test, the rank-violation counter, the distance along a closed route
// and the gap to the leader in seconds. A fault here would make the benchmark's figures lie
// to whoever tunes the cars and opponents by them.
#include "../../bench/race_quality_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// --- RunTracker -----------------------------------------------------------

struct RunCase {
    const char* name;
    std::vector<int> on;  // one sample a second, t = 0, 1, 2, ...
    double longest;
    double longestStart;
    bool any;
};

TEST(RunTracker, LongestRunOfSampledCondition) {
    const RunCase cases[] = {
        {"never", {0, 0, 0, 0}, 0, 0, false},
        {"held to the last sample", {0, 1, 1, 1, 1}, 3, 1, true},
        {"ended by an off sample", {1, 1, 1, 0, 0, 0}, 3, 0, true},
        {"the later run is longer", {1, 1, 0, 1, 1, 1, 1, 0}, 4, 3, true},
        {"the earlier run stays when longer", {1, 1, 1, 1, 0, 1, 1, 0}, 4, 0, true},
        {"one off sample splits a run", {1, 1, 1, 0, 1, 1, 1, 0}, 3, 0, true},
        {"a single sample", {0, 1, 0}, 1, 1, true},
    };
    for (const RunCase& c : cases) {
        rq::RunTracker r;
        for (size_t i = 0; i < c.on.size(); ++i) r.Sample(double(i), c.on[i] != 0);
        EXPECT_DOUBLE_EQ(r.longest(), c.longest) << c.name;
        EXPECT_EQ(r.any(), c.any) << c.name;
        if (c.any) {
            EXPECT_DOUBLE_EQ(r.longestStart(), c.longestStart) << c.name;
        }
    }
}

TEST(RunTracker, TellsWhenARunStartsAndWhetherTheCurrentOneIsLongest) {
    rq::RunTracker r;
    EXPECT_FALSE(r.Sample(0, false));
    EXPECT_TRUE(r.Sample(1, true));   // starts
    EXPECT_FALSE(r.Sample(2, true));  // goes on
    EXPECT_TRUE(r.longestIsCurrent());
    r.Sample(3, false);  // 2 s long, over
    EXPECT_FALSE(r.longestIsCurrent());
    EXPECT_TRUE(r.Sample(4, true));
    r.Sample(5, true);  // 1 s: shorter than the first
    EXPECT_FALSE(r.longestIsCurrent());
    r.Sample(7, true);  // 3 s: now the longest
    EXPECT_TRUE(r.longestIsCurrent());
    EXPECT_DOUBLE_EQ(r.longestStart(), 4);
}

// --- Crawl -----------------------------------------------------------------

TEST(Crawl, AverageSpeedOverTheLastSecondDecides) {
    constexpr double dt = 1.0 / 60.0;
    // Driving at 2 m/s: never crawling.
    {
        rq::Crawl c(1.0, 1.0);
        int crawling = 0;
        for (int i = 0; i < 600; ++i) crawling += c.Sample(i * dt, 2.0 * i * dt, 0, 0, 2.0);
        EXPECT_EQ(crawling, 0);
    }
    // Rocking against a wall, to and fro at up to 3 m/s but getting nowhere: crawling once
    // a full second has been seen, although its speed at most samples is above 1 m/s.
    {
        rq::Crawl c(1.0, 1.0);
        int crawlingAfterFirstSecond = 0, samples = 0, fastSamples = 0;
        for (int i = 0; i < 600; ++i) {
            const double t = i * dt;
            const double x = 0.5 * std::sin(6.0 * t);
            const double v = std::fabs(3.0 * std::cos(6.0 * t));
            const bool crawling = c.Sample(t, x, 0, 0, v);
            if (t >= 1.0) {
                ++samples;
                crawlingAfterFirstSecond += crawling;
                fastSamples += v > 1.0;
            }
        }
        EXPECT_EQ(crawlingAfterFirstSecond, samples);
        EXPECT_GT(fastSamples, samples / 2);
    }
    // Before a full second, the speed at the sample decides (the start from the grid).
    {
        rq::Crawl c(1.0, 1.0);
        EXPECT_TRUE(c.Sample(0.0, 0, 0, 0, 0.5));
        EXPECT_FALSE(c.Sample(0.1, 0.05, 0, 0, 1.5));
    }
    // Moving 0.9 m in a second is crawling, 1.1 m is not; y counts (a car sliding down).
    {
        rq::Crawl slow(1.0, 1.0), fast(1.0, 1.0), falling(1.0, 1.0);
        for (int i = 0; i <= 60; ++i) {
            const double t = i * dt;
            const bool s = slow.Sample(t, 0.9 * t, 0, 0, 0.9);
            const bool f = fast.Sample(t, 1.1 * t, 0, 0, 1.1);
            const bool d = falling.Sample(t, 0, -1.1 * t, 0, 1.1);
            if (i == 60) {
                EXPECT_TRUE(s);
                EXPECT_FALSE(f);
                EXPECT_FALSE(d);
            }
        }
    }
}

// --- RankViolations --------------------------------------------------------

TEST(RankViolations, PairsThatRankAgainstTheirNumbers) {
    const double nan = std::nan("");
    const double inf = rq::kInf;
    using Pairs = std::vector<std::pair<int, int>>;
    struct Case {
        const char* name;
        std::vector<double> v;
        bool higherIsBetter;
        Pairs expected;
    };
    const Case cases[] = {
        {"top speed in order", {90, 95, 100, 120}, true, {}},
        {"top speed: car 3 slower than 1 and 2", {90, 110, 120, 100}, true, {{1, 3}, {2, 3}}},
        {"within the tolerance is no violation", {100, 99.5, 101}, true, {}},
        {"lap times in order", {100, 98, 90, 85}, false, {}},
        {"lap time: car 2 slower than 0 and 1", {100, 98, 105}, false, {{0, 2}, {1, 2}}},
        {"a car not measured takes no part", {100, nan, 105}, false, {{0, 2}}},
        {"never reached is worse than any time", {12, inf, 11}, false, {{0, 1}}},
        {"two never reached are no violation", {inf, inf, 10}, false, {}},
        {"a later car reaching what earlier did not is fine", {inf, 20}, false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rq::RankViolations(c.v, c.higherIsBetter, 0.01), c.expected) << c.name;
}

TEST(RankViolations, UnionCountsAPairViolatedOnSeveralTracksOnce) {
    const auto u = rq::UnionOfPairs({{{0, 1}, {2, 3}}, {{0, 1}}, {}, {{1, 2}}});
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 2}, {2, 3}};
    EXPECT_EQ(u, expected);
}

TEST(Median, OddEvenAndInfinite) {
    EXPECT_DOUBLE_EQ(rq::Median({3, 1, 2}), 2);
    EXPECT_DOUBLE_EQ(rq::Median({4, 1, 3, 2}), 2.5);
    EXPECT_TRUE(std::isinf(rq::Median({1, rq::kInf})));
    EXPECT_TRUE(std::isnan(rq::Median({})));
}

// --- RouteTracker ----------------------------------------------------------

// A 100 m square, corners at (0,0), (100,0), (100,100), (0,100), a point every 10 m.
std::vector<rq::RouteTracker::P> Square() {
    std::vector<rq::RouteTracker::P> p;
    for (int i = 0; i < 10; ++i) p.push_back({double(i * 10), 0});
    for (int i = 0; i < 10; ++i) p.push_back({100, double(i * 10)});
    for (int i = 0; i < 10; ++i) p.push_back({double(100 - i * 10), 100});
    for (int i = 0; i < 10; ++i) p.push_back({0, double(100 - i * 10)});
    return p;
}

// Where a car is after s metres round the square, 2 m outside the line.
rq::RouteTracker::P OnSquare(double s) {
    s = std::fmod(s, 400.0);
    if (s < 0) s += 400;
    if (s < 100) return {s, -2};
    if (s < 200) return {102, s - 100};
    if (s < 300) return {300 - s, 102};
    return {-2, 400 - s};
}

TEST(RouteTracker, CountsLapsRoundAClosedRoute) {
    rq::RouteTracker r(Square());
    ASSERT_DOUBLE_EQ(r.length(), 400);
    double last = -1e9, d = 0;
    bool monotone = true;
    for (double s = 5; s <= 1005; s += 0.5) {
        const auto p = OnSquare(s);
        d = r.Sample(p.x, p.z);
        monotone = monotone && d >= last - 1e-6;
        last = d;
    }
    EXPECT_TRUE(monotone);
    EXPECT_NEAR(d, 1005, 3);  // two and a half laps (corners cut by the 2 m offset)
}

TEST(RouteTracker, AGridBehindTheStartPointStartsNegative) {
    rq::RouteTracker r(Square());
    const auto p = OnSquare(-15);  // 15 m before point 0
    EXPECT_NEAR(r.Sample(p.x, p.z), -15, 1e-6);
    double d = 0;
    for (double s = -15; s <= 20; s += 0.5) {
        const auto a = OnSquare(s);
        d = r.Sample(a.x, a.z);
    }
    EXPECT_NEAR(d, 20, 1e-6);
}

TEST(RouteTracker, DrivingBackOverTheStartTakesTheLapBack) {
    rq::RouteTracker r(Square());
    double d = 0;
    for (double s = 10; s >= -10; s -= 0.5) {
        const auto a = OnSquare(s);
        d = r.Sample(a.x, a.z);
    }
    EXPECT_NEAR(d, -10, 1e-6);
}

TEST(RouteTracker, AHairpinCloseByDoesNotSnatchTheCar) {
    // Out along z = 0 for 200 m, a hairpin, and back along z = 8: the way back passes 8 m
    // from the way out, nearer than the car is to its own leg at times (4 m wide swerves).
    std::vector<rq::RouteTracker::P> pts;
    for (int i = 0; i <= 20; ++i) pts.push_back({double(i * 10), 0});
    for (int i = 20; i >= 0; --i) pts.push_back({double(i * 10), 8});
    for (int i = 1; i <= 4; ++i) pts.push_back({-10.0 * i, 4});  // closing the loop far out
    rq::RouteTracker r(pts);
    double d = 0, last = -1e9;
    bool monotone = true;
    for (double x = 1; x <= 190; x += 0.5) {
        const double swerve = 4.5 * std::sin(x * 0.3);  // at times nearer the way back
        d = r.Sample(x, swerve > 0 ? swerve : 0);
        monotone = monotone && d >= last - 1e-6;
        last = d;
    }
    EXPECT_TRUE(monotone);
    EXPECT_NEAR(d, 190, 1e-6);
}

TEST(RouteTracker, ACarPutBackElsewhereIsFoundAnew) {
    rq::RouteTracker r(Square());
    for (double s = 0; s <= 150; s += 0.5) {
        const auto a = OnSquare(s);
        r.Sample(a.x, a.z);
    }
    const auto back = OnSquare(30);  // put back on the track 120 m behind
    EXPECT_NEAR(r.Sample(back.x, back.z), 30, 1e-6);
}

// --- SecondsBehindLeader ---------------------------------------------------

TEST(SecondsBehindLeader, GapsInSecondsFromDistances) {
    std::vector<double> t;
    std::vector<std::vector<double>> d(3);
    for (int i = 0; i <= 400; ++i) {
        const double x = i * 0.25;
        t.push_back(x);
        d[0].push_back(10 * x);                       // leader, 10 m/s
        d[1].push_back(std::max(0.0, 10 * (x - 3)));  // the same pace, 3 s later
        d[2].push_back(10 * std::min(x, 50.0));       // stops at 50 s
    }
    const auto g = rq::SecondsBehindLeader(t, d);
    EXPECT_DOUBLE_EQ(g[0][200], 0);
    EXPECT_NEAR(g[1][200], 3, 1e-6);   // at 50 s
    EXPECT_NEAR(g[1][400], 3, 1e-6);   // at 100 s
    EXPECT_NEAR(g[2][200], 0, 1e-6);   // level until it stops
    EXPECT_NEAR(g[2][400], 50, 1e-6);  // then the gap grows a second a second
}

TEST(SecondsBehindLeader, TheLeaderMayChange) {
    const std::vector<double> t = {0, 1, 2, 3, 4};
    const std::vector<std::vector<double>> d = {{0, 10, 20, 25, 30}, {0, 5, 20, 35, 50}};
    const auto g = rq::SecondsBehindLeader(t, d);
    EXPECT_NEAR(g[1][1], 0.5, 1e-9);                    // car 1 at 5 m where car 0 was half a second before
    EXPECT_NEAR(g[0][4], 4 - (2 + 10.0 / 15.0), 1e-9);  // car 0 at 30 m; car 1 passed it at 2.67 s
    EXPECT_DOUBLE_EQ(g[1][4], 0);
}

}  // namespace
