// The race furniture of Mountain Valley, as data: checkpoints in race order, the gates
// round the finish line, the grid, the two waypoint chains with the nodes the opponents
// brake for, the tunnel switches and the out-of-bounds volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "track_fixture.h"

namespace content::test {
namespace {

const CentreLine& Line() { return MountainValley().centre; }

// Largest |curvature| within [s0, s1].
float TightestCurvature(float s0, float s1) {
    float k = 0;
    for (float s = s0; s <= s1; s += 1.0f) k = std::max(k, std::fabs(Line().At(s).curvature));
    return k;
}

TEST(Checkpoints, AreNumberedOneTo124InRaceOrderAlongTheLine) {
    const auto& cps = MountainValley().checkpoints;
    ASSERT_EQ(cps.size(), 124u);
    for (size_t i = 0; i < cps.size(); ++i) {
        const TrackBox& b = cps[i];
        EXPECT_EQ(b.name, std::to_string(i + 1));
        EXPECT_LT(std::stoi(b.name), 350);
        // Forward axis along the race direction.
        glm::vec3 f = Line().At(b.s).forward;
        EXPECT_GT(glm::dot(b.forward, glm::normalize(glm::vec3(f.x, 0, f.z))), 0.99f) << b.name;
        // About every 16.5 m, each further along the lap than the one before.
        if (i > 0) {
            float gap = Line().Delta(cps[i - 1].s, b.s);
            EXPECT_GT(gap, 15.5f) << b.name;
            EXPECT_LT(gap, 17.5f) << b.name;
        }
        // The box holds the road across its whole width, just above the surface.
        const CentreSample c = Line().At(b.s);
        for (float lat : {-c.width * 0.5f, 0.0f, c.width * 0.5f})
            EXPECT_TRUE(b.Contains(c.position + c.right * lat + glm::vec3(0, 0.8f, 0))) << b.name << " lat " << lat;
    }
}

TEST(Checkpoints, NoVolumeReachesAnotherPartOfTheLap) {
    // A box across one leg of a hairpin must not also catch cars on the other leg.
    std::vector<const TrackBox*> boxes;
    const GeneratedTrack& t = MountainValley();
    for (const auto& b : t.checkpoints) boxes.push_back(&b);
    boxes.push_back(&t.startTrigger);
    boxes.push_back(&t.midwayGate);
    boxes.push_back(&t.finishLine);
    for (const auto& w : t.waypoints)
        for (const auto& n : w.nodes) boxes.push_back(&n.trigger);
    for (const TrackBox* b : boxes)
        for (const auto& c : Line().samples()) {
            if (std::fabs(Line().Delta(b->s, c.s)) < 12.0f) continue;
            for (float lat : {-c.width * 0.5f, 0.0f, c.width * 0.5f})
                ASSERT_FALSE(b->Contains(c.position + c.right * lat + glm::vec3(0, 0.8f, 0)))
                    << b->name << " at s=" << b->s << " catches s=" << c.s;
        }
}

TEST(Checkpoints, HairpinsLieWhereCheckpoints76And123Are) {
    const auto& cps = MountainValley().checkpoints;
    for (int n : {76, 123}) {
        const TrackBox& b = cps[size_t(n - 1)];
        // The car's drag rule acts from this checkpoint to the next: tight bend there.
        EXPECT_GT(TightestCurvature(b.s - 5.0f, b.s + 20.0f), 1.0f / 25.0f) << n;
        // And it is a real hairpin: the road turns through well over 120 degrees nearby.
        float yawIn = YawOf(Line().At(b.s - 40.0f).forward), yawOut = YawOf(Line().At(b.s + 45.0f).forward);
        float turn = std::fabs(std::remainder(yawOut - yawIn, 360.0f));
        EXPECT_GT(turn, 120.0f) << n;
    }
    // Elsewhere no bend is as tight.
    for (const auto& c : Line().samples()) {
        bool nearHairpin = false;
        for (int n : {76, 123}) {
            float d = Line().Delta(cps[size_t(n - 1)].s, c.s);
            nearHairpin |= d > -40.0f && d < 80.0f;
        }
        if (!nearHairpin) {
            EXPECT_LT(std::fabs(c.curvature), 1.0f / 35.0f) << "s " << c.s;
        }
    }
}

TEST(RaceLine, APointCarriedRoundTheLapEntersEveryVolumeInOrder) {
    const GeneratedTrack& t = MountainValley();
    std::vector<const TrackBox*> boxes = {&t.finishLine, &t.startTrigger, &t.midwayGate};
    for (const auto& b : t.checkpoints) boxes.push_back(&b);
    // From the player's grid place, round one lap, over the line again and through the
    // start trigger, stopping short of checkpoint 1.
    std::vector<std::string> entered;
    std::vector<bool> inside(boxes.size(), false);
    const float start = t.grid.back().s;
    const float end = Line().length() + Line().Delta(start, 0.0f) + 6.0f;
    for (float d = 0; d < end; d += 0.25f) {
        const CentreSample c = Line().At(start + d);
        const glm::vec3 p = c.position + c.right * t.grid.back().lateral + glm::vec3(0, 0.5f, 0);
        for (size_t i = 0; i < boxes.size(); ++i) {
            bool now = boxes[i]->Contains(p);
            if (now && !inside[i]) entered.push_back(boxes[i]->name);
            inside[i] = now;
        }
    }
    std::vector<std::string> want = {"FinishLine", "StartTrigger"};
    for (int n = 1; n <= 124; ++n) {
        want.push_back(std::to_string(n));
        if (n == 105) want.push_back("MidwayGate");
    }
    want.push_back("FinishLine");
    want.push_back("StartTrigger");
    EXPECT_EQ(entered, want);
}

TEST(RaceLine, GridStandsStaggeredBeforeTheFinishLineWithThePlayerLast) {
    const GeneratedTrack& t = MountainValley();
    ASSERT_EQ(t.grid.size(), 5u);
    const float L = Line().length();
    const float cp124 = t.checkpoints.back().s;
    float previous = 0;
    for (size_t i = 0; i < t.grid.size(); ++i) {
        const GridSlot& g = t.grid[i];
        EXPECT_EQ(g.place, int(i) + 1);
        float before = L - g.s;  // metres before the finish line
        EXPECT_GT(before, previous + 4.5f) << "place " << g.place << " stands behind the one before it";
        previous = before;
        // Between the last checkpoint and the line, so the first crossing credits nothing.
        EXPECT_GT(Line().Delta(cp124, g.s), 3.0f) << g.place;
        // On the road, on alternate sides, facing the race direction.
        const CentreSample c = Line().At(g.s);
        EXPECT_LT(std::fabs(g.lateral), c.width * 0.5f - 1.2f);
        if (i > 0) {
            EXPECT_LT(g.lateral * t.grid[i - 1].lateral, 0.0f) << "staggered";
        }
        EXPECT_GT(glm::dot(g.forward, c.forward), 0.99f);
        // A car standing there is inside no volume.
        for (const auto& b : t.checkpoints) EXPECT_FALSE(b.Contains(g.position + glm::vec3(0, 0.5f, 0)));
        EXPECT_FALSE(t.finishLine.Contains(g.position + glm::vec3(0, 0.5f, 0)));
    }
    // The player's place is the furthest back.
    EXPECT_EQ(t.grid.back().place, 5);
}

// ---------------------------------------------------------------------------
TEST(Waypoints, TwoClosedChainsSideBySideWithTheNamedNodes) {
    const GeneratedTrack& t = MountainValley();
    const auto& a = t.waypoints[0].nodes;
    const auto& b = t.waypoints[1].nodes;
    ASSERT_GE(a.size(), 60u);
    ASSERT_EQ(a.size(), b.size());
    for (const auto* chain : {&a, &b}) {
        int starts = 0;
        float travelled = 0;
        for (size_t k = 0; k < chain->size(); ++k) {
            const WaypointNode& n = (*chain)[k];
            const WaypointNode& next = (*chain)[(k + 1) % chain->size()];
            EXPECT_EQ(n.name, "WayPoint_" + std::to_string(k + 1));
            starts += n.isStart ? 1 : 0;
            // Following `next` goes forward round the lap in reasonable steps, and the
            // last node leads back to the first.
            float step = Line().Delta(n.s, next.s);
            EXPECT_GT(step, 5.0f) << n.name;
            EXPECT_LT(step, 50.0f) << n.name;
            travelled += step;
            // Its own trigger catches a car in either lane.
            for (float lat : {-t.waypoints[0].lateral, t.waypoints[0].lateral})
                EXPECT_TRUE(n.trigger.Contains(Line().SurfacePoint(n.s, lat) + glm::vec3(0, 0.6f, 0))) << n.name;
        }
        EXPECT_EQ(starts, 1);
        EXPECT_TRUE(chain->front().isStart);
        EXPECT_NEAR(travelled, Line().length(), 0.5f);
    }
    for (size_t k = 0; k < a.size(); ++k) {
        // Node k of one chain beside node k of the other, a lane apart.
        EXPECT_NEAR(a[k].s, b[k].s, 1e-3f);
        float apart = glm::length(a[k].position - b[k].position);
        EXPECT_NEAR(apart, 2 * MountainValleyData().race.waypointLane, 0.3f) << k;
    }
    // The first nodes lie ahead of the grid, so the opponents set off forwards.
    EXPECT_GT(Line().Delta(t.grid.front().s, a.front().s), 8.0f);
}

TEST(Waypoints, OpponentsBrakeForBendsAtTheNamedNodes) {
    const auto& nodes = MountainValley().waypoints[0].nodes;
    const auto& cps = MountainValley().checkpoints;
    auto node = [&](int k) { return nodes[size_t(k - 1)]; };
    // A car brakes while it heads for the node: the bend is on the way to it or just past.
    struct Case {
        int node;
        float maxRadius;
    };
    for (Case c : {Case{9, 70.0f}, Case{36, 30.0f}, Case{38, 30.0f}, Case{59, 30.0f}}) {
        float s = node(c.node).s;
        EXPECT_GT(TightestCurvature(s - 35.0f, s + 25.0f), 1.0f / c.maxRadius) << "WayPoint_" << c.node;
    }
    // 36 and 38 stand either side of the first hairpin's apex, inside the bend; 59 leads
    // into the second hairpin.
    const auto& hairpins = MountainValleyData().race.hairpinPoints;
    ASSERT_EQ(hairpins.size(), 2u);
    float apex = Line().PointDistance(hairpins[0]);
    EXPECT_LT(node(36).s, apex);
    EXPECT_GT(node(38).s, apex);
    EXPECT_GT(std::fabs(Line().At(node(36).s).curvature), 1.0f / 30.0f);
    EXPECT_GT(std::fabs(Line().At(node(38).s).curvature), 1.0f / 30.0f);
    EXPECT_GT(Line().Delta(cps[75].s, node(36).s), 0.0f) << "checkpoint 76 is at the hairpin's entry";
    EXPECT_LT(std::fabs(Line().Delta(node(59).s, cps[122].s)), 40.0f);
    // Bends get more nodes than straights.
    float bendStep = Line().Delta(node(36).s, node(38).s) / 2.0f;
    float straightStep = Line().Delta(node(2).s, node(8).s) / 6.0f;
    EXPECT_LT(bendStep, straightStep);
}

// ---------------------------------------------------------------------------
TEST(TrackVolumes, ShadowSwitchesSitInsideTheTunnelEnds) {
    const GeneratedTrack& t = MountainValley();
    std::set<std::string> names;
    for (const auto& b : t.shadowSwitches) {
        names.insert(b.name);
        bool inTunnel = false;
        for (const auto& tube : t.tunnels) inTunnel |= tube.Contains(b.centre);
        EXPECT_TRUE(inTunnel) << b.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"Entrance_1", "Exit_1", "Entrance_2", "Exit_2"}));
    ASSERT_EQ(t.tunnels.size(), 2u);
    // Entrances come before exits in race direction, each near its own tunnel's end.
    for (size_t k = 0; k < 2; ++k) {
        const TrackBox& in = t.shadowSwitches[2 * k];
        const TrackBox& out = t.shadowSwitches[2 * k + 1];
        EXPECT_GT(Line().Delta(in.s, out.s), 30.0f);
    }
}

