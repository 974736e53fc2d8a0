// Things beside and over the road: guard rails where the ground falls away, the
// start/finish gantry, and the tunnels with their portal walls and ceiling lights.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "content/track/track_internal.h"
#include "content/track/track_noise.h"

namespace content::detail {
namespace {

// A vertical band along a polyline: bottom and top heights above each point's base.
// `facing` tells which side is the front (+1: to the right of the direction of travel).
void AddBand(MeshData& m, TrackMaterial mat, const std::vector<glm::vec3>& base, const std::vector<glm::vec3>& outward,
             float bottom, float top, float bulge, const std::vector<float>& along, float vScale) {
    // Three rows make the W-beam profile: the middle row stands proud of the others.
    const float rows[3] = {bottom, (bottom + top) * 0.5f, top};
    const float push[3] = {0.0f, bulge, 0.0f};
    std::vector<std::array<uint32_t, 3>> ids;
    for (size_t i = 0; i < base.size(); ++i) {
        std::array<uint32_t, 3> r{};
        for (int k = 0; k < 3; ++k) {
            glm::vec3 p = base[i] + glm::vec3(0, rows[k], 0) - outward[i] * push[k];
            glm::vec3 nrm = glm::normalize(-outward[i] + glm::vec3(0, k == 0 ? -0.3f : (k == 2 ? 0.3f : 0.0f), 0));
            r[size_t(k)] = m.AddVertex(p, nrm, {along[i] / vScale, float(k) * 0.5f});
        }
        ids.push_back(r);
    }
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        for (int k = 0; k < 2; ++k) {
            uint32_t a = ids[i][size_t(k)], b = ids[i][size_t(k + 1)], c = ids[i + 1][size_t(k + 1)],
                     d = ids[i + 1][size_t(k)];
            // Make the quad face away from `outward` (towards the road).
            glm::vec3 nrm = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
            if (glm::dot(nrm, -outward[i]) >= 0) m.AddQuad(mat, a, b, c, d);
            else m.AddQuad(mat, a, d, c, b);
        }
}

void AddBoxCollision(CollisionMesh& col, const glm::vec3& centre, const glm::vec3& ax, const glm::vec3& ay,
                     const glm::vec3& az, const glm::vec3& half) {
    uint32_t base = uint32_t(col.positions.size());
    for (int k = 0; k < 8; ++k) {
        glm::vec3 p = centre + ax * (k & 1 ? half.x : -half.x) + ay * (k & 2 ? half.y : -half.y) +
                      az * (k & 4 ? half.z : -half.z);
        col.positions.push_back(p);
    }
    static const uint32_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                          {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (auto& f : faces)
        for (uint32_t v : f) col.indices.push_back(base + v);
}

void AddQuadCollision(CollisionMesh& col, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                      const glm::vec3& d) {
    uint32_t base = uint32_t(col.positions.size());
    col.positions.insert(col.positions.end(), {a, b, c, d});
    col.indices.insert(col.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

glm::vec3 FlatRight(const CentreSample& c) { return glm::normalize(glm::vec3(c.forward.z, 0, -c.forward.x)); }
glm::vec3 FlatForward(const CentreSample& c) { return glm::normalize(glm::vec3(c.forward.x, 0, c.forward.z)); }

// ---------------------------------------------------------------------------
// [SECTION] Guard rails
// ---------------------------------------------------------------------------
// Rails go to the renderer in square cells, each with a distant version: a flat band each
// side without the posts (the W-beam's bulge and a post are under a pixel from there on).
constexpr float kRailCell = 192.0f;
constexpr float kRailLodDistance = 150.0f;
constexpr float kTunnelLodDistance = 120.0f;

using RailCells = std::map<std::pair<int, int>, std::array<MeshData, 2>>;

// A flat band facing away from `outward`, from a to b.
void AddFlatBand(MeshData& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& outA, const glm::vec3& outB,
                 float bottom, float top, float u0, float u1) {
    const uint32_t i0 = m.AddVertex(a + glm::vec3(0, bottom, 0), -outA, {u0, 0.0f});
    const uint32_t i1 = m.AddVertex(a + glm::vec3(0, top, 0), -outA, {u0, 1.0f});
    const uint32_t i2 = m.AddVertex(b + glm::vec3(0, top, 0), -outB, {u1, 1.0f});
    const uint32_t i3 = m.AddVertex(b + glm::vec3(0, bottom, 0), -outB, {u1, 0.0f});
    const glm::vec3 nrm = glm::cross(m.positions[i1] - m.positions[i0], m.positions[i2] - m.positions[i0]);
    if (glm::dot(nrm, -outA) >= 0) m.AddQuad(TrackMaterial::Barrier, i0, i1, i2, i3);
    else m.AddQuad(TrackMaterial::Barrier, i0, i3, i2, i1);
}

void BuildBarriers(TrackContext& ctx, RailCells& cells, CollisionMesh& col) {
    const auto& samples = ctx.line.samples();
    const int n = int(samples.size());
    const int stride = std::max(1, int(std::lround(2.0f / ctx.line.step())));
    for (int side = -1; side <= 1; side += 2) {
        auto flagged = [&](int i) {
            const SampleFeatures& f = ctx.features[size_t((i % n + n) % n)];
            return side < 0 ? f.barrierLeft : f.barrierRight;
        };
        // Start scanning at a gap so that a run across the lap's end stays one run.
        int start = 0;
        while (start < n && flagged(start)) ++start;
        if (start == n) start = 0;
        int i = 0;
        while (i < n) {
            int k = start + i;
            if (!flagged(k)) {
                ++i;
                continue;
            }
            int len = 0;
            while (len < n && flagged(k + len)) ++len;
            std::vector<glm::vec3> base, outward;
            std::vector<float> along;
            for (int q = 0; q <= len; q += stride) {
                const CentreSample& c = samples[size_t((k + q) % n)];
                float hw = c.width * 0.5f;
                glm::vec3 out = FlatRight(c) * float(side);
                glm::vec3 p = c.position + c.right * (float(side) * hw) + out * kBarrierGap;
                p.y = ctx.RoadSurfaceHeight(c, float(side) * hw) - 0.03f;
                base.push_back(p);
                outward.push_back(out);
                along.push_back(float(q) * ctx.line.step());
            }
            if (base.size() >= 2) {
                // Spans of two rail segments (one post each) go to a cell whole, so the
                // distant version covers exactly what the full one does.
                std::vector<glm::vec3> back(base.size()), inward(base.size());
                for (size_t b = 0; b < base.size(); ++b) {
                    back[b] = base[b] + outward[b] * 0.02f;
                    inward[b] = -outward[b];
                }
                auto cellOf = [&](size_t b) -> std::array<MeshData, 2>& {
                    return cells[{int(std::floor(base[b].x / kRailCell)), int(std::floor(base[b].z / kRailCell))}];
                };
                for (size_t b = 0; b < base.size(); b += 2) {
                    const size_t first = std::min(b, base.size() - 2);
                    const size_t e = std::min(b + 2, base.size() - 1);
                    std::array<MeshData, 2>& cell = cellOf(first);
                    if (b + 1 < base.size()) {
                        auto part = [&](const std::vector<glm::vec3>& v) {
                            return std::vector<glm::vec3>(v.begin() + long(b), v.begin() + long(e) + 1);
                        };
                        const std::vector<float> at(along.begin() + long(b), along.begin() + long(e) + 1);
                        // The rail's front faces the road; its back (facing the drop) is a second band.
                        AddBand(cell[0], TrackMaterial::Barrier, part(base), part(outward), 0.45f, 0.8f, 0.07f, at,
                                4.0f);
                        AddBand(cell[0], TrackMaterial::Barrier, part(back), part(inward), 0.45f, 0.8f, -0.05f, at,
                                4.0f);
                        AddFlatBand(cell[1], base[b], base[e], outward[b], outward[e], 0.45f, 0.8f, along[b] / 4.0f,
                                    along[e] / 4.0f);
                        AddFlatBand(cell[1], back[b], back[e], inward[b], inward[e], 0.45f, 0.8f, along[b] / 4.0f,
                                    along[e] / 4.0f);
                    }
                    // Posts every 4 m, a hand's width behind the rail.
                    glm::vec3 f = b + 1 < base.size() ? glm::normalize(base[b + 1] - base[b])
                                                      : glm::normalize(base[b] - base[b - 1]);
                    f = glm::normalize(glm::vec3(f.x, 0, f.z));
                    glm::vec3 centre = base[b] + outward[b] * 0.12f + glm::vec3(0, 0.3f, 0);
                    cell[0].AddBox(TrackMaterial::Barrier, centre, outward[b], glm::vec3(0, 1, 0), f,
                                   {0.06f, 0.55f, 0.08f}, glm::vec4(0.8f, 0.8f, 0.8f, 1), 0.5f);
                }
                // The collider is a plain wall, taller than the rail, so nothing slips over.
                for (size_t b = 0; b + 1 < base.size(); ++b) {
                    glm::vec3 lo0 = base[b] - glm::vec3(0, 0.6f, 0), lo1 = base[b + 1] - glm::vec3(0, 0.6f, 0);
                    glm::vec3 hi0 = base[b] + glm::vec3(0, 1.2f, 0), hi1 = base[b + 1] + glm::vec3(0, 1.2f, 0);
                    AddQuadCollision(col, lo0, hi0, hi1, lo1);
                }
            }
            i += len;
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Start/finish gantry
// ---------------------------------------------------------------------------
void BuildGantry(TrackContext& ctx, MeshData& mesh, CollisionMesh& col) {
    const CentreSample c = ctx.line.At(0.0f);
    const glm::vec3 right = FlatRight(c), fwd = FlatForward(c), up(0, 1, 0);
    const float hw = c.width * 0.5f;
    const float legOffset = hw + kKerbWidth + 1.4f;
    const float beamLow = 6.4f, beamHigh = 8.0f;
    const glm::vec4 white(1.0f);
    for (int side = -1; side <= 1; side += 2) {
        glm::vec3 foot = c.position + right * (float(side) * legOffset);
        foot.y = std::min(ctx.RoadSurfaceHeight(c, float(side) * hw), ctx.terrain.Height(foot.x, foot.z)) - 0.5f;
        float top = c.position.y + beamHigh;
        glm::vec3 centre(foot.x, (foot.y + top) * 0.5f, foot.z);
        glm::vec3 half(0.35f, (top - foot.y) * 0.5f, 0.45f);
        mesh.AddBox(TrackMaterial::Barrier, centre, right, up, fwd, half, glm::vec4(0.85f, 0.85f, 0.88f, 1), 0.25f);
        AddBoxCollision(col, centre, right, up, fwd, half);
    }
    // The beam, and a banner on each face of it. The banner texture's lower half reads
    // "START", its upper half "FINISH"; v = 0 is the image's bottom row.
    glm::vec3 beamCentre = c.position + up * ((beamLow + beamHigh) * 0.5f);
    mesh.AddBox(TrackMaterial::Barrier, beamCentre, right, up, fwd,
                {legOffset + 0.35f, (beamHigh - beamLow) * 0.5f, 0.4f}, glm::vec4(0.85f, 0.85f, 0.88f, 1), 0.25f);
    for (int face = -1; face <= 1; face += 2) {
        // face -1: towards the cars arriving (they read FINISH); +1: the back, START.
        glm::vec3 n = fwd * float(face);
        glm::vec3 centre = beamCentre + n * 0.42f;
        glm::vec3 across = right * (-float(face));  // left to right as the reader sees it
        float halfW = legOffset - 0.3f, halfH = (beamHigh - beamLow) * 0.5f - 0.1f;
        float v0 = face < 0 ? 0.5f : 0.0f, v1 = v0 + 0.5f;
        uint32_t a = mesh.AddVertex(centre - across * halfW - up * halfH, n, {0, v0}, white);
        uint32_t b = mesh.AddVertex(centre - across * halfW + up * halfH, n, {0, v1}, white);
        uint32_t cc = mesh.AddVertex(centre + across * halfW + up * halfH, n, {1, v1}, white);
        uint32_t d = mesh.AddVertex(centre + across * halfW - up * halfH, n, {1, v0}, white);
        // Up then to the reader's right goes round clockwise as the reader sees it.
        mesh.AddQuad(TrackMaterial::Gantry, a, b, cc, d);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Grandstand
// ---------------------------------------------------------------------------
// A covered stand along the start straight, on the side away from the rest of the lap:
// stepped concrete tiers full of spectators, a back wall and a steel roof on pillars.
void BuildGrandstand(TrackContext& ctx, MeshData& mesh, CollisionMesh& col) {
    const float sMid = 60.0f, halfLength = 35.0f;
    const CentreSample c = ctx.line.At(sMid);
    const glm::vec3 right = FlatRight(c), fwd = FlatForward(c), up(0, 1, 0);
    // The side of the straight with no other part of the lap nearby.
    float side = -1.0f;
    for (float trySide : {-1.0f, 1.0f}) {
        glm::vec3 probe = c.position + right * (trySide * 40.0f);
        RoadHit hits[2];
        int n = ctx.fine.NearestTwo({probe.x, probe.z}, 70.0f, hits);
        bool clear = true;
        for (int k = 0; k < n; ++k)
            if (std::fabs(ctx.line.Delta(hits[k].s, sMid)) > 80.0f) clear = false;
        if (clear) {
            side = trySide;
            break;
        }
    }
    const glm::vec3 across = right * side;  // away from the road
    const glm::vec3 toRoad = -across;
    const float front = c.width * 0.5f + kFlatShoulder + 1.0f;
    const int tiers = 6;
    const float tierDepth = 1.5f, tierRise = 0.85f;
    const float back = front + float(tiers) * tierDepth + 0.6f;
    float ground = 1e9f;
    for (float a : {-halfLength, 0.0f, halfLength})
        for (float l : {front, back}) {
            glm::vec3 p = c.position + fwd * a + across * l;
            ground = std::min(ground, ctx.terrain.Height(p.x, p.z));
        }
    const float base = std::max(ground, c.position.y - 0.3f);
    const glm::vec4 concrete(0.86f, 0.85f, 0.82f, 1);
    auto box = [&](float l0, float l1, float y0, float y1, float a0, float a1, TrackMaterial m, glm::vec4 colour,
                   bool solid) {
        glm::vec3 centre = c.position + fwd * ((a0 + a1) * 0.5f) + across * ((l0 + l1) * 0.5f);
        centre.y = (y0 + y1) * 0.5f;
        glm::vec3 half((l1 - l0) * 0.5f, (y1 - y0) * 0.5f, (a1 - a0) * 0.5f);
        mesh.AddBox(m, centre, across, up, fwd, half, colour, 0.25f);
        if (solid) AddBoxCollision(col, centre, across, up, fwd, half);
    };
    for (int k = 0; k < tiers; ++k)
        box(front + float(k) * tierDepth, back, ground - 1.5f, base + 0.6f + tierRise * float(k), -halfLength,
            halfLength, TrackMaterial::Tunnel, concrete, true);
    const float roof = base + 0.6f + tierRise * float(tiers) + 2.6f;
    box(back - 0.3f, back + 0.3f, ground - 1.5f, roof, -halfLength, halfLength, TrackMaterial::Tunnel, concrete, true);
    box(front - 1.2f, back + 0.4f, roof, roof + 0.3f, -halfLength - 1.0f, halfLength + 1.0f, TrackMaterial::Barrier,
        glm::vec4(0.75f, 0.2f, 0.18f, 1), false);
    for (float a = -halfLength; a <= halfLength + 0.1f; a += 10.0f)
        box(front - 0.9f, front - 0.6f, base, roof, a - 0.15f, a + 0.15f, TrackMaterial::Barrier, glm::vec4(0.8f),
            true);

    // Spectators: a row of figures on every tier, in many colours, with empty seats here
    // and there; they face the road.
    const uint64_t seed = ctx.data.seed * 0x2545F4914F6CDD1Dull + 21;
    static const glm::vec3 shirts[] = {{0.85f, 0.15f, 0.12f}, {0.15f, 0.3f, 0.8f}, {0.95f, 0.85f, 0.2f},
                                       {0.95f, 0.95f, 0.95f}, {0.2f, 0.6f, 0.25f}, {0.1f, 0.1f, 0.12f},
                                       {0.9f, 0.5f, 0.15f},   {0.55f, 0.25f, 0.6f}};
    for (int k = 0; k < tiers; ++k) {
        const float l = front + float(k) * tierDepth + 0.5f;
        const float y0 = base + 0.6f + tierRise * float(k);
        int seat = 0;
        for (float a = -halfLength + 0.5f; a < halfLength - 0.5f; a += 0.6f, ++seat) {
            if (HashUnit(seed, k, seat, 1) < 0.12f) continue;
            glm::vec3 colour = shirts[HashCoords(seed, k, seat, 2) % 8] * (0.8f + 0.25f * HashUnit(seed, k, seat, 3));
            float h = 0.65f + 0.2f * HashUnit(seed, k, seat, 4);
            glm::vec3 p0 = c.position + fwd * a + across * l;
            p0.y = y0;
            glm::vec3 p1 = p0 + fwd * 0.45f;
            uint32_t i0 = mesh.AddVertex(p0, toRoad, {0, 0}, glm::vec4(colour, 1));
            uint32_t i1 = mesh.AddVertex(p0 + up * h, toRoad, {0, 1}, glm::vec4(colour, 1));
            uint32_t i2 = mesh.AddVertex(p1 + up * h, toRoad, {1, 1}, glm::vec4(colour, 1));
            uint32_t i3 = mesh.AddVertex(p1, toRoad, {1, 0}, glm::vec4(colour, 1));
            glm::vec3 n = glm::cross(mesh.positions[i1] - mesh.positions[i0], mesh.positions[i2] - mesh.positions[i0]);
            if (glm::dot(n, toRoad) >= 0) mesh.AddQuad(TrackMaterial::Crowd, i0, i1, i2, i3);
            else mesh.AddQuad(TrackMaterial::Crowd, i0, i3, i2, i1);
        }
    }
    glm::vec3 centre = c.position + across * ((front + back) * 0.5f);
    ctx.keepClear.push_back({centre.x, centre.z, halfLength + 12.0f});
}

// ---------------------------------------------------------------------------
// [SECTION] Tunnels
// ---------------------------------------------------------------------------
// The tube, its lights and the portal walls, and a distant version: every fourth ring of
// the tube and each light a flat strip (from outside, a tube is only seen through its
// mouths).
// A quad of the tunnel's tube facing inwards (towards its axis, or up for the walkways),
// whichever way round its corners come.
void AddTubeQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const glm::vec3 nrm = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    const glm::vec3 inward = m.normals[a] + m.normals[d];
    if (glm::dot(nrm, inward) >= 0) m.AddQuad(TrackMaterial::Tunnel, a, b, c, d);
    else m.AddQuad(TrackMaterial::Tunnel, a, d, c, b);
}

// Where the tunnel's roof meets the open ground at a portal the terrain leaves its cells
// out (the portal wall hides the seam), in its collider too. A floor for the collider
// alone, under the ground beside the mouth, so that a car pushed into that corner stands
// on something. `outward` is -1 before an entrance, +1 after an exit.
void BuildPortalApron(TrackContext& ctx, float sPortal, float outward, float reach, CollisionMesh& col) {
    constexpr float kDepth = 8.0f, kStep = 2.0f, kUnder = 0.3f;
    const int rows = int(kDepth / kStep) + 1;
    for (int side = -1; side <= 1; side += 2) {
        std::vector<std::array<glm::vec3, 2>> ring;
        for (int r = 0; r <= rows; ++r) {
            // From a little inside the mouth out over the ground before it.
            const float s = sPortal + outward * (float(r) * kStep - 1.0f);
            const CentreSample c = ctx.line.At(s);
            const glm::vec3 right = FlatRight(c) * float(side);
            const float hw = c.width * 0.5f;
            const float edgeY = ctx.RoadSurfaceHeight(c, float(side) * hw);
            std::array<glm::vec3, 2> row;
            const float lat[2] = {hw + 1.0f, reach};
            for (int k = 0; k < 2; ++k) {
                glm::vec3 p = c.position + right * lat[k];
                p.y = std::min(edgeY, ctx.terrain.Height(p.x, p.z)) - kUnder;
                row[size_t(k)] = p;
            }
            ring.push_back(row);
        }
        for (size_t r = 0; r + 1 < ring.size(); ++r) {
            const glm::vec3 &a = ring[r][0], &b = ring[r][1], &c = ring[r + 1][1], &d = ring[r + 1][0];
            // Facing up, whichever way round the corners come.
            if (glm::cross(b - a, c - a).y >= 0) AddQuadCollision(col, a, b, c, d);
            else AddQuadCollision(col, a, d, c, b);
        }
    }
}

// Wing walls before a tunnel's entrance: from the edges of the mouth they flare out
// along the approach to the portal wall's ends, so that a car running on the ground
// beside the road glances off into the mouth instead of meeting the portal head on, and
// nothing can get behind them.
void BuildWingWalls(TrackContext& ctx, float sPortal, float opening, float reach, MeshData& mesh, MeshData& far,
                    CollisionMesh& col) {
    constexpr float kLength = 42.0f, kStep = 3.0f, kHalfThick = 0.3f;
    const glm::vec4 stone(0.78f, 0.76f, 0.72f, 1);
    const glm::vec3 up(0, 1, 0);
    for (int side = -1; side <= 1; side += 2) {
        std::vector<glm::vec3> foot;
        std::vector<float> topY;
        for (float d = 0.0f; d <= kLength + 0.01f; d += kStep) {
            const float s = sPortal - d;
            const CentreSample c = ctx.line.At(s);
            const float hw = c.width * 0.5f;
            const float widen = reach - opening;
            const float lateral = hw + (opening - hw) + widen * (d / kLength);
            glm::vec3 p = c.position + FlatRight(c) * (float(side) * lateral);
            // Not across another pass of the road.
            RoadHit hits[2];
            const int found = ctx.fine.NearestTwo({p.x, p.z}, 8.0f, hits);
            bool blocked = false;
            for (int k = 0; k < found; ++k)
                if (std::fabs(ctx.line.Delta(hits[k].s, s)) > 60.0f) blocked = true;
            if (blocked) break;
            const float roadY = ctx.RoadSurfaceHeight(c, float(side) * hw);
            p.y = std::min(roadY, ctx.terrain.Height(p.x, p.z)) - 2.0f;
            foot.push_back(p);
            topY.push_back(roadY + 1.6f);
        }
        for (size_t k = 0; k + 1 < foot.size(); ++k) {
            glm::vec3 along = foot[k + 1] - foot[k];
            along.y = 0;
            const float len = glm::length(along);
            if (len < 1e-3f) continue;
            along /= len;
            const glm::vec3 across = glm::normalize(glm::cross(up, along));
            const float y0 = std::min(foot[k].y, foot[k + 1].y), y1 = std::max(topY[k], topY[k + 1]);
            glm::vec3 centre = (foot[k] + foot[k + 1]) * 0.5f;
            centre.y = (y0 + y1) * 0.5f;
            // A little longer than the gap, so the joints close on the outside of a bend.
            const glm::vec3 half(kHalfThick, (y1 - y0) * 0.5f, len * 0.5f + 0.25f);
            mesh.AddBox(TrackMaterial::Tunnel, centre, across, up, along, half, stone, 0.25f);
            far.AddBox(TrackMaterial::Tunnel, centre, across, up, along, half, stone, 0.25f);
            AddBoxCollision(col, centre, across, up, along, half);
        }
    }
}

void BuildTunnel(TrackContext& ctx, const TunnelDef& t, MeshData& mesh, MeshData& far, CollisionMesh& col) {
    const float s0 = ctx.line.PointDistance(t.span.fromPoint);
    const float s1 = s0 + ctx.line.Wrap(ctx.line.PointDistance(t.span.toPoint) - s0);
    const float collar = 3.0f;  // the tube runs on a little past each portal wall
    const int steps = std::max(2, int(std::ceil((s1 - s0 + 2 * collar) / 2.0f)));
    const float walk = 0.18f;  // walkway kerb height
    constexpr int kProfile = 10;
    std::vector<std::array<uint32_t, kProfile>> rings;
    std::vector<std::array<glm::vec3, kProfile>> ringPos;
    for (int i = 0; i <= steps; ++i) {
        float s = s0 - collar + (s1 - s0 + 2 * collar) * float(i) / float(steps);
        CentreSample c = ctx.line.At(s);
        glm::vec3 right = FlatRight(c), up(0, 1, 0);
        float hw = c.width * 0.5f;
        float wall = hw + kTunnelWallGap;
        float yl = ctx.RoadSurfaceHeight(c, -hw), yr = ctx.RoadSurfaceHeight(c, hw);
        float top = c.position.y + t.clearance;
        glm::vec3 base = c.position;
        base.y = 0;
        // Profile, left to right, seen from inside: walkway kerb, walkway, wall, haunch,
        // ceiling, and back down the right side.
        std::array<glm::vec3, kProfile> p = {
            base - right * hw + up * (yl - 0.02f),   base - right * hw + up * (yl + walk),
            base - right * wall + up * (yl + walk),  base - right * wall + up * (top - 1.6f),
            base - right * (wall - 1.6f) + up * top, base + right * (wall - 1.6f) + up * top,
            base + right * wall + up * (top - 1.6f), base + right * wall + up * (yr + walk),
            base + right * hw + up * (yr + walk),    base + right * hw + up * (yr - 0.02f),
        };
        float v = (s - s0) / 4.0f;
        std::array<uint32_t, kProfile> ids{};
        const float us[kProfile] = {0, 0.05f, 0.25f, 1.05f, 1.45f, 2.65f, 3.05f, 3.85f, 4.05f, 4.1f};
        glm::vec3 centreAxis = base + up * (top - 2.5f);
        for (int k = 0; k < kProfile; ++k) {
            glm::vec3 nrm = glm::normalize(centreAxis - p[size_t(k)]);
            if (k == 1 || k == 2 || k == 7 || k == 8) nrm = up;  // walkways
            ids[size_t(k)] = mesh.AddVertex(p[size_t(k)], nrm, {us[k] * 1.5f, v}, glm::vec4(0.9f, 0.9f, 0.9f, 1));
        }
        rings.push_back(ids);
        ringPos.push_back(p);
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        for (size_t k = 0; k + 1 < kProfile; ++k) {
            uint32_t a = rings[i][k], b = rings[i + 1][k], c = rings[i + 1][k + 1], d = rings[i][k + 1];
            AddTubeQuad(mesh, a, b, c, d);
            AddQuadCollision(col, ringPos[i][k], ringPos[i + 1][k], ringPos[i + 1][k + 1], ringPos[i][k + 1]);
        }
    }
    {
        std::vector<size_t> kept;
        for (size_t i = 0; i < rings.size(); i += 4) kept.push_back(i);
        if (kept.back() != rings.size() - 1) kept.push_back(rings.size() - 1);
        std::vector<std::array<uint32_t, kProfile>> ids(kept.size());
        for (size_t j = 0; j < kept.size(); ++j)
            for (size_t k = 0; k < kProfile; ++k) {
                const uint32_t v = rings[kept[j]][k];
                ids[j][k] = far.AddVertex(mesh.positions[v], mesh.normals[v], mesh.uvs[v], mesh.colours[v]);
            }
        for (size_t j = 0; j + 1 < ids.size(); ++j)
            for (size_t k = 0; k + 1 < kProfile; ++k) {
                AddTubeQuad(far, ids[j][k], ids[j + 1][k], ids[j + 1][k + 1], ids[j][k + 1]);
            }
    }
    // Ceiling lights: a pair of strips every 8 m.
    for (float s = s0 + 4.0f; s < s1 - 2.0f; s += 8.0f) {
        for (int side = -1; side <= 1; side += 2) {
            CentreSample c = ctx.line.At(s);
            glm::vec3 right = FlatRight(c), fwd = FlatForward(c);
            glm::vec3 centre = c.position + right * (float(side) * 2.4f);
            centre.y = c.position.y + t.clearance - 0.06f;
            mesh.AddBox(TrackMaterial::TunnelLight, centre, right, glm::vec3(0, 1, 0), fwd, {0.25f, 0.05f, 1.2f});
            // The distant strip: the box's underside.
            const glm::vec3 under = centre - glm::vec3(0, 0.05f, 0);
            const glm::vec3 down(0, -1, 0);
            const uint32_t a = far.AddVertex(under - right * 0.25f - fwd * 1.2f, down, {0, 0});
            const uint32_t b = far.AddVertex(under - right * 0.25f + fwd * 1.2f, down, {0, 1});
            const uint32_t c2 = far.AddVertex(under + right * 0.25f + fwd * 1.2f, down, {1, 1});
            const uint32_t d = far.AddVertex(under + right * 0.25f - fwd * 1.2f, down, {1, 0});
            const glm::vec3 nrm = glm::cross(far.positions[b] - far.positions[a], far.positions[c2] - far.positions[a]);
            if (glm::dot(nrm, down) >= 0) far.AddQuad(TrackMaterial::TunnelLight, a, b, c2, d);
            else far.AddQuad(TrackMaterial::TunnelLight, a, d, c2, b);
        }
    }
    // Portal walls: a face of dressed stone round each mouth, reaching well into the
    // slope so that the cut edge of the terrain never shows.
    for (int end = 0; end < 2; ++end) {
        float s = end == 0 ? s0 : s1;
        CentreSample c = ctx.line.At(s);
        glm::vec3 right = FlatRight(c), fwd = FlatForward(c), up(0, 1, 0);
        glm::vec3 facing = end == 0 ? -fwd : fwd;
        float hw = c.width * 0.5f;
        float opening = hw + kTunnelWallGap;
        float reach = opening + 14.0f;
        float floor = c.position.y - 3.0f, top = c.position.y + t.clearance + 10.0f;
        float mouth = c.position.y + t.clearance;
        glm::vec3 base = c.position + facing * 0.6f;
        base.y = 0;
        struct Panel {
            float l0, l1, y0, y1;
        };
        const Panel panels[3] = {
            {-reach, -opening, floor, top}, {opening, reach, floor, top}, {-opening, opening, mouth, top}};
        for (const Panel& p : panels) {
            glm::vec3 centre = base + right * ((p.l0 + p.l1) * 0.5f) + up * ((p.y0 + p.y1) * 0.5f);
            glm::vec3 half((p.l1 - p.l0) * 0.5f, (p.y1 - p.y0) * 0.5f, 0.6f);
            mesh.AddBox(TrackMaterial::Tunnel, centre, right, up, fwd, half, glm::vec4(0.78f, 0.76f, 0.72f, 1), 0.25f);
            far.AddBox(TrackMaterial::Tunnel, centre, right, up, fwd, half, glm::vec4(0.78f, 0.76f, 0.72f, 1), 0.25f);
            AddBoxCollision(col, centre, right, up, fwd, half);
        }
        BuildPortalApron(ctx, s, end == 0 ? -1.0f : 1.0f, reach, col);
        if (end == 0) BuildWingWalls(ctx, s, opening, reach, mesh, far, col);
    }
}

}  // namespace

void BuildRoadside(TrackContext& ctx, GeneratedTrack& out) {
    CollisionMesh solid;
    solid.name = "Solid";
    solid.surface = SurfaceKind::Solid;
    RailCells rails;
    BuildBarriers(ctx, rails, solid);
    for (auto& [key, versions] : rails) {
        MeshData& m = versions[0];
        if (m.positions.empty()) continue;
        m.name = "Barriers_" + std::to_string(key.first) + "_" + std::to_string(key.second);
        m.ComputeBounds();
        MeshData& lod = versions[1];
        lod.Indices(TrackMaterial::Barrier);  // the same one submesh, even if it is empty
        lod.name = m.name + "_far";
        lod.ComputeBounds();
        m.lods.push_back(std::move(lod));
        m.lodDistances.push_back(kRailLodDistance);
        out.meshes.push_back(std::move(m));
    }

    MeshData gantry;
    gantry.name = "Gantry";
    BuildGantry(ctx, gantry, solid);
    gantry.ComputeBounds();
    out.meshes.push_back(std::move(gantry));

    if (ctx.data.scenery.grandstand) {
        MeshData stand;
        stand.name = "Grandstand";
        BuildGrandstand(ctx, stand, solid);
        stand.ComputeBounds();
        out.meshes.push_back(std::move(stand));
    }

    for (size_t t = 0; t < ctx.data.tunnels.size(); ++t) {
        MeshData tube, far;
        tube.name = "Tunnel_" + std::to_string(t + 1);
        BuildTunnel(ctx, ctx.data.tunnels[t], tube, far, solid);
        tube.ComputeBounds();
        // The same submeshes in the same order.
        std::vector<SubMesh> subs;
        for (const SubMesh& sub : tube.submeshes) subs.push_back({sub.material, std::move(far.Indices(sub.material))});
        far.submeshes = std::move(subs);
        far.name = tube.name + "_far";
        far.ComputeBounds();
        if (far.triangleCount() < tube.triangleCount()) {
            tube.lods.push_back(std::move(far));
            tube.lodDistances.push_back(kTunnelLodDistance);
        }
        out.meshes.push_back(std::move(tube));
    }
    out.colliders.push_back(std::move(solid));
}

}  // namespace content::detail
