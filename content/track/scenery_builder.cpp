// Scenery: trees in forest patches off the road (pines in the mountains, palms and cacti
// in the desert) and, for the city, blocks of buildings along the streets.
//
// Placement is a jittered grid whose cells each draw their own random numbers from the
// seed and the cell's coordinates, so a tree's place never depends on which trees were
// tried before it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "content/track/track_internal.h"
#include "content/track/track_noise.h"

namespace content::detail {
namespace {

constexpr float kTreeCell = 7.0f;
constexpr float kTreeReach = 230.0f;     // trees grow this far from the road at most
constexpr float kColliderReach = 60.0f;  // trunks nearer than this can be hit
// Trees go to the renderer in square patches, each with three coarser versions for the
// distance (fewer sides to trunks and crowns, and from 300 m, where a tree is a smudge a
// few pixels wide, two cones without a trunk) and culled beyond the last distance.
constexpr float kTreePatch = 96.0f;
constexpr float kTreeLodDistance[3] = {50.0f, 130.0f, 300.0f};
constexpr float kTreeCullDistance = 650.0f;
constexpr int kTreeDetailLevels = 4;
constexpr const char* kTreeLodSuffix[3] = {"_mid", "_far", "_distant"};
// How far up the leaves texture the cut-out hem of a pine tier ends on average.
constexpr float kFarCrownHem = 0.1f;

float GroundSlopeDeg(const HeightGrid& g, float x, float z) {
    float dx = g.At(x + 2, z) - g.At(x - 2, z);
    float dz = g.At(x, z + 2) - g.At(x, z - 2);
    return glm::degrees(std::atan(std::sqrt(dx * dx + dz * dz) / 4.0f));
}

// `hem`: the cone starts that fraction of the way up (and of its texture), for crowns
// drawn without their cut-out hem.
void AddCone(MeshData& m, TrackMaterial mat, const glm::vec3& base, float radius, float height, int sides, float yaw,
             const glm::vec4& colour, float hem = 0.0f) {
    glm::vec3 apex = base + glm::vec3(0, height, 0);
    uint32_t top = m.AddVertex(apex, {0, 1, 0}, {0.5f, 1.0f}, colour);
    std::vector<uint32_t> ring;
    for (int i = 0; i <= sides; ++i) {
        float a = yaw + 6.2831853f * float(i) / float(sides);
        glm::vec3 dir(std::sin(a), 0, std::cos(a));
        glm::vec3 p = base + dir * (radius * (1.0f - hem)) + glm::vec3(0, height * hem, 0);
        glm::vec3 nrm = glm::normalize(dir * height + glm::vec3(0, radius, 0));
        ring.push_back(m.AddVertex(p, nrm, {2.0f * float(i) / float(sides), hem}, colour));
    }
    for (int i = 0; i < sides; ++i) {
        // Round the cone with the outside as front: apex, next, this.
        uint32_t a = top, b = ring[size_t(i + 1)], c = ring[size_t(i)];
        glm::vec3 nrm = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        glm::vec3 out = (m.positions[b] + m.positions[c]) * 0.5f - base;
        if (glm::dot(nrm, out) >= 0) m.AddTriangle(mat, a, b, c);
        else m.AddTriangle(mat, a, c, b);
    }
}

void AddPrism(MeshData& m, TrackMaterial mat, const glm::vec3& base, float r0, float r1, float height, int sides,
              float yaw, const glm::vec4& colour, float uRepeat = 1.0f) {
    std::vector<uint32_t> lo, hi;
    for (int i = 0; i <= sides; ++i) {
        float a = yaw + 6.2831853f * float(i) / float(sides);
        glm::vec3 dir(std::sin(a), 0, std::cos(a));
        float u = uRepeat * float(i) / float(sides);
        lo.push_back(m.AddVertex(base + dir * r0, dir, {u, 0.0f}, colour));
        hi.push_back(m.AddVertex(base + dir * r1 + glm::vec3(0, height, 0), dir, {u, height / 2.0f}, colour));
    }
    for (int i = 0; i < sides; ++i) {
        uint32_t a = lo[size_t(i)], b = hi[size_t(i)], c = hi[size_t(i + 1)], d = lo[size_t(i + 1)];
        glm::vec3 nrm = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        if (glm::dot(nrm, m.normals[a]) >= 0) m.AddQuad(mat, a, b, c, d);
        else m.AddQuad(mat, a, d, c, b);
    }
}

// detail: 0 full, 1 mid, 2 far, 3 distant.
void AddPine(MeshData& m, const TreeInstance& t, float tint, int detail) {
    const float yaw = glm::radians(t.yawDeg);
    const glm::vec4 bark(0.9f, 0.9f, 0.9f, 1.0f);
    const int trunkSides[kTreeDetailLevels] = {6, 4, 3, 0};
    const int crownSides[kTreeDetailLevels] = {8, 6, 4, 4};
    const glm::vec4 green(0.92f * tint, 1.0f * tint, 0.9f * tint, 1.0f);
    // From the far version on, a crown is a few dozen pixels tall and seen from the side:
    // solid one-sided cones, cut off where the jagged hem is on average.
    const bool far = detail >= 2;
    const TrackMaterial leaves = far ? TrackMaterial::TreeLeavesFar : TrackMaterial::TreeLeaves;
    const float hem = far ? kFarCrownHem : 0.0f;
    if (detail == 3) {
        // Two cones make the outline: the lower one reaches down over where the trunk was.
        AddCone(m, leaves, t.position + glm::vec3(0, t.height * 0.12f, 0), t.radius * 1.05f, t.height * 0.58f,
                crownSides[detail], yaw, green, hem);
        AddCone(m, leaves, t.position + glm::vec3(0, t.height * 0.5f, 0), t.radius * 0.72f, t.height * 0.5f,
                crownSides[detail], yaw + 0.4f, green, hem);
        return;
    }
    AddPrism(m, TrackMaterial::TreeTrunk, t.position - glm::vec3(0, 0.4f, 0), t.trunkRadius, t.trunkRadius * 0.6f,
             t.height * 0.55f + 0.4f, trunkSides[detail], yaw, bark);
    // Three tiers, each narrower and higher; their jagged cut-out hems read as branches.
    for (int k = 0; k < 3; ++k) {
        float base = t.height * (0.22f + 0.23f * float(k));
        float height = t.height * (0.46f - 0.07f * float(k));
        float radius = t.radius * (1.0f - 0.27f * float(k));
        AddCone(m, leaves, t.position + glm::vec3(0, base, 0), radius, height, crownSides[detail],
                yaw + 0.4f * float(k), green, hem);
    }
}

void AddPalm(MeshData& m, const TreeInstance& t, float tint, int detail) {
    const float yaw = glm::radians(t.yawDeg);
    const int trunkSides[kTreeDetailLevels] = {6, 4, 3, 3};
    const int fronds[kTreeDetailLevels] = {7, 6, 5, 4};
    AddPrism(m, TrackMaterial::TreeTrunk, t.position - glm::vec3(0, 0.3f, 0), t.trunkRadius, t.trunkRadius * 0.7f,
             t.height + 0.3f, trunkSides[detail], yaw, glm::vec4(1.0f), 3.0f);
    const glm::vec3 crown = t.position + glm::vec3(0, t.height, 0);
    const glm::vec4 green(tint, tint, tint, 1.0f);
    // Fronds: drooping quads round the crown, double-sided in the leaves material.
    for (int i = 0; i < fronds[detail]; ++i) {
        float a = yaw + 6.2831853f * float(i) / float(fronds[detail]);
        glm::vec3 dir(std::sin(a), 0, std::cos(a));
        glm::vec3 side(dir.z, 0, -dir.x);
        glm::vec3 tip = crown + dir * t.radius - glm::vec3(0, t.radius * 0.45f, 0);
        glm::vec3 mid = crown + dir * (t.radius * 0.5f) + glm::vec3(0, 0.25f, 0);
        uint32_t i0 = m.AddVertex(crown - side * 0.35f, {0, 1, 0}, {0, 0}, green);
        uint32_t i1 = m.AddVertex(mid - side * 0.9f, {0, 1, 0}, {0, 0.5f}, green);
        uint32_t i2 = m.AddVertex(tip, {0, 1, 0}, {0.5f, 1}, green);
        uint32_t i3 = m.AddVertex(mid + side * 0.9f, {0, 1, 0}, {1, 0.5f}, green);
        uint32_t i4 = m.AddVertex(crown + side * 0.35f, {0, 1, 0}, {1, 0}, green);
        m.AddTriangle(TrackMaterial::TreeLeaves, i0, i1, i2);
        m.AddTriangle(TrackMaterial::TreeLeaves, i0, i2, i4);
        m.AddTriangle(TrackMaterial::TreeLeaves, i4, i2, i3);
    }
}

void AddCactus(MeshData& m, const TreeInstance& t, float tint, int detail) {
    const float yaw = glm::radians(t.yawDeg);
    const glm::vec4 green(0.9f * tint, tint, 0.9f * tint, 1.0f);
    const int stemSides[kTreeDetailLevels] = {8, 6, 4, 3};
    const int armSides[kTreeDetailLevels] = {6, 4, 3, 0};
    AddPrism(m, TrackMaterial::TreeLeaves, t.position - glm::vec3(0, 0.3f, 0), t.trunkRadius, t.trunkRadius * 0.85f,
             t.height, stemSides[detail], yaw, green, 4.0f);
    if (armSides[detail] == 0) return;  // a pixel or two from that far
    for (int side = -1; side <= 1; side += 2) {
        glm::vec3 dir(std::sin(yaw) * float(side), 0, std::cos(yaw) * float(side));
        glm::vec3 elbow = t.position + glm::vec3(0, t.height * 0.45f, 0) + dir * (t.trunkRadius * 2.2f);
        AddPrism(m, TrackMaterial::TreeLeaves, elbow, t.trunkRadius * 0.6f, t.trunkRadius * 0.5f, t.height * 0.35f,
                 armSides[detail], yaw, green, 2.0f);
    }
}

}  // namespace

void BuildScenery(TrackContext& ctx, GeneratedTrack& out) {
    const SceneryChoice& sc = ctx.data.scenery;
    const uint64_t seed = ctx.data.seed * 0xD1B54A32D192ED03ull + 5;
    const HeightGrid& g = out.ground;
    const float lowest = ctx.terrain.lowestRoad();
    CollisionMesh* solid = nullptr;
    for (auto& c : out.colliders)
        if (c.name == "Solid") solid = &c;

    // Portals: no trees on the stone faces.
    std::vector<glm::vec3> portals;
    for (const auto& t : ctx.data.tunnels) {
        portals.push_back(ctx.line.At(ctx.line.PointDistance(t.span.fromPoint)).position);
        portals.push_back(ctx.line.At(ctx.line.PointDistance(t.span.toPoint)).position);
    }

    if (sc.trees != TreeStyle::None) {
        const glm::vec2 lo = ctx.terrain.regionMin(), hi = ctx.terrain.regionMax();
        const int cx0 = int(std::floor(lo.x / kTreeCell)), cx1 = int(std::floor(hi.x / kTreeCell));
        const int cz0 = int(std::floor(lo.y / kTreeCell)), cz1 = int(std::floor(hi.y / kTreeCell));
        for (int cz = cz0; cz <= cz1; ++cz) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                float x = (float(cx) + HashUnit(seed, cx, cz, 1)) * kTreeCell;
                float z = (float(cz) + HashUnit(seed, cx, cz, 2)) * kTreeCell;
                if (x < lo.x + 8 || z < lo.y + 8 || x > hi.x - 8 || z > hi.y - 8) continue;
                float rough = ctx.terrain.RoughRoadDistance(x, z);
                if (rough > kTreeReach) continue;
                float distance = rough;
                if (rough < 60.0f) {
                    RoadHit hit = ctx.fine.Nearest({x, z}, 60.0f);
                    if (hit.found) {
                        if (hit.distance < ctx.line.At(hit.s).width * 0.5f + kFlatShoulder + 5.0f) continue;
                        distance = hit.distance;
                    }
                }
                // Forest patches, thinning out with distance.
                float patch = Smoothstep(-0.3f, 0.35f, FractalNoise(seed + 3, x / 150.0f, z / 150.0f, 3));
                float thin = 1.0f - Smoothstep(100.0f, kTreeReach, distance) * 0.8f;
                if (HashUnit(seed, cx, cz, 3) > sc.treeDensity * patch * thin) continue;
                bool nearPortal = false;
                for (const auto& p : portals)
                    if (glm::length(glm::vec2(p.x - x, p.z - z)) < 34.0f) nearPortal = true;
                for (const auto& k : ctx.keepClear)
                    if (glm::length(glm::vec2(k.x - x, k.y - z)) < k.z) nearPortal = true;
                if (nearPortal) continue;
                float y = g.At(x, z);
                if (y - lowest > sc.treeLine) continue;
                if (sc.terrain == TerrainStyle::Alpine && y - lowest > sc.snowLine - 20.0f) continue;
                if (GroundSlopeDeg(g, x, z) > sc.rockSlopeDeg - 6.0f) continue;

                TreeInstance t;
                t.position = {x, y, z};
                float r = HashUnit(seed, cx, cz, 4);
                t.yawDeg = HashUnit(seed, cx, cz, 5) * 360.0f;
                switch (sc.trees) {
                    case TreeStyle::Pine:
                        t.height = 8.0f + 9.0f * r;
                        t.radius = t.height * (0.2f + 0.06f * HashUnit(seed, cx, cz, 6));
                        t.trunkRadius = 0.18f + 0.02f * t.height;
                        break;
                    case TreeStyle::Palm:
                        t.height = 6.0f + 5.0f * r;
                        t.radius = 3.0f + 1.2f * HashUnit(seed, cx, cz, 6);
                        t.trunkRadius = 0.22f;
                        break;
                    case TreeStyle::Cactus:
                        t.height = 2.5f + 3.0f * r;
                        t.radius = 0.8f;
                        t.trunkRadius = 0.3f;
                        break;
                    case TreeStyle::None: break;
                }
                out.trees.push_back(t);
            }
        }
    }

    // Patches by the tree's foot, so a tree and its coarser versions share a patch. Every
    // level has the trunk, leaf and far leaf submeshes, in that order, even where one is
    // empty.
    std::map<std::pair<int, int>, std::array<MeshData, kTreeDetailLevels>> patches;
    for (size_t i = 0; i < out.trees.size(); ++i) {
        const TreeInstance& t = out.trees[i];
        float tint = 0.82f + 0.3f * HashUnit(seed, int64_t(i), 0, 7);
        const std::pair<int, int> key{int(std::floor(t.position.x / kTreePatch)),
                                      int(std::floor(t.position.z / kTreePatch))};
        auto [it, fresh] = patches.try_emplace(key);
        for (int level = 0; level < kTreeDetailLevels; ++level) {
            MeshData& m = it->second[size_t(level)];
            if (fresh) {
                m.Indices(TrackMaterial::TreeTrunk);
                m.Indices(TrackMaterial::TreeLeaves);
                m.Indices(TrackMaterial::TreeLeavesFar);
            }
            switch (sc.trees) {
                case TreeStyle::Pine: AddPine(m, t, tint, level); break;
                case TreeStyle::Palm: AddPalm(m, t, tint, level); break;
                case TreeStyle::Cactus: AddCactus(m, t, tint, level); break;
                case TreeStyle::None: break;
            }
        }
        RoadHit hit = ctx.fine.Nearest({t.position.x, t.position.z}, kColliderReach);
        if (solid && hit.found) {
            // Trunks near the road are solid; a square post is plenty for a car to hit.
            float r = std::max(t.trunkRadius, 0.25f);
            glm::vec3 c = t.position + glm::vec3(0, 2.0f, 0);
            uint32_t base = uint32_t(solid->positions.size());
            for (int k = 0; k < 8; ++k)
                solid->positions.push_back(c + glm::vec3(k & 1 ? r : -r, k & 2 ? 2.5f : -2.5f, k & 4 ? r : -r));
            // Four sides (bit 0 is x, bit 1 is y, bit 2 is z); nothing lands on top of a trunk.
            static const uint32_t faces[8][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                                 {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
            for (auto& f : faces)
                for (uint32_t v : f) solid->indices.push_back(base + v);
        }
    }
    for (auto& [key, levels] : patches) {
        MeshData& m = levels[0];
        m.name = "Trees_" + std::to_string(key.first) + "_" + std::to_string(key.second);
        m.ComputeBounds();
        m.cullDistance = kTreeCullDistance;
        for (int level = 1; level < kTreeDetailLevels; ++level) {
            MeshData& lod = levels[size_t(level)];
            lod.name = m.name + kTreeLodSuffix[level - 1];
            lod.ComputeBounds();
            m.lods.push_back(std::move(lod));
            m.lodDistances.push_back(kTreeLodDistance[level - 1]);
        }
        out.meshes.push_back(std::move(m));
    }

    if (sc.buildings) {
        // Blocks along both sides of the streets, stepping back where the road bends.
        MeshData blocks;
        blocks.name = "Buildings";
        const float L = ctx.line.length();
        int index = 0;
        for (float s = 10.0f; s < L; s += 26.0f, ++index) {
            for (int side = -1; side <= 1; side += 2) {
                const CentreSample c = ctx.line.At(s);
                float rowStart = c.width * 0.5f + 9.0f;  // the street side of this row
                for (int row = 0; row < std::max(1, sc.buildingRows); ++row) {
                    // Row 0 draws the numbers it always drew; further rows their own.
                    const int64_t key = index + int64_t(row) * 1000003;
                    float depth = 10.0f + 8.0f * HashUnit(seed, key, side, 8);
                    float setback = rowStart + depth * 0.5f;
                    rowStart += depth + 7.0f;  // a back street between rows
                    glm::vec3 right = glm::normalize(glm::vec3(c.forward.z, 0, -c.forward.x));
                    glm::vec3 fwd = glm::normalize(glm::vec3(c.forward.x, 0, c.forward.z));
                    glm::vec3 centre = c.position + right * (float(side) * setback);
                    RoadHit hits[2];
                    int found = ctx.fine.NearestTwo({centre.x, centre.z}, setback + depth, hits);
                    bool clear = true;
                    for (int k = 0; k < found; ++k)
                        if (hits[k].distance < ctx.line.At(hits[k].s).width * 0.5f + 6.0f + depth * 0.72f)
                            clear = false;
                    if (row > 0 && ctx.terrain.RoughRoadDistance(centre.x, centre.z) < setback - depth) clear = false;
                    if (!clear) continue;
                    // Taller blocks further from the street.
                    float height = 9.0f + 30.0f * HashUnit(seed, key, side, 9) + 14.0f * float(row);
                    float ground = g.At(centre.x, centre.z);
                    glm::vec3 half(depth * 0.5f, height * 0.5f + 1.0f, 10.0f + 2.0f * HashUnit(seed, key, side, 10));
                    float shade = 0.75f + 0.3f * HashUnit(seed, key, side, 11);
                    blocks.AddBox(TrackMaterial::Building, {centre.x, ground - 2.0f + half.y, centre.z}, right,
                                  glm::vec3(0, 1, 0), fwd, half, glm::vec4(shade, shade, shade * 0.97f, 1),
                                  1.0f / 12.0f);
                }
            }
        }
        // A car that runs wide in a bend can reach the blocks: they are solid.
        if (solid) AppendCollision(*solid, blocks, {TrackMaterial::Building});
        if (!blocks.positions.empty())
            for (auto& m : SplitIntoCells(blocks, 192.0f)) out.meshes.push_back(std::move(m));
    }

    if (sc.streetLamps) {
        // Lamp posts behind the barriers, staggered either side, arms reaching over the road.
        MeshData lamps;
        lamps.name = "StreetLamps";
        MeshData posts;  // what a car can hit: the posts, not the arms over the road
        const auto& samples = ctx.line.samples();
        const float L = ctx.line.length();
        const glm::vec4 grey(0.55f, 0.57f, 0.6f, 1.0f);
        for (float s = 12.0f; s < L; s += 32.0f) {
            const int side = (int(s / 32.0f) % 2 == 0) ? -1 : 1;
            const size_t i = size_t(std::lround(s / ctx.line.step())) % samples.size();
            if (!(side < 0 ? ctx.features[i].barrierLeft : ctx.features[i].barrierRight)) continue;
            const CentreSample c = ctx.line.At(s);
            const glm::vec3 right = glm::normalize(glm::vec3(c.forward.z, 0, -c.forward.x)) * float(side);
            const glm::vec3 fwd = glm::normalize(glm::vec3(c.forward.x, 0, c.forward.z));
            const glm::vec3 up(0, 1, 0);
            const float lateral = c.width * 0.5f + kBarrierGap + 1.0f;
            const glm::vec3 foot = c.position + right * lateral;
            const float ground = std::min(g.At(foot.x, foot.z), c.position.y);
            const float h = 8.5f;
            lamps.AddBox(TrackMaterial::Barrier, {foot.x, ground + h * 0.5f, foot.z}, right, up, fwd,
                         {0.12f, h * 0.5f, 0.12f}, grey);
            posts.AddBox(TrackMaterial::Barrier, {foot.x, ground + h * 0.5f, foot.z}, right, up, fwd,
                         {0.12f, h * 0.5f, 0.12f}, grey);
            const glm::vec3 armMid = foot - right * 1.3f + glm::vec3(0, ground + h - foot.y, 0);
            lamps.AddBox(TrackMaterial::Barrier, armMid, right, up, fwd, {1.4f, 0.08f, 0.08f}, grey);
            const glm::vec3 head = foot - right * 2.6f + glm::vec3(0, ground + h - 0.15f - foot.y, 0);
            lamps.AddBox(TrackMaterial::TunnelLight, head, right, up, fwd, {0.45f, 0.1f, 0.22f});
        }
        if (solid) AppendCollision(*solid, posts, {TrackMaterial::Barrier});
        if (!lamps.positions.empty())
            for (auto& m : SplitIntoCells(lamps, 192.0f)) {
                m.cullDistance = 420.0f;
                out.meshes.push_back(std::move(m));
            }
    }
}

}  // namespace content::detail