TEST(TrackVolumes, OutOfBoundsNeverCatchesACarOnTheRoad) {
    const GeneratedTrack& t = MountainValley();
    ASSERT_GT(t.outOfBounds.size(), 20u);
    for (const auto& b : t.outOfBounds) EXPECT_EQ(b.name, "TerrainAndTrees");
    for (const auto& c : Line().samples()) {
        const float reach = c.width * 0.5f + 8.0f;  // the road, its verges and some run-off
        for (float lat : {-reach, 0.0f, reach})
            for (const auto& b : t.outOfBounds)
                ASSERT_FALSE(b.Contains(c.position + c.right * lat + glm::vec3(0, 0.6f, 0)))
                    << "s " << c.s << " lat " << lat;
    }
    // But a car that falls below the world is caught.
    glm::vec3 below = Line().samples()[0].position;
    below.y = *std::min_element(t.ground.heights.begin(), t.ground.heights.end()) - 40.0f;
    bool caught = false;
    for (const auto& b : t.outOfBounds) caught |= b.Contains(below);
    EXPECT_TRUE(caught);
}

// The City's streets are lined with rails; a car that gets behind one (round its end, or
// over it after a knock) cannot drive back to the road, so the pavements behind the rails
// put it back as the terrain does elsewhere. A car on the road, even one scraping a rail,
// is never caught.
TEST(TrackVolumes, BehindTheCitysRailsACarIsPutBackOnTheRoadNever) {
    static const GeneratedTrack city = GenerateTrack(CityTrack());
    size_t samples = 0, behindCaught = 0;
    for (const auto& c : city.centre.samples()) {
        const float hw = c.width * 0.5f;
        for (float lat : {-(hw + 2.0f), -hw, 0.0f, hw, hw + 2.0f})
            for (const auto& b : city.outOfBounds)
                ASSERT_FALSE(b.Contains(c.position + c.right * lat + glm::vec3(0, 0.6f, 0)))
                    << "s " << c.s << " lat " << lat;
        ++samples;
        bool caught = false;
        for (float lat : {-(hw + 15.0f), hw + 15.0f})
            for (const auto& b : city.outOfBounds)
                caught |= b.Contains(c.position + c.right * lat + glm::vec3(0, 0.6f, 0));
        behindCaught += caught;
    }
    // Junctions, the underpass and the corners' outsides leave gaps; most of the lap is covered.
    EXPECT_GT(double(behindCaught), 0.6 * double(samples)) << behindCaught << " of " << samples;
}

}  // namespace
}  // namespace content::test
