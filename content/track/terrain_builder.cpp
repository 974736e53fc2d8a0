// The terrain mesh: square tiles whose resolution falls off with distance from the road
// (4 m cells beside it, 32 m cells on the far ranges), stitched without cracks, each
// triangle given grass, rock or snow by slope and height, with vertex tints that soften
// the seams between them. Also fills the height grid and the terrain collider.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "content/track/track_internal.h"
#include "content/track/track_noise.h"
#include "content/track/track_palette.h"

namespace content::detail {
namespace {

constexpr float kTile = 32.0f;
constexpr float kLattice = 4.0f;    // finest cell
constexpr int kLatticePerTile = 8;  // kTile / kLattice
// Render chunks: blocks of 6 x 6 tiles (192 m), split into four of 3 x 3 (96 m) where the
// block has full-detail tiles, so those switch to coarser versions by the distance to a
// smaller box; every chunk costs the renderer some time each frame, however small.
constexpr int kTilesPerBlock = 6;
constexpr int kTilesPerSplitChunk = 3;
constexpr int kCollisionMaxLevel = 1;  // far tiles cannot be reached by a car
// Distant versions of each chunk: no tile finer than these levels, from these distances.
constexpr int kTerrainLodCount = 3;
constexpr int kTerrainLodLevels[kTerrainLodCount] = {1, 2, 3};
constexpr float kTerrainLodDistance[kTerrainLodCount] = {160.0f, 320.0f, 600.0f};
constexpr const char* kTerrainLodSuffix[kTerrainLodCount] = {"_mid", "_far", "_distant"};
constexpr float kSkirtDepth = 3.0f;
// Terrain cells the road covers are left out of the drawn mesh: cells of up to 8 m whose
// corners and middle lie this far inside the kerbs' outer edge.
constexpr float kRoadCoverMargin = 0.4f;
constexpr int kHiddenMaxStep = 2;

struct HeightCache {
    int nx = 0, nz = 0;  // lattice points
    glm::vec2 origin{0.0f};
    std::vector<float> h;
    std::vector<uint8_t> kind;  // GroundKind + 1; 0 = not computed yet
    const TerrainField* field = nullptr;

