// The road surface: asphalt, red and white kerbs on bends (grass verges elsewhere), a
// skirt that tucks the road edge under the terrain, and the paint — edge lines, the
// dashed centre line, the chequered finish line and the grid boxes.
#include <algorithm>
#include <cmath>

#include "track/track_internal.h"
#include "track/track_noise.h"

namespace content::detail {
namespace {

constexpr float kKerbRise = 0.07f;
constexpr float kSkirtWidth = 1.2f;
constexpr float kSkirtDrop = 0.45f;
constexpr float kPaintLift = 0.015f;

struct Ring {
    CentreSample c;
    float s;      // distance along the lap, running on past the end for the closing ring
    float kerb;   // 0..1, eases the kerbs in and out
    bool tunnel;
};

// Paint strip along [s0, s1] at lateral offsets [l0, l1], following the road.
void AddPaintStrip(MeshData& m, const TrackContext& ctx, float s0, float s1, float l0, float l1,
                   float u0, float u1) {
    const int steps = std::max(1, int(std::ceil((s1 - s0) / 1.0f)));
    uint32_t prevA = 0, prevB = 0;
    for (int i = 0; i <= steps; ++i) {
        float s = s0 + (s1 - s0) * float(i) / float(steps);
        CentreSample c = ctx.line.At(s);
        glm::vec3 a = c.position + c.right * l0 + c.up * kPaintLift;
        glm::vec3 b = c.position + c.right * l1 + c.up * kPaintLift;
        float v = (s - s0) / 2.0f;
        uint32_t ia = m.AddVertex(a, c.up, {u0, v});
        uint32_t ib = m.AddVertex(b, c.up, {u1, v});
        if (i > 0) {
            // Seen from above, going forward then right is clockwise.
            m.AddQuad(TrackMaterial::Markings, prevA, ia, ib, prevB);
        }
        prevA = ia;
        prevB = ib;
    }
}

}  // namespace

void BuildRoad(TrackContext& ctx, GeneratedTrack& out) {
    const auto& samples = ctx.line.samples();
    const int n = int(samples.size());
    const float L = ctx.line.length();

    // Rings: every other sample on straights, every sample in tight bends.
    std::vector<Ring> rings;
    std::vector<float> kerbAmount(size_t(n), 0.0f);
    {
        // Kerbs rise over three metres rather than stepping up between two rings.
        const int ramp = std::max(1, int(std::lround(3.0f / ctx.line.step())));
        for (int i = 0; i < n; ++i) {
            float sum = 0;
            for (int d = -ramp; d <= ramp; ++d) sum += ctx.features[size_t((i + d + n) % n)].kerb ? 1.0f : 0.0f;
            kerbAmount[size_t(i)] = sum / float(2 * ramp + 1);
        }
    }
    for (int i = 0; i < n; ++i) {
        const CentreSample& c = samples[size_t(i)];
        bool tight = std::fabs(c.curvature) > 1.0f / 40.0f;
        bool edgeOfTunnel = ctx.features[size_t(i)].tunnel != ctx.features[size_t((i + 1) % n)].tunnel ||
                            ctx.features[size_t(i)].tunnel != ctx.features[size_t((i + n - 1) % n)].tunnel;
        if (i % 2 == 0 || tight || edgeOfTunnel)
            rings.push_back({c, c.s, kerbAmount[size_t(i)], ctx.features[size_t(i)].tunnel >= 0});
    }
    Ring closing = rings.front();
    closing.s = L;
    rings.push_back(closing);

    // The asphalt texture repeats a whole number of times per lap, so there is no seam.
    const float vAsphalt = L / std::round(L / 6.0f);
    const float vKerb = L / std::round(L / 3.0f);

    MeshData road;
    road.name = "Road";
    // Road, verges and paint lie on the ground: nothing they could shadow but themselves.
    road.castShadows = false;
    // Cross-section, left to right: skirt, verge or kerb, asphalt (four lanes of quads for
    // the vertex lighting and the banking), kerb or verge, skirt.
    struct Col {
        float lat;
        float lift;
    };
    // Three uv spaces meet at the road edge, so the edge columns get one vertex each: the
    // asphalt's (across the road, along the lap), the kerb's (across the kerb, one red and
    // white pair per repeat) and the ground's (world x and z, exactly as the terrain, so the
    // verge and skirt melt into it).
    struct RingIds {
        std::array<uint32_t, 11> asphalt{}, kerb{}, ground{};
    };
    std::vector<RingIds> ids;
    ids.reserve(rings.size());
    for (const Ring& r : rings) {
        const CentreSample& c = r.c;
        const float hw = c.width * 0.5f;
        const float kerbLift = kKerbRise * r.kerb;
        const glm::vec3 outL = -glm::normalize(glm::vec3(c.right.x, 0, c.right.z));
        std::array<Col, 11> cols = {{
            {-(hw + kKerbWidth + kSkirtWidth), -kSkirtDrop},
            {-(hw + kKerbWidth), r.kerb > 0 ? 0.01f : -0.02f},
            {-(hw + kKerbWidth * 0.5f), kerbLift},
            {-hw, 0.0f},
            {-hw * 0.5f, 0.0f},
            {0.0f, 0.0f},
            {hw * 0.5f, 0.0f},
            {hw, 0.0f},
            {hw + kKerbWidth * 0.5f, kerbLift},
            {hw + kKerbWidth, r.kerb > 0 ? 0.01f : -0.02f},
            {hw + kKerbWidth + kSkirtWidth, -kSkirtDrop},
        }};
        RingIds row;
        for (size_t k = 0; k < cols.size(); ++k) {
            float lat = cols[k].lat;
            // The skirt runs flat out from the edge rather than carrying on the bank.
            float clampLat = std::clamp(lat, -hw - kKerbWidth, hw + kKerbWidth);
            glm::vec3 p = c.position + c.right * clampLat;
            if (std::fabs(lat) > std::fabs(clampLat)) {
                float extra = std::fabs(lat) - std::fabs(clampLat);
                p += (lat < 0 ? outL : -outL) * extra;
            }
            p.y += cols[k].lift;
            glm::vec3 nrm = c.up;
            if (k == 0) nrm = glm::normalize(c.up + outL * 0.4f);
            if (k == 10) nrm = glm::normalize(c.up - outL * 0.4f);
            if (k >= 3 && k <= 7) row.asphalt[k] = road.AddVertex(p, nrm, {(lat + hw) / 6.0f, r.s / vAsphalt});
            if ((k >= 1 && k <= 3) || (k >= 7 && k <= 9))
                row.kerb[k] = road.AddVertex(p, nrm, {(std::fabs(lat) - hw) / kKerbWidth, r.s / vKerb});
            if (k <= 3 || k >= 7)
                row.ground[k] = road.AddVertex(p, nrm, {p.x / 8.0f, p.z / 8.0f},
                                               glm::vec4(GroundTint(ctx.data.seed, p.x, p.z), 1.0f));
        }
        ids.push_back(row);
    }
    // The strip beside the road: grass, or sand in the desert.
    const TrackMaterial verge = ctx.data.scenery.terrain == TerrainStyle::Desert ? TrackMaterial::Sand : TrackMaterial::Grass;
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        const RingIds& a = ids[r];
        const RingIds& b = ids[r + 1];
        const bool kerb = rings[r].kerb > 0.01f || rings[r + 1].kerb > 0.01f;
        const bool tunnel = rings[r].tunnel && rings[r + 1].tunnel;
        for (size_t k = 0; k + 1 < 11; ++k) {
            if (tunnel && (k == 0 || k == 9)) continue;  // the tunnel's walkways cover these
            TrackMaterial m;
            const std::array<uint32_t, 11>* ra;
            const std::array<uint32_t, 11>* rb;
            if (k >= 3 && k < 7) {
                m = TrackMaterial::Asphalt;
                ra = &a.asphalt, rb = &b.asphalt;
            } else if ((k == 1 || k == 2 || k == 7 || k == 8) && (kerb || tunnel)) {
                m = tunnel ? TrackMaterial::Tunnel : TrackMaterial::Kerb;
                ra = &a.kerb, rb = &b.kerb;
            } else {
                m = verge;
                ra = &a.ground, rb = &b.ground;
            }
            // Forward (a -> b) then right (k -> k+1) goes round clockwise seen from above.
            road.AddQuad(m, (*ra)[k], (*rb)[k], (*rb)[k + 1], (*ra)[k + 1]);
        }
    }

