// The terrain's render chunks: those with full-detail cells small enough that the full
// version is only drawn near the camera, and at every distance the versions the chunks
// switch to cover the ground once, with no hole and no overlap between neighbours, and
// hang skirts wherever a gap could open next to a finer neighbour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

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

// Whether a mesh has cells of the finest lattice (4 m): some triangle with a 4 m side
// along x or z.
bool HasFinestCells(const MeshData& m) {
    for (const auto& sub : m.submeshes)
        for (size_t t = 0; t + 2 < sub.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const glm::vec3 a = m.positions[sub.indices[t + size_t(e)]];
                const glm::vec3 b = m.positions[sub.indices[t + size_t((e + 1) % 3)]];
                const float dx = std::fabs(a.x - b.x), dz = std::fabs(a.z - b.z);
                if ((std::fabs(dx - 4.0f) < 0.01f && dz < 0.01f) || (std::fabs(dz - 4.0f) < 0.01f && dx < 0.01f))
                    return true;
            }
    return false;
}

TEST(TerrainChunks, FullDetailChunksAreAtMostThreeTilesAcross) {
    const auto chunks = MeshesNamed(MountainValley(), "Terrain");
    // Mountain Valley's region is far wider than a few chunks.
    ASSERT_GT(chunks.size(), 40u);
    size_t small = 0, large = 0;
    for (const MeshData& m : chunks) {
        SCOPED_TRACE(m.name);
        // The full mesh's box decides when a chunk switches: chunks with the finest cells
        // span at most 3 x 3 tiles of 32 m, the others a block of 6 x 6 (the versions may
        // hang skirts below, never reach further out).
        const float reach = HasFinestCells(m) ? 96.01f : 192.01f;
        (reach < 100.0f ? small : large) += 1;
        EXPECT_LE(m.boundsMax.x - m.boundsMin.x, reach);
        EXPECT_LE(m.boundsMax.z - m.boundsMin.z, reach);
        for (const MeshData& lod : m.lods) {
            EXPECT_GE(lod.boundsMin.x, m.boundsMin.x - 0.01f);
            EXPECT_LE(lod.boundsMax.x, m.boundsMax.x + 0.01f);
            EXPECT_GE(lod.boundsMin.z, m.boundsMin.z - 0.01f);
            EXPECT_LE(lod.boundsMax.z, m.boundsMax.z + 0.01f);
        }
    }
    // The road runs through many blocks, and most of the region is far from it.
    EXPECT_GT(small, 20u);
    EXPECT_GT(large, 10u);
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

// Height of a version's ground surface at (x, z), if any (vertical skirt faces excluded).
std::optional<float> SurfaceAt(const MeshData& m, float x, float z) {
    for (const auto& sub : m.submeshes)
        for (size_t t = 0; t + 2 < sub.indices.size(); t += 3) {
            const glm::vec3 a = m.positions[sub.indices[t]], b = m.positions[sub.indices[t + 1]],
                            c = m.positions[sub.indices[t + 2]];
            const float d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
            if (std::fabs(d) < 1e-6f) continue;
            const float u = ((b.x - x) * (c.z - z) - (c.x - x) * (b.z - z)) / d;
            const float v = ((c.x - x) * (a.z - z) - (a.x - x) * (c.z - z)) / d;
            const float w = 1.0f - u - v;
            if (u >= -1e-5f && v >= -1e-5f && w >= -1e-5f) return u * a.y + v * b.y + w * c.y;
        }
    return std::nullopt;
}

// The lowest point a version's vertical faces reach at (x, z) on its boundary, below `top`.
std::optional<float> SkirtBottomAt(const MeshData& m, float x, float z, float top) {
    std::optional<float> best;
    for (const auto& sub : m.submeshes)
        for (size_t t = 0; t + 2 < sub.indices.size(); t += 3) {
            const glm::vec3 p[3] = {m.positions[sub.indices[t]], m.positions[sub.indices[t + 1]],
                                    m.positions[sub.indices[t + 2]]};
            const float d = (p[1].x - p[0].x) * (p[2].z - p[0].z) - (p[2].x - p[0].x) * (p[1].z - p[0].z);
            if (std::fabs(d) >= 1e-6f) continue;
            glm::vec2 lo(1e9f), hi(-1e9f);
            float yLo = 1e9f, yHi = -1e9f;
            for (const glm::vec3& q : p) {
                lo = glm::min(lo, glm::vec2(q.x, q.z));
                hi = glm::max(hi, glm::vec2(q.x, q.z));
                yLo = std::min(yLo, q.y);
                yHi = std::max(yHi, q.y);
            }
            if (x < lo.x - 1e-3f || x > hi.x + 1e-3f || z < lo.y - 1e-3f || z > hi.y + 1e-3f) continue;
            if (yHi < top - 0.05f) continue;
            if (!best || yLo < *best) best = yLo;
        }
    return best;
}

// Next to a chunk drawn finer (nearer the camera), a coarser version whose edge lies
// above the finer one's must hang a skirt down past it, or the sky shows through the gap.
TEST(TerrainChunks, CoarserEdgesHangSkirtsPastEveryFinerEdgeBelowThem) {
    const auto chunks = MeshesNamed(MountainValley(), "Terrain");
    std::vector<float> switches;
    for (const MeshData& m : chunks) switches.insert(switches.end(), m.lodDistances.begin(), m.lodDistances.end());
    std::sort(switches.begin(), switches.end());
    // Two neighbours' boxes are at most a chunk's diagonal apart in distance, so a version
    // can meet the next finer one, never one drawn only nearer than that.
    auto canMeet = [&](float fineFrom, float coarseFrom, const MeshData& m) {
        const auto next = std::upper_bound(switches.begin(), switches.end(), fineFrom);
        const float fineUntil = next == switches.end() ? 1e9f : *next;
        const float diagonal = std::hypot(m.boundsMax.x - m.boundsMin.x, m.boundsMax.z - m.boundsMin.z);
        return coarseFrom - fineUntil < diagonal;
    };
    int compared = 0, covered = 0;
    for (size_t c = 0; c < chunks.size(); c += 2) {
        const MeshData& m = chunks[c];
        SCOPED_TRACE(m.name);
        std::vector<const MeshData*> versions = {&m};
        std::vector<float> from = {0.0f};
        for (const MeshData& lod : m.lods) versions.push_back(&lod);
        from.insert(from.end(), m.lodDistances.begin(), m.lodDistances.end());
        // Points just inside each side of the box, off the lattice's vertices.
        std::vector<glm::vec2> edge, inside;
        const glm::vec2 lo(m.boundsMin.x, m.boundsMin.z), hi(m.boundsMax.x, m.boundsMax.z);
        for (float a = lo.x + 0.7f; a < hi.x; a += 1.0f)
            for (float zEdge : {lo.y, hi.y}) {
                edge.push_back({a, zEdge});
                inside.push_back({a, zEdge + (zEdge == lo.y ? 0.001f : -0.001f)});
            }
        for (float a = lo.y + 0.7f; a < hi.y; a += 1.0f)
            for (float xEdge : {lo.x, hi.x}) {
                edge.push_back({xEdge, a});
                inside.push_back({xEdge + (xEdge == lo.x ? 0.001f : -0.001f), a});
            }
        for (size_t v = 1; v < versions.size(); ++v)
            for (size_t u = 0; u < v; ++u)
                for (size_t k = 0; k < edge.size() && canMeet(from[u], from[v], m); ++k) {
                    const auto coarse = SurfaceAt(*versions[v], inside[k].x, inside[k].y);
                    const auto fine = SurfaceAt(*versions[u], inside[k].x, inside[k].y);
                    if (!coarse || !fine) continue;  // cells left out under the road
                    ++compared;
                    if (*fine >= *coarse - 1e-3f) continue;
                    ++covered;
                    const auto bottom = SkirtBottomAt(*versions[v], edge[k].x, edge[k].y, *coarse);
                    ASSERT_TRUE(bottom.has_value()) << versions[v]->name << " over " << versions[u]->name << " at "
                                                    << edge[k].x << "," << edge[k].y;
                    EXPECT_LT(*bottom, *fine) << versions[v]->name << " at " << edge[k].x << "," << edge[k].y;
                }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(covered, 100);
}

}  // namespace
}  // namespace content::test
