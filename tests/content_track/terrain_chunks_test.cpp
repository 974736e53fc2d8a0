// The terrain's render chunks: small enough that the full-detail version is only drawn
// near the camera, and at every distance the versions the chunks switch to cover the
// ground once, with no hole and no overlap between neighbours.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "track_fixture.h"

namespace content::test {
namespace {

// The version a chunk draws at `distance` from its box: the last one switched to by then.
const MeshData& VersionAt(const MeshData& m, float distance) {
    const MeshData* v = &m;
    for (size_t i = 0; i < m.lods.size() && i < m.lodDistances.size(); ++i)
        if (distance >= m.lodDistances[i]) v = &m.lods[i];
    return *v;
}

TEST(TerrainChunks, AreAtMostThreeTilesAcross) {
    const auto chunks = MeshesNamed(MountainValley(), "Terrain");
    // Mountain Valley's region is far wider than a few chunks.
    ASSERT_GT(chunks.size(), 40u);
    for (const MeshData& m : chunks) {
        SCOPED_TRACE(m.name);
        // The full mesh's box decides when a chunk switches: it spans at most 3 x 3 tiles
        // of 32 m (the versions may hang skirts below, never reach further out).
        EXPECT_LE(m.boundsMax.x - m.boundsMin.x, 96.01f);
        EXPECT_LE(m.boundsMax.z - m.boundsMin.z, 96.01f);
        for (const MeshData& lod : m.lods) {
            EXPECT_GE(lod.boundsMin.x, m.boundsMin.x - 0.01f);
            EXPECT_LE(lod.boundsMax.x, m.boundsMax.x + 0.01f);
            EXPECT_GE(lod.boundsMin.z, m.boundsMin.z - 0.01f);
            EXPECT_LE(lod.boundsMax.z, m.boundsMax.z + 0.01f);
        }
    }
}

// Every chunk seen from the same distance (the full meshes, then each switch distance):
// straight down through any point of the region there is at most one terrain surface,
// and away from the road (whose cells the near versions leave out) exactly one.
TEST(TerrainChunks, EachDistanceCoversTheGroundOnce) {
    const GeneratedTrack& t = MountainValley();
    const auto chunks = MeshesNamed(t, "Terrain");
    ASSERT_FALSE(chunks.empty());
    std::vector<float> distances = {0.0f};
    for (const MeshData& m : chunks)
        for (float d : m.lodDistances)
            if (std::find(distances.begin(), distances.end(), d) == distances.end()) distances.push_back(d);
    ASSERT_GE(distances.size(), 3u);

    for (float distance : distances) {
        SCOPED_TRACE(distance);
        std::vector<MeshData> versions;
        for (const MeshData& m : chunks) versions.push_back(VersionAt(m, distance));
        const TopDownHits ground(versions, {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow});
        int once = 0, none = 0, offRoadNone = 0, twice = 0;
        for (int j = 1; j < t.ground.nz - 1; j += 3)
            for (int i = 1; i < t.ground.nx - 1; i += 3) {
                // Off the lattice lines, so no point sits on an edge two triangles share.
                const float x = t.ground.origin.x + (float(i) + 0.37f) * t.ground.cell;
                const float z = t.ground.origin.y + (float(j) + 0.71f) * t.ground.cell;
                const size_t hits = ground.HeightsAt(x, z).size();
                if (hits == 1) ++once;
                if (hits > 1) ++twice;
                if (hits == 0) {
                    ++none;
                    float nearest = 1e9f;
                    for (const CentreSample& c : t.centre.samples())
                        nearest = std::min(nearest, std::hypot(c.position.x - x, c.position.z - z));
                    if (nearest > 40.0f) ++offRoadNone;
                }
            }
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(offRoadNone, 0);
        EXPECT_GT(once, 20 * none);
        EXPECT_GT(once, 10000);
    }
}

}  // namespace
}  // namespace content::test