    float At(int i, int j) {
        i = std::clamp(i, 0, nx - 1);
        j = std::clamp(j, 0, nz - 1);
        size_t k = size_t(j * nx + i);
        if (!kind[k]) {
            GroundKind g;
            h[k] = field->Height(origin.x + float(i) * kLattice, origin.y + float(j) * kLattice, &g);
            kind[k] = uint8_t(uint8_t(g) + 1);
        }
        return h[k];
    }
    GroundKind Kind(int i, int j) {
        At(i, j);
        return GroundKind(kind[size_t(std::clamp(j, 0, nz - 1) * nx + std::clamp(i, 0, nx - 1))] - 1);
    }
};

struct TerrainRoles {
    TrackMaterial low, steep, high;
};

TerrainRoles RolesFor(TerrainStyle style) {
    switch (style) {
        case TerrainStyle::Desert: return {TrackMaterial::Sand, TrackMaterial::Rock, TrackMaterial::Sand};
        case TerrainStyle::City: return {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Grass};
        case TerrainStyle::Alpine: break;
    }
    return {TrackMaterial::Grass, TrackMaterial::Rock, TrackMaterial::Snow};
}

}  // namespace

glm::vec3 GroundTint(uint64_t trackSeed, float x, float z) {
    const uint64_t seed = trackSeed * 0x9E3779B97F4A7C15ull + 12;
    float patch = FractalNoise(seed, x / 70.0f, z / 70.0f, 3);
    // Drier, yellower patches where the noise is high.
    return glm::vec3(1.0f + 0.16f * patch, 1.0f + 0.11f * patch, 1.0f + 0.02f * patch);
}

void BuildTerrain(TrackContext& ctx, GeneratedTrack& out) {
    const TerrainField& field = ctx.terrain;
    const SceneryChoice& sc = ctx.data.scenery;
    const uint64_t seed = ctx.data.seed * 0x9E3779B97F4A7C15ull + 3;
    const glm::vec2 lo = field.regionMin(), hi = field.regionMax();
    const int tilesX = int(std::lround((hi.x - lo.x) / kTile));
    const int tilesZ = int(std::lround((hi.y - lo.y) / kTile));

    HeightCache cache;
    cache.field = &field;
    cache.origin = lo;
    cache.nx = tilesX * kLatticePerTile + 1;
    cache.nz = tilesZ * kLatticePerTile + 1;
    cache.h.assign(size_t(cache.nx * cache.nz), 0.0f);
    cache.kind.assign(size_t(cache.nx * cache.nz), 0);

    // Resolution of each tile by its distance from the road.
    std::vector<int> level(size_t(tilesX * tilesZ));
    for (int tj = 0; tj < tilesZ; ++tj)
        for (int ti = 0; ti < tilesX; ++ti) {
            glm::vec2 c = lo + (glm::vec2(float(ti), float(tj)) + 0.5f) * kTile;
            RoadHit hit = ctx.fine.Nearest(c, 420.0f);
            float d = (hit.found ? hit.distance : 1e9f) - kTile * 0.7072f;
            level[size_t(tj * tilesX + ti)] = d < 40 ? 0 : d < 150 ? 1 : d < 380 ? 2 : 3;
        }
    auto levelAt = [&](int ti, int tj) {
        if (ti < 0 || tj < 0 || ti >= tilesX || tj >= tilesZ) return 3;
        return level[size_t(tj * tilesX + ti)];
    };
    const auto ownLevelAt = levelAt;  // the full mesh's levels, for the coarser versions
    const int blocksX = (tilesX + kTilesPerBlock - 1) / kTilesPerBlock;
    const int blocksZ = (tilesZ + kTilesPerBlock - 1) / kTilesPerBlock;
    std::vector<uint8_t> splitBlock(size_t(blocksX * blocksZ), 0);
    for (int tj = 0; tj < tilesZ; ++tj)
        for (int ti = 0; ti < tilesX; ++ti)
            if (levelAt(ti, tj) == 0) splitBlock[size_t((tj / kTilesPerBlock) * blocksX + ti / kTilesPerBlock)] = 1;
    // The chunk a tile belongs to, in units of split chunks: a whole block is named after
    // its first quarter.
    auto chunkOf = [&](int ti, int tj) -> std::pair<int, int> {
        const int bi = ti / kTilesPerBlock, bj = tj / kTilesPerBlock;
        constexpr int quarters = kTilesPerBlock / kTilesPerSplitChunk;
        if (splitBlock[size_t(bj * blocksX + bi)]) return {ti / kTilesPerSplitChunk, tj / kTilesPerSplitChunk};
        return {bi * quarters, bj * quarters};
    };
    auto chunkEdge = [&](int ti, int tj, int nti, int ntj) {
        return nti < 0 || ntj < 0 || nti >= tilesX || ntj >= tilesZ || chunkOf(nti, ntj) != chunkOf(ti, tj);
    };

    const TerrainRoles roles = RolesFor(sc.terrain);
    const TerrainPalette palette = PaletteFor(sc.terrain);
    const float rockSlope = sc.rockSlopeDeg;
    const float lowest = field.lowestRoad();

    CollisionMesh collision;
    collision.name = "Terrain";
    collision.surface = SurfaceKind::Terrain;

    out.ground.origin = lo;
    out.ground.cell = kLattice;
    out.ground.nx = cache.nx;
    out.ground.nz = cache.nz;
    out.ground.heights.assign(size_t(cache.nx * cache.nz), 0.0f);
    out.ground.split.assign(size_t((cache.nx - 1) * (cache.nz - 1)), 1);

    // Lattice points the drawn road lies over (its asphalt and kerbs, with a margin), out
    // of tunnels and portals: cells with all corners and their middle there are hidden by
    // the road and not drawn (they stay in the collider and the height grid).
    std::vector<int8_t> underRoad(size_t(cache.nx * cache.nz), -1);
    auto covered = [&](float x, float z) {
        const RoadHit hit = ctx.fine.Nearest({x, z}, 24.0f);
        if (!hit.found) return false;
        const SampleFeatures& f = ctx.features[size_t(hit.sample)];
        const float hw = ctx.line.At(hit.s).width * 0.5f;
        return f.tunnel < 0 && !f.nearPortal && std::fabs(hit.lateral) <= hw + kKerbWidth - kRoadCoverMargin;
    };
    auto coveredAt = [&](int gi, int gj) {
        gi = std::clamp(gi, 0, cache.nx - 1);
        gj = std::clamp(gj, 0, cache.nz - 1);
        int8_t& c = underRoad[size_t(gj * cache.nx + gi)];
        if (c < 0) c = covered(lo.x + float(gi) * kLattice, lo.y + float(gj) * kLattice) ? 1 : 0;
        return c == 1;
    };

    std::vector<float> vh;
    std::vector<glm::vec3> vn;
    std::vector<glm::vec3> vw;  // weights low, steep, high
    std::vector<GroundKind> vk;
    std::vector<int32_t> copies;
    std::vector<int32_t> colIndex;
    // Builds every tile at the resolution levelAt gives it into `chunks`. The primary pass
    // (the real levels) also fills the height grid and the collider; the coarser passes
    // make the chunks' distant versions, with skirts round each chunk that hide the cracks
    // where it meets a neighbour drawn at another level.
    auto buildTiles = [&](auto&& levelAt, std::map<std::pair<int, int>, MeshData>& chunks, bool primary) {
        for (int tj = 0; tj < tilesZ; ++tj) {
            for (int ti = 0; ti < tilesX; ++ti) {
                const int lv = levelAt(ti, tj);
                const int stepL = 1 << lv;              // lattice cells per tile cell
                const int n = kLatticePerTile / stepL;  // cells across the tile
                const float step = kLattice * float(stepL);
                const int gi0 = ti * kLatticePerTile, gj0 = tj * kLatticePerTile;
                const int nv = n + 1;
                vh.assign(size_t(nv * nv), 0.0f);
                vn.assign(size_t(nv * nv), glm::vec3(0, 1, 0));
                vw.assign(size_t(nv * nv), glm::vec3(1, 0, 0));
                vk.assign(size_t(nv * nv), GroundKind::Open);

                for (int j = 0; j <= n; ++j) {
                    for (int i = 0; i <= n; ++i) {
                        const int gi = gi0 + i * stepL, gj = gj0 + j * stepL;
                        float h = cache.At(gi, gj);
                        // Edge vertices that a coarser neighbour does not have are put on that
                        // neighbour's edge line, so no crack opens between the tiles.
                        if ((j == 0 || j == n) && i > 0 && i < n) {
                            int nb = levelAt(ti, j == 0 ? tj - 1 : tj + 1);
                            int cs = 1 << nb;
                            int a0 = (gi / cs) * cs;
                            if (nb > lv && a0 != gi)
                                h = Mix(cache.At(a0, gj), cache.At(a0 + cs, gj), float(gi - a0) / float(cs));
                        } else if ((i == 0 || i == n) && j > 0 && j < n) {
                            int nb = levelAt(i == 0 ? ti - 1 : ti + 1, tj);
                            int cs = 1 << nb;
                            int a0 = (gj / cs) * cs;
                            if (nb > lv && a0 != gj)
                                h = Mix(cache.At(gi, a0), cache.At(gi, a0 + cs), float(gj - a0) / float(cs));
                        }
                        size_t v = size_t(j * nv + i);
                        vh[v] = h;
                        vk[v] = cache.Kind(gi, gj);
                        float dx = cache.At(gi + stepL, gj) - cache.At(gi - stepL, gj);
                        float dz = cache.At(gi, gj + stepL) - cache.At(gi, gj - stepL);
                        glm::vec3 nrm = glm::normalize(glm::vec3(-dx, 2.0f * step, -dz));
                        vn[v] = nrm;

                        // Ground cover: rock on steep ground and above the tree line, snow high up.
                        const float x = lo.x + float(gi) * kLattice, z = lo.y + float(gj) * kLattice;
                        float slopeDeg = glm::degrees(std::acos(std::clamp(nrm.y, -1.0f, 1.0f)));
                        float wobble = FractalNoise(seed, x / 45.0f, z / 45.0f, 3);
                        float rel = h - lowest;
                        float rock = Smoothstep(rockSlope - 5.0f, rockSlope + 5.0f, slopeDeg + wobble * 7.0f);
                        rock = std::max(
                            rock, 0.85f * Smoothstep(sc.treeLine + 15.0f, sc.treeLine + 60.0f, rel + wobble * 20.0f));
                        float high = 0;
                        if (roles.high != roles.low)
                            high = Smoothstep(sc.snowLine - 10.0f, sc.snowLine + 12.0f, rel + wobble * 28.0f) *
                                   (1.0f - Smoothstep(42.0f, 58.0f, slopeDeg));
                        vw[v] = glm::vec3((1 - rock) * (1 - high), rock * (1 - high), high);

                        // The height grid holds what the mesh shows.
                        if (primary) out.ground.heights[size_t(gj * cache.nx + gi)] = h;
                    }
                }

                // Lattice points inside coarse cells: interpolate the cell's triangles.
                auto cellDiagonal = [&](int i, int j) {
                    // Split along the diagonal whose ends differ least, which follows ridges.
                    float d0 = std::fabs(vh[size_t(j * nv + i)] - vh[size_t((j + 1) * nv + i + 1)]);
                    float d1 = std::fabs(vh[size_t(j * nv + i + 1)] - vh[size_t((j + 1) * nv + i)]);
                    return d0 <= d1;
                };
                // Each lattice cell takes its mesh cell's diagonal: exact in fine tiles, and in
                // coarse ones the lattice cells along a coarse diagonal then split on it too.
                for (int b = 0; primary && b < kLatticePerTile; ++b)
                    for (int a = 0; a < kLatticePerTile; ++a)
                        out.ground.split[size_t((gj0 + b) * (cache.nx - 1) + gi0 + a)] =
                            cellDiagonal(a / stepL, b / stepL) ? 1 : 0;
                if (primary && stepL > 1) {
                    for (int b = 0; b <= kLatticePerTile; ++b)
                        for (int a = 0; a <= kLatticePerTile; ++a) {
                            if (a % stepL == 0 && b % stepL == 0) continue;
                            int i = std::min(a / stepL, n - 1), j = std::min(b / stepL, n - 1);
                            float u = float(a - i * stepL) / float(stepL), w = float(b - j * stepL) / float(stepL);
                            float h00 = vh[size_t(j * nv + i)], h10 = vh[size_t(j * nv + i + 1)];
                            float h01 = vh[size_t((j + 1) * nv + i)], h11 = vh[size_t((j + 1) * nv + i + 1)];
                            float h;
                            if (cellDiagonal(i, j))
                                h = (u >= w) ? h00 + (h10 - h00) * u + (h11 - h10) * w
                                             : h00 + (h11 - h01) * u + (h01 - h00) * w;
                            else
                                h = (u + w <= 1) ? h00 + (h10 - h00) * u + (h01 - h00) * w
                                                 : h11 + (h01 - h11) * (1 - u) + (h10 - h11) * (1 - w);
                            out.ground.heights[size_t((gj0 + b) * cache.nx + gi0 + a)] = h;
                        }
                }

                // Triangles, with one vertex copy per (corner, material) so that each
                // material's tint is right on its own side of a seam.
                MeshData& chunk = chunks[chunkOf(ti, tj)];
                copies.assign(size_t(nv * nv) * 3, -1);
                colIndex.assign(size_t(nv * nv), -1);
                const TrackMaterial mats[3] = {roles.low, roles.steep, roles.high};
                auto vertex = [&](int i, int j, int role) -> uint32_t {
                    size_t v = size_t(j * nv + i);
                    int32_t& slot = copies[v * 3 + size_t(role)];
                    if (slot >= 0) return uint32_t(slot);
                    const int gi = gi0 + i * stepL, gj = gj0 + j * stepL;
                    const float x = lo.x + float(gi) * kLattice, z = lo.y + float(gj) * kLattice;
                    glm::vec3 wgt = vw[v];
                    glm::vec3 mixed = palette.low * wgt.x + palette.steep * wgt.y + palette.high * wgt.z;
                    glm::vec3 own = role == 0 ? palette.low : role == 1 ? palette.steep : palette.high;
                    glm::vec3 tint = glm::clamp(mixed / own, glm::vec3(0.45f), glm::vec3(1.7f));
                    tint *= GroundTint(ctx.data.seed, x, z);
                    // Rock shows bands of lighter and darker strata and weathering from afar.
                    if (role == 1) {
                        float band = FractalNoise(seed + 21, x / 60.0f + vh[v] / 14.0f, z / 60.0f, 3);
                        tint *= glm::vec3(0.86f + 0.22f * band, 0.85f + 0.2f * band, 0.84f + 0.17f * band);
                    }
                    // Rock on steep faces takes its texture from the side, not from above,
                    // so cliffs show strata instead of long smears.
                    glm::vec2 uv(x / 8.0f, z / 8.0f);
                    const glm::vec3& nrm = vn[v];
                    if (role == 1 && nrm.y < 0.8f)
                        uv = std::fabs(nrm.x) > std::fabs(nrm.z) ? glm::vec2(z / 8.0f, vh[v] / 8.0f)
                                                                 : glm::vec2(x / 8.0f, vh[v] / 8.0f);
                    uint32_t idx = chunk.AddVertex({x, vh[v], z}, nrm, uv, glm::vec4(tint, 1.0f));
                    slot = int32_t(idx);
                    return idx;
                };
                const bool collide = primary && lv <= kCollisionMaxLevel;
                auto positionOf = [&](int i, int j) {
                    return glm::vec3(lo.x + float(gi0 + i * stepL) * kLattice, vh[size_t(j * nv + i)],
                                     lo.y + float(gj0 + j * stepL) * kLattice);
                };
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        const size_t c00 = size_t(j * nv + i), c10 = c00 + 1, c01 = c00 + size_t(nv), c11 = c01 + 1;
                        // Cells where a tunnel's roof meets the open road at a portal are left out;
                        // the portal wall and the tunnel mouth cover the gap.
                        bool roof = false, apron = false;
                        for (size_t c : {c00, c10, c01, c11}) {
                            roof |= vk[c] == GroundKind::TunnelTop;
                            apron |= vk[c] == GroundKind::PortalApron;
                        }
                        if (roof && apron) continue;
                        const int gi = gi0 + i * stepL, gj = gj0 + j * stepL;
                        const bool hidden = stepL <= kHiddenMaxStep && !roof && !apron && coveredAt(gi, gj) &&
                                            coveredAt(gi + stepL, gj) && coveredAt(gi, gj + stepL) &&
                                            coveredAt(gi + stepL, gj + stepL) &&
                                            covered(lo.x + (float(gi) + 0.5f * float(stepL)) * kLattice,
                                                    lo.y + (float(gj) + 0.5f * float(stepL)) * kLattice);
                        if (hidden && !collide) continue;
                        const bool diag = cellDiagonal(i, j);
                        int tris[2][3][2];
                        if (diag) {
                            int t0[3][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}};
                            int t1[3][2] = {{i, j}, {i + 1, j + 1}, {i + 1, j}};
                            std::copy(&t0[0][0], &t0[0][0] + 6, &tris[0][0][0]);
                            std::copy(&t1[0][0], &t1[0][0] + 6, &tris[1][0][0]);
                        } else {
                            int t0[3][2] = {{i, j}, {i, j + 1}, {i + 1, j}};
                            int t1[3][2] = {{i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
                            std::copy(&t0[0][0], &t0[0][0] + 6, &tris[0][0][0]);
                            std::copy(&t1[0][0], &t1[0][0] + 6, &tris[1][0][0]);
                        }
                        for (auto& t : tris) {
                            glm::vec3 sum(0.0f);
                            for (auto& corner : t) sum += vw[size_t(corner[1] * nv + corner[0])];
                            int role = (sum.y >= sum.x && sum.y >= sum.z) ? 1 : (sum.z > sum.x ? 2 : 0);
                            if (!hidden) {
                                uint32_t a = vertex(t[0][0], t[0][1], role);
                                uint32_t b = vertex(t[1][0], t[1][1], role);
                                uint32_t c = vertex(t[2][0], t[2][1], role);
                                chunk.AddTriangle(mats[role], a, b, c);
                            }
                            if (collide) {
                                for (auto& corner : t) {
                                    int32_t& ci = colIndex[size_t(corner[1] * nv + corner[0])];
                                    if (ci < 0) {
                                        ci = int32_t(collision.positions.size());
                                        collision.positions.push_back(positionOf(corner[0], corner[1]));
                                    }
                                    collision.indices.push_back(uint32_t(ci));
                                }
                            }
                        }
                    }
                }

                // Skirts along the chunk's edges, hanging down from the edge vertices.
                if (!primary) {
                    auto skirt = [&](int i0, int j0, int i1, int j1, const glm::vec3& outward) {
                        const uint32_t a = vertex(i0, j0, 0), b = vertex(i1, j1, 0);
                        const glm::vec3 drop(0, kSkirtDepth + 0.1f * step, 0);
                        const uint32_t c = chunk.AddVertex(chunk.positions[b] - drop, chunk.normals[b], chunk.uvs[b],
                                                           chunk.colours[b]);
                        const uint32_t d = chunk.AddVertex(chunk.positions[a] - drop, chunk.normals[a], chunk.uvs[a],
                                                           chunk.colours[a]);
                        const glm::vec3 f = glm::cross(chunk.positions[b] - chunk.positions[a],
                                                       chunk.positions[c] - chunk.positions[a]);
                        if (glm::dot(f, outward) >= 0) chunk.AddQuad(mats[0], a, b, c, d);
                        else chunk.AddQuad(mats[0], a, d, c, b);
                    };
                    // The edge two tiles share runs through the heights at the coarser one's
                    // cells, whichever side it is drawn from. Where that coarser level is the
                    // full mesh's too, the edge is the same in every finer version the
                    // neighbouring chunk can be drawn at, and needs no skirt.
                    auto needsSkirt = [&](int nti, int ntj) {
                        return std::max(lv, levelAt(nti, ntj)) != std::max(ownLevelAt(ti, tj), ownLevelAt(nti, ntj));
                    };
                    const bool west = chunkEdge(ti, tj, ti - 1, tj) && needsSkirt(ti - 1, tj);
                    const bool east = chunkEdge(ti, tj, ti + 1, tj) && needsSkirt(ti + 1, tj);
                    const bool south = chunkEdge(ti, tj, ti, tj - 1) && needsSkirt(ti, tj - 1);
                    const bool north = chunkEdge(ti, tj, ti, tj + 1) && needsSkirt(ti, tj + 1);
                    for (int k = 0; k < n; ++k) {
                        if (west) skirt(0, k, 0, k + 1, {-1, 0, 0});
                        if (east) skirt(n, k, n, k + 1, {1, 0, 0});
                        if (south) skirt(k, 0, k + 1, 0, {0, 0, -1});
                        if (north) skirt(k, n, k + 1, n, {0, 0, 1});
                    }
                }
            }
        }
    };

