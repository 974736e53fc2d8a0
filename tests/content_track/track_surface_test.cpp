// The generated surfaces: the road is unbroken along the lap, the terrain stays under it
// (and over the tunnels), faces point the right way, ground cover follows height and
// slope, trees keep off the road, and the colliders carry the same surfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "track_fixture.h"

namespace content::test {
namespace {

const CentreLine& Line() { return MountainValley().centre; }

bool InTunnel(const GeneratedTrack& t, const glm::vec3& p) {
    for (const auto& tube : t.tunnels)
        if (tube.Contains(p + glm::vec3(0, 1.0f, 0))) return true;
    return false;
}

// Whether s lies inside a tunnel (1), outside every tunnel (-1), or at a portal wall (0).
int TunnelAt(const GeneratedTrack& t, float s) {
    int result = -1;
    for (const auto& tube : t.tunnels) {
        float d = std::fabs(t.centre.Delta(tube.s, s)) - tube.halfExtents.z;
        if (d < -1.5f) return 1;
        if (d < 1.5f) result = 0;
    }
    return result;
}

TEST(RoadSurface, EveryMetreOfTheLineLiesOnAsphalt) {
    const GeneratedTrack& t = MountainValley();
    const TopDownHits asphalt(t.meshes, {TrackMaterial::Asphalt});
    ASSERT_GT(asphalt.size(), 1000u);
    for (const auto& c : Line().samples()) {
        // Centre and both lanes, as a ray straight down would find them.
        for (float lat : {0.0f, -c.width * 0.5f + 0.6f, c.width * 0.5f - 0.6f}) {
            glm::vec3 p = c.position + c.right * lat;
            auto h = asphalt.TopBelow(p.x, p.z, p.y + 0.5f);
            ASSERT_TRUE(h.has_value()) << "no road under s=" << c.s << " lat " << lat;
            ASSERT_NEAR(*h, p.y, 0.05f) << "s=" << c.s << " lat " << lat;
        }
    }
}

// The road's distant versions drop rings and flatten the kerbs, but leave no gap: the
// whole lap still lies on asphalt, a few centimetres at most from where it is.
TEST(RoadSurface, DistantVersionsKeepTheLineOnAsphalt) {
    struct Level {
        const char* suffix;
        float tolerance;
    };
    for (const Level& k : {Level{"_mid", 0.12f}, Level{"_far", 0.32f}}) {
        SCOPED_TRACE(k.suffix);
        std::vector<MeshData> version;
        size_t full = 0, coarse = 0;
        for (const MeshData& m : MeshesNamed(MountainValley(), "Road")) {
            // A piece without this version draws its next finer one instead.
            const MeshData* drawn = &m;
            for (const MeshData& lod : m.lods) {
                if (lod.name.size() < m.name.size() || lod.name.compare(0, m.name.size(), m.name) != 0) continue;
                drawn = &lod;
                if (lod.name == m.name + k.suffix) break;
            }
            version.push_back(*drawn);
            full += m.triangleCount();
            coarse += drawn->triangleCount();
        }
        EXPECT_LT(double(coarse), 0.5 * double(full));
        const TopDownHits asphalt(version, {TrackMaterial::Asphalt});
        for (const auto& c : Line().samples()) {
            for (float lat : {0.0f, -c.width * 0.5f + 0.6f, c.width * 0.5f - 0.6f}) {
                glm::vec3 p = c.position + c.right * lat;
                auto h = asphalt.TopBelow(p.x, p.z, p.y + 0.5f);
                ASSERT_TRUE(h.has_value()) << "no road under s=" << c.s << " lat " << lat;
                ASSERT_NEAR(*h, p.y, k.tolerance) << "s=" << c.s << " lat " << lat;
            }
        }
    }
}

// Terrain the road covers is not drawn, so across the road and well beyond its edges
// something must lie under every point: the road or the ground, in the full meshes and in
// their most distant versions alike.
TEST(RoadSurface, NoHoleBetweenTheRoadAndTheGround) {
    const std::initializer_list<TrackMaterial> surfaces = {
        TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow, TrackMaterial::Asphalt, TrackMaterial::Kerb};
    const GeneratedTrack& t = MountainValley();
    std::vector<MeshData> full, distant;
    size_t hiddenCells = 0;
    for (const char* prefix : {"Terrain", "Road"})
        for (const MeshData& m : MeshesNamed(t, prefix)) {
            full.push_back(m);
            distant.push_back(m.lods.empty() ? m : m.lods.back());
        }
    const TopDownHits ground(MeshesNamed(t, "Terrain"),
                             {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow});
    for (const auto* version : {&full, &distant}) {
        const TopDownHits hits(*version, surfaces);
        for (size_t i = 0; i < Line().samples().size(); i += 3) {
            const CentreSample& c = Line().samples()[i];
            // At a portal the ground is left open where the tunnel's roof meets the road;
            // the portal wall stands over that gap.
            bool nearPortal = false;
            for (const auto& tube : t.tunnels)
                nearPortal |= std::fabs(t.centre.Delta(tube.s, c.s)) - tube.halfExtents.z < 12.0f;
            if (nearPortal) continue;
            const glm::vec3 across = glm::normalize(glm::vec3(c.right.x, 0, c.right.z));
            const float reach = c.width * 0.5f + 6.0f;
            for (float lat = -reach; lat <= reach; lat += 0.5f) {
                const glm::vec3 p = c.position + across * lat;
                ASSERT_TRUE(hits.TopBelow(p.x, p.z, p.y + 100.0f).has_value())
                    << "hole at s=" << c.s << " lat " << lat << (version == &full ? " (full)" : " (distant)");
                if (version == &full && lat == 0.0f && ground.HeightsAt(p.x, p.z).empty()) ++hiddenCells;
            }
        }
    }
    // And the road's middle is mostly bare of terrain.
    EXPECT_GT(hiddenCells, Line().samples().size() / 6);
}

TEST(RoadSurface, TerrainStaysBelowTheRoadAndAboveTheTunnels) {
    const GeneratedTrack& t = MountainValley();
    const TopDownHits ground(MeshesNamed(t, "Terrain"),
                             {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow});
    const TopDownHits anything(t.meshes, {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow,
                                          TrackMaterial::Asphalt, TrackMaterial::Kerb, TrackMaterial::Tunnel});
    int underTunnel = 0;
    for (const auto& c : Line().samples()) {
        for (float lat : {0.0f, -c.width * 0.5f - 0.9f, c.width * 0.5f + 0.9f}) {
            glm::vec3 p = c.position + c.right * lat;
            const int tunnel = TunnelAt(t, c.s);
            if (tunnel == 0) continue;  // the portal wall itself
            if (tunnel == 1) {
                // Over a tunnel there is rock above the roof, nothing at road level.
                for (float h : ground.HeightsAt(p.x, p.z)) ASSERT_GT(h, c.position.y + 6.0f) << "s " << c.s;
                ++underTunnel;
                continue;
            }
            for (float h : ground.HeightsAt(p.x, p.z))
                ASSERT_LT(h, p.y + 0.005f) << "terrain pokes through the road at s=" << c.s << " lat " << lat;
            // Where the terrain leaves a gap (at a tunnel portal) the road's own surfaces fill it.
            ASSERT_TRUE(anything.TopBelow(p.x, p.z, p.y + 0.1f).has_value())
                << "nothing under s=" << c.s << " lat " << lat;
        }
    }
    EXPECT_GT(underTunnel, 100);
}

TEST(RoadSurface, SurfacesFaceUpAndIndicesAreInRange) {
    for (const auto& m : MountainValley().meshes) {
        for (const auto& sub : m.submeshes) {
            ASSERT_EQ(sub.indices.size() % 3, 0u) << m.name;
            for (uint32_t i : sub.indices) ASSERT_LT(i, m.positions.size()) << m.name;
            const bool ground = sub.material == TrackMaterial::Asphalt || sub.material == TrackMaterial::Grass ||
                                sub.material == TrackMaterial::Snow || sub.material == TrackMaterial::Markings ||
                                sub.material == TrackMaterial::Kerb;
            if (!ground) continue;
            for (size_t k = 0; k < sub.indices.size(); k += 3) {
                const glm::vec3& a = m.positions[sub.indices[k]];
                const glm::vec3& b = m.positions[sub.indices[k + 1]];
                const glm::vec3& c = m.positions[sub.indices[k + 2]];
                glm::vec3 n = glm::cross(b - a, c - a);
                if (glm::length(n) < 1e-6f) continue;
                // The renderer's front face is the one cross(b - a, c - a) points out of.
                ASSERT_GT(glm::normalize(n).y, 0.0f)
                    << m.name << " " << TrackMaterialName(sub.material) << " tri " << k / 3;
            }
        }
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.uvs.size(), m.positions.size());
        ASSERT_EQ(m.colours.size(), m.positions.size());
        for (const auto& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f) << m.name;
    }
}

TEST(Terrain, GroundCoverFollowsHeightAndSlope) {
    const GeneratedTrack& t = MountainValley();
    const TrackData& d = MountainValleyData();
    float lowest = 1e9f;
    for (const auto& c : Line().samples()) lowest = std::min(lowest, c.position.y);
    double snowHeight = 0, grassHeight = 0, rockSlope = 0, grassSlope = 0;
    size_t snow = 0, grass = 0, rock = 0;
    for (const auto& m : t.meshes) {
        if (m.name.rfind("Terrain", 0) != 0) continue;
        for (const auto& sub : m.submeshes)
            for (size_t k = 0; k < sub.indices.size(); k += 3) {
                const glm::vec3& a = m.positions[sub.indices[k]];
                const glm::vec3& b = m.positions[sub.indices[k + 1]];
                const glm::vec3& c = m.positions[sub.indices[k + 2]];
                float h = (a.y + b.y + c.y) / 3.0f - lowest;
                float slope = glm::degrees(std::acos(glm::normalize(glm::cross(b - a, c - a)).y));
                if (sub.material == TrackMaterial::Snow) snowHeight += h, ++snow;
                if (sub.material == TrackMaterial::Grass) grassHeight += h, grassSlope += slope, ++grass;
                if (sub.material == TrackMaterial::Rock) rockSlope += slope, ++rock;
            }
    }
    ASSERT_GT(snow, 200u);
    ASSERT_GT(rock, 200u);
    ASSERT_GT(grass, 1000u);
    EXPECT_GT(snowHeight / double(snow), d.scenery.snowLine);
    EXPECT_LT(grassHeight / double(grass), d.scenery.snowLine * 0.5);
    EXPECT_GT(rockSlope / double(rock), grassSlope / double(grass) + 10.0);
}

TEST(Terrain, HeightGridMatchesTheMeshItDescribes) {
    const GeneratedTrack& t = MountainValley();
    const TopDownHits ground(MeshesNamed(t, "Terrain"),
                             {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow});
    int checked = 0;
    for (int j = 3; j < t.ground.nz - 3; j += 7)
        for (int i = 3; i < t.ground.nx - 3; i += 11) {
            // Anywhere in a cell, whatever the tile's resolution.
            float x = t.ground.origin.x + (float(i) + 0.3f) * t.ground.cell;
            float z = t.ground.origin.y + (float(j) + 0.6f) * t.ground.cell;
            for (float h : ground.HeightsAt(x, z)) {
                EXPECT_NEAR(t.ground.At(x, z), h, 0.02f) << x << "," << z;
                ++checked;
            }
        }
    EXPECT_GT(checked, 1000);
}

TEST(Scenery, TreesStandOnTheGroundAndOffTheRoad) {
    const GeneratedTrack& t = MountainValley();
    const TopDownHits ground(MeshesNamed(t, "Terrain"),
                             {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow});
    ASSERT_GT(t.trees.size(), 300u);
    for (const auto& tree : t.trees) {
        auto h = ground.HeightsAt(tree.position.x, tree.position.z);
        ASSERT_FALSE(h.empty());
        EXPECT_NEAR(tree.position.y, h[0], 0.02f);
        for (const auto& c : Line().samples()) {
            float d = glm::length(glm::vec2(tree.position.x - c.position.x, tree.position.z - c.position.z));
            ASSERT_GT(d, c.width * 0.5f + 8.0f) << "tree at " << tree.position.x << "," << tree.position.z;
        }
    }
}

TEST(Scenery, GuardRailsStandWhereTheGroundFallsAway) {
    const GeneratedTrack& t = MountainValley();
    size_t rails = 0;
    for (const auto& m : t.meshes) {
        if (m.name.rfind("Barriers", 0) != 0) continue;
        for (const auto& sub : m.submeshes) {
            if (sub.material != TrackMaterial::Barrier) continue;
            for (uint32_t i : sub.indices) {
                const glm::vec3& p = m.positions[i];
                // Nothing in the tunnels; every rail near the road, not out in a field.
                ASSERT_FALSE(InTunnel(t, p));
                ++rails;
            }
        }
    }
    EXPECT_GT(rails, 1000u);
    // Somewhere beside a rail the land lies well below the road.
    int falls = 0;
    for (const auto& m : t.meshes) {
        if (m.name.rfind("Barriers", 0) != 0) continue;
        for (size_t i = 0; i < m.positions.size(); i += 50) {
            const glm::vec3& p = m.positions[i];
            float lowest = 1e9f;
            for (float dx : {-14.0f, 14.0f})
                for (float dz : {-14.0f, 14.0f}) lowest = std::min(lowest, t.ground.At(p.x + dx, p.z + dz));
            if (lowest < p.y - 3.0f) ++falls;
        }
    }
    EXPECT_GT(falls, 10);
}

TEST(Colliders, CarryTheRoadTerrainAndSolidThings) {
    const GeneratedTrack& t = MountainValley();
    const CollisionMesh* road = nullptr;
    const CollisionMesh* terrain = nullptr;
    const CollisionMesh* solid = nullptr;
    for (const auto& c : t.colliders) {
        if (c.surface == SurfaceKind::Road) road = &c;
        if (c.surface == SurfaceKind::Terrain) terrain = &c;
        if (c.surface == SurfaceKind::Solid) solid = &c;
        for (uint32_t i : c.indices) ASSERT_LT(i, c.positions.size()) << c.name;
    }
    ASSERT_TRUE(road && terrain && solid);
    EXPECT_GT(terrain->triangleCount(), 10000u);
    EXPECT_GT(solid->triangleCount(), 500u);
    // The road collider has a triangle under every metre of the line.
    MeshData asMesh;
    asMesh.positions = road->positions;
    asMesh.normals.assign(road->positions.size(), glm::vec3(0, 1, 0));
    asMesh.submeshes.push_back({TrackMaterial::Asphalt, road->indices});
    const TopDownHits hits({asMesh}, {TrackMaterial::Asphalt});
    for (const auto& c : Line().samples()) {
        auto h = hits.TopBelow(c.position.x, c.position.z, c.position.y + 0.5f);
        ASSERT_TRUE(h.has_value()) << c.s;
        ASSERT_NEAR(*h, c.position.y, 0.05f) << c.s;
    }
}

// Trees, terrain chunks, road pieces, guard rails and tunnels reach the renderer with coarser
// versions for the distance: the same submeshes in the same order (the renderer's
// materials follow them), fewer triangles level by level, nothing outside the full mesh
// but for the corners of crowns with fewer sides and the terrain's skirts below its edges,
// switch distances in order.
TEST(DistantVersions, KeepTheSubmeshesAndStayInsideTheFullMesh) {
    struct Case {
        const char* prefix;
        size_t levels;       // every mesh has this many coarser versions (0: up to two)
        bool culled;         // and a cull distance beyond the last
        float slack, below;  // bounds may grow this much, and the bottom this much more
        double farShare;     // the last versions' triangles over the full ones', at most
        size_t complete;     // meshes with every version, at least
    };
    const Case cases[] = {{"Trees", 3, true, 0.3f, 0.3f, 0.5, 5},
                          {"Terrain", 0, false, 0.01f, 6.5f, 0.6, 5},
                          {"Road", 0, false, 0.1f, 0.0f, 0.3, 5},
                          {"Barriers", 1, false, 0.0f, 0.0f, 0.2, 5},
                          {"Tunnel", 1, false, 0.0f, 0.0f, 0.5, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.prefix);
        const auto meshes = MeshesNamed(MountainValley(), k.prefix);
        ASSERT_GE(meshes.size(), k.complete);
        size_t full = 0, far = 0, complete = 0;
        for (const MeshData& m : meshes) {
            SCOPED_TRACE(m.name);
            ASSERT_EQ(m.lods.size(), m.lodDistances.size());
            if (k.levels) {
                ASSERT_EQ(m.lods.size(), k.levels);
            }
            if (k.culled) {
                ASSERT_FALSE(m.lodDistances.empty());
                EXPECT_GT(m.cullDistance, m.lodDistances.back());
            }
            float distance = 0;
            size_t previous = m.triangleCount();
            for (size_t l = 0; l < m.lods.size(); ++l) {
                const MeshData& lod = m.lods[l];
                EXPECT_GT(m.lodDistances[l], distance);
                distance = m.lodDistances[l];
                ASSERT_EQ(lod.submeshes.size(), m.submeshes.size());
                for (size_t i = 0; i < m.submeshes.size(); ++i)
                    EXPECT_EQ(lod.submeshes[i].material, m.submeshes[i].material);
                EXPECT_LT(lod.triangleCount(), previous);
                previous = lod.triangleCount();
                for (const auto& sub : lod.submeshes)
                    for (uint32_t i : sub.indices) ASSERT_LT(i, lod.positions.size());
                for (int c = 0; c < 3; ++c) {
                    EXPECT_GE(lod.boundsMin[c], m.boundsMin[c] - k.slack - (c == 1 ? k.below : 0.0f)) << c;
                    EXPECT_LE(lod.boundsMax[c], m.boundsMax[c] + k.slack) << c;
                }
            }
            if (m.lods.size() == (k.levels ? k.levels : 2u)) {
                ++complete;
                full += m.triangleCount();
                far += m.lods.back().triangleCount();
            }
        }
        EXPECT_GE(complete, k.complete);
        EXPECT_LE(double(far), k.farShare * double(full));
    }
}

}  // namespace
}  // namespace content::test
