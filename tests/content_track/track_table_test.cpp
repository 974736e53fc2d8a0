// The tracks beyond Mountain Valley, as a table: the scene data the race code relies on (numbered
// checkpoints, the gates, the grid, the two waypoint chains, the out-of-bounds volumes and
// the shadow switches), road under the whole centre-line, a lap that never crosses itself,
// and the same bytes from the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "track_fixture.h"

namespace content::test {
namespace {

struct TrackCase {
    const char* name;
    TrackData (*make)();
    int checkpoints;       // the count the finishing-time base expects (225.2, 310.2)
    float lapMin, lapMax;  // metres
    int tunnels;           // stretches under cover, each with an entrance and an exit switch
};

const TrackCase kCases[] = {
    {"Desert", DesertTrack, 225, 3650.0f, 3800.0f, 0},
    {"City", CityTrack, 310, 5050.0f, 5200.0f, 1},
};

// Generated once per track for the whole program.
const GeneratedTrack& Generated(const TrackCase& k) {
    static std::unique_ptr<GeneratedTrack> tracks[std::size(kCases)];
    const size_t i = size_t(&k - kCases);
    if (!tracks[i]) tracks[i] = std::make_unique<GeneratedTrack>(GenerateTrack(k.make()));
    return *tracks[i];
}

class TrackTable : public ::testing::TestWithParam<TrackCase> {
protected:
    const TrackCase& k() const {
        for (const auto& c : kCases)
            if (std::string(c.name) == GetParam().name) return c;
        return kCases[0];
    }
    const GeneratedTrack& t() const { return Generated(k()); }
    const CentreLine& line() const { return t().centre; }
};

TEST_P(TrackTable, LapLengthAndCheckpointsNumberedInRaceOrder) {
    EXPECT_GE(line().length(), k().lapMin);
    EXPECT_LE(line().length(), k().lapMax);
    const auto& cps = t().checkpoints;
    ASSERT_EQ(int(cps.size()), k().checkpoints);
    for (size_t i = 0; i < cps.size(); ++i) {
        const TrackBox& b = cps[i];
        EXPECT_EQ(b.name, std::to_string(i + 1));
        EXPECT_LT(std::stoi(b.name), 350);
        glm::vec3 f = line().At(b.s).forward;
        EXPECT_GT(glm::dot(b.forward, glm::normalize(glm::vec3(f.x, 0, f.z))), 0.99f) << b.name;
        const TrackBox& next = cps[(i + 1) % cps.size()];
        float gap = line().Delta(b.s, next.s);
        if (gap < 0) gap += line().length();
        if (i + 1 < cps.size()) {
            EXPECT_GT(gap, 15.5f) << b.name;
            EXPECT_LT(gap, 17.5f) << b.name;
        } else {
            // The last checkpoint comes before the finish line, and the first after it.
            EXPECT_GT(line().Delta(b.s, 0.0f), 0.0f);
            EXPECT_GT(line().Delta(0.0f, next.s), 0.0f);
        }
        const CentreSample c = line().At(b.s);
        for (float lat : {-c.width * 0.5f, 0.0f, c.width * 0.5f})
            EXPECT_TRUE(b.Contains(c.position + c.right * lat + glm::vec3(0, 0.8f, 0))) << b.name << " lat " << lat;
    }
}

TEST_P(TrackTable, MidwayGateBetweenCheckpoints104And106AndTheGridClearOfCheckpoints) {
    // The player's progress counts up to 104 before the gate and from 106 after it.
    const auto& cps = t().checkpoints;
    const TrackBox& gate = t().midwayGate;
    EXPECT_GT(line().Delta(cps[103].s, gate.s), 2.0f);
    EXPECT_GT(line().Delta(gate.s, cps[105].s), 2.0f);
    // The start trigger lies between the finish line and checkpoint 1; the grid before the line.
    EXPECT_GT(line().Delta(t().finishLine.s, t().startTrigger.s), 0.0f);
    EXPECT_GT(line().Delta(t().startTrigger.s, cps[0].s), 0.0f);
    ASSERT_EQ(t().grid.size(), 5u);
    for (const GridSlot& g : t().grid) {
        EXPECT_LT(line().Delta(g.s, 0.0f), 40.0f);
        EXPECT_GT(line().Delta(g.s, 0.0f), 5.0f);
        EXPECT_FALSE(t().finishLine.Contains(g.position + glm::vec3(0, 0.8f, 0)));
        // A car waiting on the grid stands in no checkpoint: its first one is "1".
        for (const TrackBox& cp : t().checkpoints)
            for (float d : {-2.6f, 0.0f, 2.6f})
                EXPECT_FALSE(cp.Contains(g.position + g.forward * d + glm::vec3(0, 0.8f, 0)))
                    << "place " << g.place << " in " << cp.name;
    }
}

TEST_P(TrackTable, TwoClosedWaypointChainsOfEqualLengthWithTheNamedNodes) {
    const auto& w = t().waypoints;
    ASSERT_EQ(w[0].nodes.size(), w[1].nodes.size());
    ASSERT_GE(w[0].nodes.size(), 59u);
    float maxGap = 0;
    for (const auto& chain : w) {
        int starts = 0;
        std::set<std::string> names;
        for (size_t i = 0; i < chain.nodes.size(); ++i) {
            const WaypointNode& n = chain.nodes[i];
            EXPECT_EQ(n.name, "WayPoint_" + std::to_string(i + 1));
            names.insert(n.name);
            starts += n.isStart;
            // Each node further along the lap than the one before, the last back to the first.
            const WaypointNode& next = chain.nodes[(i + 1) % chain.nodes.size()];
            float gap = line().Delta(n.s, next.s);
            EXPECT_GT(gap, 1.0f) << n.name;
            maxGap = std::max(maxGap, glm::length(next.position - n.position));
            // The node's trigger reaches across the whole road.
            const CentreSample c = line().At(n.s);
            for (float lat : {-c.width * 0.5f + 0.5f, c.width * 0.5f - 0.5f})
                EXPECT_TRUE(n.trigger.Contains(c.position + c.right * lat + glm::vec3(0, 0.8f, 0))) << n.name;
        }
        EXPECT_EQ(starts, 1);
        EXPECT_TRUE(chain.nodes.front().isStart);
        for (const char* must : {"WayPoint_2", "WayPoint_9", "WayPoint_36", "WayPoint_38", "WayPoint_59"})
            EXPECT_EQ(names.count(must), 1u) << must;
    }
    // Node k of one chain beside node k of the other.
    for (size_t i = 0; i < w[0].nodes.size(); ++i)
        EXPECT_LT(glm::length(w[0].nodes[i].position - w[1].nodes[i].position), 2.0f * 2.3f + 0.5f);
    EXPECT_LT(maxGap, 120.0f);
}

TEST_P(TrackTable, RoadUnderEveryFewMetresOfTheLineAndTheLapNeverCrossesItself) {
    const TopDownHits asphalt(t().meshes, {TrackMaterial::Asphalt});
    ASSERT_GT(asphalt.size(), 1000u);
    const auto& samples = line().samples();
    for (size_t i = 0; i < samples.size(); i += 3) {
        const CentreSample& c = samples[i];
        for (float lat : {0.0f, -c.width * 0.5f + 0.6f, c.width * 0.5f - 0.6f}) {
            glm::vec3 p = c.position + c.right * lat;
            auto h = asphalt.TopBelow(p.x, p.z, p.y + 0.5f);
            ASSERT_TRUE(h.has_value()) << "no road under s=" << c.s << " lat " << lat;
            ASSERT_NEAR(*h, p.y, 0.05f) << "s=" << c.s << " lat " << lat;
        }
    }
    // Two stretches of the lap that are far apart along it are far apart on the ground too.
    for (size_t i = 0; i < samples.size(); i += 4)
        for (size_t j = i + 4; j < samples.size(); j += 4) {
            const CentreSample &a = samples[i], &b = samples[j];
            if (std::fabs(line().Delta(a.s, b.s)) < 150.0f) continue;
            float d = glm::length(glm::vec2(a.position.x - b.position.x, a.position.z - b.position.z));
            ASSERT_GT(d, (a.width + b.width) * 0.5f + 30.0f) << "s=" << a.s << " and s=" << b.s;
        }
}

TEST_P(TrackTable, OutOfBoundsVolumesKeepOffTheRoadAndSwitchesOnlyAtTunnels) {
    const auto& oob = t().outOfBounds;
    ASSERT_GT(oob.size(), 20u);
    for (const TrackBox& b : oob) EXPECT_EQ(b.name, "TerrainAndTrees");
    for (const auto& c : line().samples())
        for (const TrackBox& b : oob)
            for (float lat : {-c.width * 0.5f - 2.0f, 0.0f, c.width * 0.5f + 2.0f})
                ASSERT_FALSE(b.Contains(c.position + c.right * lat + glm::vec3(0, 0.6f, 0))) << "s=" << c.s;

    ASSERT_EQ(int(t().tunnels.size()), k().tunnels);
    ASSERT_EQ(t().shadowSwitches.size(), size_t(2 * std::min(k().tunnels, 2)));
    for (size_t i = 0; i < t().shadowSwitches.size(); ++i) {
        const TrackBox& sw = t().shadowSwitches[i];
        const std::string n = std::to_string(i / 2 + 1);
        EXPECT_EQ(sw.name, (i % 2 == 0 ? "Entrance_" : "Exit_") + n);
        EXPECT_TRUE(t().tunnels[i / 2].Contains(sw.centre)) << sw.name;
    }
}

TEST_P(TrackTable, SameDataGivesIdenticalOutputAndNoSnow) {
    EXPECT_EQ(HashGeneratedTrack(t()), HashGeneratedTrack(GenerateTrack(k().make())));
    EXPECT_NE(HashGeneratedTrack(t()), HashGeneratedTrack(MountainValley()));
    for (const auto& m : t().meshes)
        for (const auto& sub : m.submeshes)
            if (sub.material == TrackMaterial::Snow) {
                EXPECT_TRUE(sub.indices.empty()) << m.name;
            }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Track-specific rules of the opponents and the player's car.
TEST(DesertTrack, OpponentsBrakeNodesSitInSharpBends) {
    const GeneratedTrack& t = Generated(kCases[0]);
    for (auto [node, radius] : {std::pair{2, 90.0f}, std::pair{9, 100.0f}}) {
        const WaypointNode& n = t.waypoints[0].nodes[size_t(node - 1)];
        float k = 0;
        for (float s = n.s - 10.0f; s <= n.s + 10.0f; s += 1.0f) k = std::max(k, std::fabs(t.centre.At(s).curvature));
        EXPECT_GT(k, 1.0f / radius) << n.name;
        // The road turns through a good angle round it.
        float turn = std::fabs(
            std::remainder(YawOf(t.centre.At(n.s + 50.0f).forward) - YawOf(t.centre.At(n.s - 50.0f).forward), 360.0f));
        EXPECT_GT(turn, 60.0f) << n.name;
    }
    // A long straight leads into the first: somewhere to be going fast.
    const float s2 = t.waypoints[0].nodes[1].s;
    for (float s = s2 - 250.0f; s < s2 - 100.0f; s += 5.0f) EXPECT_LT(std::fabs(t.centre.At(s).curvature), 1e-3f) << s;
}

TEST(DesertTrack, MesasRiseAwayFromTheRoadWithFlatTops) {
    const GeneratedTrack& t = Generated(kCases[0]);
    const HeightGrid& g = t.ground;
    float lowest = 1e9f;
    for (const auto& c : t.centre.samples()) lowest = std::min(lowest, c.position.y);
    int tall = 0, flat = 0;
    for (int j = 1; j + 1 < g.nz; j += 3)
        for (int i = 1; i + 1 < g.nx; i += 3) {
            const float x = g.origin.x + float(i) * g.cell, z = g.origin.y + float(j) * g.cell;
            const float h = g.heights[size_t(j * g.nx + i)];
            if (h - lowest < 70.0f) continue;
            ++tall;
            // No table next to the road.
            float nearest = 1e9f;
            for (size_t k = 0; k < t.centre.samples().size(); k += 8) {
                const glm::vec3& p = t.centre.samples()[k].position;
                nearest = std::min(nearest, glm::length(glm::vec2(p.x - x, p.z - z)));
            }
            EXPECT_GT(nearest, 100.0f) << x << "," << z;
            // A table top is level: the ground a cell away on every side is within a metre.
            const float e = g.heights[size_t(j * g.nx + i + 1)], w = g.heights[size_t(j * g.nx + i - 1)];
            const float n = g.heights[size_t((j + 1) * g.nx + i)], so = g.heights[size_t((j - 1) * g.nx + i)];
            if (std::max({std::fabs(e - h), std::fabs(w - h), std::fabs(n - h), std::fabs(so - h)}) < 1.0f) ++flat;
        }
    EXPECT_GT(tall, 50);
    EXPECT_GT(flat, tall / 3);
}

TEST(CityTrack, BuildingsLampsAndBarriersAllRoundTheBendsToo) {
    const GeneratedTrack& t = Generated(kCases[1]);
    size_t buildings = 0, barriers = 0;
    for (const auto& m : t.meshes)
        for (const auto& sub : m.submeshes) {
            if (sub.material == TrackMaterial::Building) buildings += sub.indices.size() / 3;
            if (sub.material == TrackMaterial::Barrier) barriers += sub.indices.size() / 3;
        }
    EXPECT_GT(buildings, 6000u);
    EXPECT_GT(barriers, 2000u);
    EXPECT_TRUE(t.trees.empty());
    EXPECT_FALSE(MeshesNamed(t, "StreetLamps").empty());
    // A rail on both sides at every corner's apex, as on the straights: a car that runs wide
    // slides along it instead of leaving the road for the open ground between the streets.
    std::vector<glm::vec3> rail;
    for (const auto& m : t.meshes)
        if (m.name.rfind("Barriers", 0) == 0)
            for (const auto& sub : m.submeshes)
                if (sub.material == TrackMaterial::Barrier)
                    for (uint32_t v : sub.indices) rail.push_back(m.positions[v]);
    int apexes = 0;
    for (const auto& c : t.centre.samples()) {
        if (std::fabs(c.curvature) < 1.0f / 130.0f) continue;
        ++apexes;
        const glm::vec2 right = glm::normalize(glm::vec2(c.forward.z, -c.forward.x));
        for (int side = -1; side <= 1; side += 2) {
            const glm::vec2 want =
                glm::vec2(c.position.x, c.position.z) + right * (float(side) * (c.width * 0.5f + 2.2f));
            float nearest = 1e9f;
            for (const glm::vec3& p : rail) nearest = std::min(nearest, glm::length(glm::vec2(p.x, p.z) - want));
            ASSERT_LT(nearest, 2.5f) << "no rail on side " << side << " at s=" << c.s;
        }
    }
    EXPECT_GT(apexes, 0);
}

// Buildings and lamp posts stop a car: every building triangle drawn is also in the solid
// collider, and so is every lamp post, but not the arms and lamps high over the road.
TEST(CityTrack, BuildingsAndLampPostsAreSolid) {
    const GeneratedTrack& t = Generated(kCases[1]);
    const CollisionMesh* solid = nullptr;
    for (const auto& c : t.colliders)
        if (c.name == "Solid") solid = &c;
    ASSERT_NE(solid, nullptr);
    // A triangle as its three corners to the centimetre, in a fixed order.
    auto key = [](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        std::array<std::array<long, 3>, 3> k;
        const glm::vec3 p[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) k[size_t(i)][size_t(j)] = std::lround(p[i][j] * 100.0f);
        std::sort(k.begin(), k.end());
        return k;
    };
    std::set<std::array<std::array<long, 3>, 3>> solidTris;
    for (size_t i = 0; i + 2 < solid->indices.size(); i += 3)
        solidTris.insert(key(solid->positions[solid->indices[i]], solid->positions[solid->indices[i + 1]],
                             solid->positions[solid->indices[i + 2]]));
    size_t buildings = 0, buildingsSolid = 0, lampHeadIndices = 0, lampBarrierSolid = 0;
    for (const auto& m : t.meshes)
        for (const auto& sub : m.submeshes) {
            const bool isLamp = m.name.rfind("StreetLamps", 0) == 0;
            if (isLamp && sub.material == TrackMaterial::TunnelLight) lampHeadIndices += sub.indices.size();
            const bool building = sub.material == TrackMaterial::Building;
            if (!building && !(isLamp && sub.material == TrackMaterial::Barrier)) continue;
            for (size_t i = 0; i + 2 < sub.indices.size(); i += 3) {
                const bool found = solidTris.count(key(m.positions[sub.indices[i]], m.positions[sub.indices[i + 1]],
                                                       m.positions[sub.indices[i + 2]])) > 0;
                if (building) {
                    ++buildings;
                    buildingsSolid += found ? 1 : 0;
                } else {
                    lampBarrierSolid += found ? 1 : 0;
                }
            }
        }
    ASSERT_GT(buildings, 6000u);
    EXPECT_EQ(buildingsSolid, buildings);
    const size_t lamps = lampHeadIndices / 36;  // one box of 12 triangles per lamp head
    ASSERT_GT(lamps, 20u);
    EXPECT_EQ(lampBarrierSolid, lamps * 12) << "one post (a box of 12 triangles) per lamp";
}

}  // namespace
}  // namespace content::test