    std::map<std::pair<int, int>, MeshData> chunks;
    buildTiles(levelAt, chunks, true);
    std::array<std::map<std::pair<int, int>, MeshData>, kTerrainLodCount> coarse;
    for (int k = 0; k < kTerrainLodCount; ++k) {
        const int least = kTerrainLodLevels[k];
        buildTiles([&](int ti, int tj) { return std::max(levelAt(ti, tj), least); }, coarse[size_t(k)], false);
    }

    for (auto& [key, m] : chunks) {
        if (m.positions.empty()) continue;
        m.name = "Terrain_" + std::to_string(key.first) + "_" + std::to_string(key.second);
        std::sort(m.submeshes.begin(), m.submeshes.end(),
                  [](const SubMesh& a, const SubMesh& b) { return a.material < b.material; });
        m.ComputeBounds();
        // The same submeshes in the same order in every version (a material only some of
        // them have is an empty submesh in the others).
        for (int k = 0; k < kTerrainLodCount; ++k) {
            auto it = coarse[size_t(k)].find(key);
            if (it == coarse[size_t(k)].end()) continue;
            for (const SubMesh& sub : it->second.submeshes) m.Indices(sub.material);
        }
        std::sort(m.submeshes.begin(), m.submeshes.end(),
                  [](const SubMesh& a, const SubMesh& b) { return a.material < b.material; });
        for (int k = 0; k < kTerrainLodCount; ++k) {
            auto it = coarse[size_t(k)].find(key);
            if (it == coarse[size_t(k)].end()) break;
            MeshData& lod = it->second;
            std::vector<SubMesh> subs;
            for (const SubMesh& sub : m.submeshes) subs.push_back({sub.material, std::move(lod.Indices(sub.material))});
            lod.submeshes = std::move(subs);
            const size_t previous = m.lods.empty() ? m.triangleCount() : m.lods.back().triangleCount();
            if (lod.triangleCount() * 10 > previous * 9) continue;  // not worth it
            lod.name = m.name + kTerrainLodSuffix[k];
            lod.ComputeBounds();
            m.lods.push_back(std::move(lod));
            m.lodDistances.push_back(kTerrainLodDistance[k]);
        }
        out.meshes.push_back(std::move(m));
    }
    out.colliders.push_back(std::move(collision));
}

}  // namespace content::detail