    // Paint.
    {
        // Edge lines, unbroken. Strips of 50 m re-read the width as it changes.
        const float inset = 0.35f, lineW = 0.15f;
        for (int side = -1; side <= 1; side += 2) {
            for (float s = 1.5f; s < L - 1.5f; s += 50.0f) {
                float e = std::min(s + 50.0f, L - 1.5f);
                float hw = ctx.line.At(s).width * 0.5f;
                float outer = hw - inset, inner = hw - inset - lineW;
                float l0 = side < 0 ? -outer : inner, l1 = side < 0 ? -inner : outer;
                AddPaintStrip(road, ctx, s, e, l0, l1, 0.05f, 0.45f);
            }
        }
        // Dashed centre line: 3 m of paint, 6 m gap.
        for (float s = 4.0f; s + 3.0f < L - 2.0f; s += 9.0f) {
            AddPaintStrip(road, ctx, s, s + 3.0f, -0.075f, 0.075f, 0.05f, 0.45f);
        }
        // Chequered finish line across the road, 2 m deep.
        {
            const int steps = 2;
            for (int i = 0; i < steps; ++i) {
                float s0 = -1.0f + float(i), s1 = s0 + 1.0f;
                CentreSample a = ctx.line.At(s0), b = ctx.line.At(s1);
                float hw = a.width * 0.5f;
                glm::vec3 pa0 = a.position - a.right * hw + a.up * (kPaintLift * 1.5f);
                glm::vec3 pa1 = a.position + a.right * hw + a.up * (kPaintLift * 1.5f);
                glm::vec3 pb0 = b.position - b.right * hw + b.up * (kPaintLift * 1.5f);
                glm::vec3 pb1 = b.position + b.right * hw + b.up * (kPaintLift * 1.5f);
                // The chequer half of the markings texture holds 8 x 8 squares: eight
                // across the road, two deep.
                float vs = float(i) * 0.125f, ve = vs + 0.125f;
                uint32_t i0 = road.AddVertex(pa0, a.up, {0.5f, vs});
                uint32_t i1 = road.AddVertex(pb0, b.up, {0.5f, ve});
                uint32_t i2 = road.AddVertex(pb1, b.up, {1.0f, ve});
                uint32_t i3 = road.AddVertex(pa1, a.up, {1.0f, vs});
                road.AddQuad(TrackMaterial::Markings, i0, i1, i2, i3);
            }
        }
        // Grid boxes: a bracket ahead of each place, open towards the car standing there.
        const RaceLayout& rl = ctx.data.race;
        for (int p = 1; p <= rl.gridPlaces; ++p) {
            float s = -(rl.gridFirst + float(p - 1) * rl.gridSpacing);
            float lat = (p % 2 == 1) ? -rl.gridStagger : rl.gridStagger;
            AddPaintStrip(road, ctx, s + 2.7f, s + 3.0f, lat - 1.3f, lat + 1.3f, 0.05f, 0.45f);
            AddPaintStrip(road, ctx, s + 1.6f, s + 2.7f, lat - 1.3f, lat - 1.15f, 0.05f, 0.45f);
            AddPaintStrip(road, ctx, s + 1.6f, s + 2.7f, lat + 1.15f, lat + 1.3f, 0.05f, 0.45f);
        }
    }

    CollisionMesh collision;
    collision.name = "Road";
    collision.surface = SurfaceKind::Road;
    // Verges and skirts too: at a tunnel portal they are the only ground beside the road.
    AppendCollision(collision, road, {TrackMaterial::Asphalt, TrackMaterial::Kerb, TrackMaterial::Grass, TrackMaterial::Sand,
                                      TrackMaterial::Tunnel});
    out.colliders.push_back(std::move(collision));

    for (auto& m : SplitIntoCells(road, 192.0f)) out.meshes.push_back(std::move(m));
}

}  // namespace content::detail
