// The road surface: asphalt, red and white kerbs on bends (grass verges elsewhere), a
// skirt that tucks the road edge under the terrain, and the paint — edge lines, the
// dashed centre line, the chequered finish line and the grid boxes.
//
// The collider takes the surface exactly as it always was. What is drawn goes to the
// renderer in pieces of about 128 m along the lap, each with two coarser versions for the
// distance: rings dropped where the road runs straight and even enough that the ones
// left hold it within a few centimetres, flat kerbs, and less paint.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "content/track/track_internal.h"
#include "content/track/track_noise.h"

namespace content::detail {
namespace {

constexpr float kKerbRise = 0.07f;
constexpr float kSkirtWidth = 1.2f;
constexpr float kSkirtDrop = 0.45f;
constexpr float kPaintLift = 0.015f;

struct Ring {
    CentreSample c;
    float s;     // distance along the lap, running on past the end for the closing ring
    float kerb;  // 0..1, eases the kerbs in and out
    bool tunnel;
};

// The cross-section, left to right: skirt, verge or kerb, asphalt (four lanes of quads),
// kerb or verge, skirt. The collider keeps the four lanes. On screen two are enough up
// close (the asphalt is flat across and its normals are all the ring's up; where the
// banking changes, a wider quad folds a little further from the true surface along its
// diagonal) and one in the distance.
constexpr int kColumns = 11;

struct Section {
    std::array<glm::vec3, kColumns> p, n;
    std::array<float, kColumns> lat;
};

Section MakeSection(const Ring& r) {
    const CentreSample& c = r.c;
    const float hw = c.width * 0.5f;
    const float kerbLift = kKerbRise * r.kerb;
    const glm::vec3 outL = -glm::normalize(glm::vec3(c.right.x, 0, c.right.z));
    struct Col {
        float lat;
        float lift;
    };
    const std::array<Col, kColumns> cols = {{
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
    Section sec;
    for (size_t k = 0; k < cols.size(); ++k) {
        const float lat = cols[k].lat;
        // The skirt runs flat out from the edge rather than carrying on the bank.
        const float clampLat = std::clamp(lat, -hw - kKerbWidth, hw + kKerbWidth);
        glm::vec3 p = c.position + c.right * clampLat;
        if (std::fabs(lat) > std::fabs(clampLat)) {
            const float extra = std::fabs(lat) - std::fabs(clampLat);
            p += (lat < 0 ? outL : -outL) * extra;
        }
        p.y += cols[k].lift;
        glm::vec3 nrm = c.up;
        if (k == 0) nrm = glm::normalize(c.up + outL * 0.4f);
        if (k == 10) nrm = glm::normalize(c.up - outL * 0.4f);
        sec.p[k] = p;
        sec.n[k] = nrm;
        sec.lat[k] = lat;
    }
    return sec;
}

using Columns = std::array<bool, kColumns>;
constexpr Columns kAllColumns = {true, true, true, true, true, true, true, true, true, true, true};

struct SurfaceInput {
    const TrackContext& ctx;
    const std::vector<Ring>& rings;
    const std::vector<Section>& sections;
    float vAsphalt, vKerb;
    TrackMaterial verge;
};

// Quads between consecutive rings of `kept` (ascending ring indices) over the chosen
// columns. A quad takes its kind from its left column, and the kerb and tunnel flags of
// the first ring pair it spans (the ring choice keeps those the same all along a span).
void AddSurface(MeshData& m, const SurfaceInput& in, const std::vector<int>& kept, const Columns& use) {
    // Three uv spaces meet at the road edge, so the edge columns get one vertex each: the
    // asphalt's (across the road, along the lap), the kerb's (across the kerb, one red and
    // white pair per repeat) and the ground's (world x and z, exactly as the terrain, so the
    // verge and skirt melt into it).
    struct RingIds {
        std::array<uint32_t, kColumns> asphalt{}, kerb{}, ground{};
    };
    std::vector<RingIds> ids;
    ids.reserve(kept.size());
    for (int ri : kept) {
        const Ring& r = in.rings[size_t(ri)];
        const Section& sec = in.sections[size_t(ri)];
        const float hw = r.c.width * 0.5f;
        RingIds row;
        for (size_t k = 0; k < size_t(kColumns); ++k) {
            if (!use[k]) continue;
            const glm::vec3& p = sec.p[k];
            const glm::vec3& nrm = sec.n[k];
            const float lat = sec.lat[k];
            if (k >= 3 && k <= 7) row.asphalt[k] = m.AddVertex(p, nrm, {(lat + hw) / 6.0f, r.s / in.vAsphalt});
            if ((k >= 1 && k <= 3) || (k >= 7 && k <= 9))
                row.kerb[k] = m.AddVertex(p, nrm, {(std::fabs(lat) - hw) / kKerbWidth, r.s / in.vKerb});
            if (k <= 3 || k >= 7)
                row.ground[k] = m.AddVertex(p, nrm, {p.x / 8.0f, p.z / 8.0f},
                                            glm::vec4(GroundTint(in.ctx.data.seed, p.x, p.z), 1.0f));
        }
        ids.push_back(row);
    }
    std::vector<size_t> cols;
    for (size_t k = 0; k < size_t(kColumns); ++k)
        if (use[k]) cols.push_back(k);
    for (size_t j = 0; j + 1 < kept.size(); ++j) {
        const size_t r = size_t(kept[j]);
        const RingIds& a = ids[j];
        const RingIds& b = ids[j + 1];
        const bool kerb = in.rings[r].kerb > 0.01f || in.rings[r + 1].kerb > 0.01f;
        const bool tunnel = in.rings[r].tunnel && in.rings[r + 1].tunnel;
        for (size_t ci = 0; ci + 1 < cols.size(); ++ci) {
            const size_t k = cols[ci], k2 = cols[ci + 1];
            if (tunnel && (k == 0 || k == 9)) continue;  // the tunnel's walkways cover these
            TrackMaterial mat;
            const std::array<uint32_t, kColumns>* ra;
            const std::array<uint32_t, kColumns>* rb;
            if (k >= 3 && k < 7) {
                mat = TrackMaterial::Asphalt;
                ra = &a.asphalt, rb = &b.asphalt;
            } else if ((k == 1 || k == 2 || k == 7 || k == 8) && (kerb || tunnel)) {
                mat = tunnel ? TrackMaterial::Tunnel : TrackMaterial::Kerb;
                ra = &a.kerb, rb = &b.kerb;
            } else {
                mat = in.verge;
                ra = &a.ground, rb = &b.ground;
            }
            // Forward (a -> b) then right (k -> k2) goes round clockwise seen from above.
            m.AddQuad(mat, (*ra)[k], (*rb)[k], (*rb)[k2], (*ra)[k2]);
        }
    }
}

// The rings a coarser version keeps: from each kept ring on, as many are dropped as the
// road allows — every dropped one within `tolerance` of the straight line between the
// kept rings either side (edges, skirts and centre), no quad of the span folded further
// than that along its diagonal (where the banking changes), spans no longer than
// `maxSpan` — but never a forced one (piece ends, kerbs and tunnels starting or ending).
std::vector<int> KeepRings(const std::vector<Ring>& rings, const std::vector<Section>& sections,
                           const std::vector<bool>& forced, const Columns& use, float tolerance, float maxSpan) {
    const int n = int(rings.size());
    std::vector<int> kept{0};
    if (tolerance <= 0) {
        for (int i = 1; i < n; ++i) kept.push_back(i);
        return kept;
    }
    constexpr size_t kChecked[] = {0, 3, 5, 7, 10};
    int a = 0;
    while (a < n - 1) {
        int best = a + 1;
        for (int c = a + 2; c < n; ++c) {
            if (rings[size_t(c)].s - rings[size_t(a)].s > maxSpan || forced[size_t(c - 1)]) break;
            bool ok = true;
            const Section& sa = sections[size_t(a)];
            const Section& sc = sections[size_t(c)];
            for (size_t k = 0, prev = kColumns; k < size_t(kColumns) && ok; ++k) {
                if (!use[k]) continue;
                // A quad's two triangles part from its corners' mean by a quarter of this.
                if (prev < size_t(kColumns))
                    ok = 0.25f * glm::length(sa.p[prev] + sc.p[k] - sa.p[k] - sc.p[prev]) <= tolerance;
                prev = k;
            }
            const float span = rings[size_t(c)].s - rings[size_t(a)].s;
            for (int i = a + 1; i < c && ok; ++i) {
                const float t = (rings[size_t(i)].s - rings[size_t(a)].s) / span;
                for (size_t k : kChecked) {
                    const glm::vec3 line = glm::mix(sections[size_t(a)].p[k], sections[size_t(c)].p[k], t);
                    if (glm::length(line - sections[size_t(i)].p[k]) > tolerance) {
                        ok = false;
                        break;
                    }
                }
            }
            if (!ok) break;
            best = c;
        }
        kept.push_back(best);
        a = best;
    }
    return kept;
}

// Paint strip along [s0, s1] at lateral offsets [l0, l1] on the road as a version draws
// it: vertices where its kept rings are, so the paint lies on its quads, lifted a little.
// The texture's v starts at vOrigin.
void AddPaintOnRings(MeshData& m, const std::vector<Ring>& rings, const std::vector<int>& kept, float s0, float s1,
                     float vOrigin, float l0, float l1, float u0, float u1) {
    auto ringS = [&](size_t j) { return rings[size_t(kept[j])].s; };
    std::vector<float> at{s0};
    auto first = std::upper_bound(kept.begin(), kept.end(), s0, [&](float s, int r) { return s < rings[size_t(r)].s; });
    for (size_t j = size_t(first - kept.begin()); j < kept.size() && ringS(j) < s1; ++j) at.push_back(ringS(j));
    at.push_back(s1);
    uint32_t prevA = 0, prevB = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const float s = at[i];
        if (i > 0 && s <= at[i - 1]) continue;
        // The kept rings either side of s.
        size_t j = size_t(
            std::upper_bound(kept.begin(), kept.end(), s, [&](float v, int r) { return v < rings[size_t(r)].s; }) -
            kept.begin());
        j = std::clamp<size_t>(j, 1, kept.size() - 1);
        const Ring& ra = rings[size_t(kept[j - 1])];
        const Ring& rb = rings[size_t(kept[j])];
        const float t = std::clamp((s - ra.s) / std::max(rb.s - ra.s, 1e-4f), 0.0f, 1.0f);
        const glm::vec3 up = glm::normalize(glm::mix(ra.c.up, rb.c.up, t));
        auto point = [&](float lat) {
            return glm::mix(ra.c.position + ra.c.right * lat, rb.c.position + rb.c.right * lat, t) + up * kPaintLift;
        };
        const float v = (s - vOrigin) / 2.0f;
        const uint32_t ia = m.AddVertex(point(l0), up, {u0, v});
        const uint32_t ib = m.AddVertex(point(l1), up, {u1, v});
        if (i > 0) {
            // Seen from above, going forward then right is clockwise.
            m.AddQuad(TrackMaterial::Markings, prevA, ia, ib, prevB);
        }
        prevA = ia;
        prevB = ib;
    }
}

// Paint strip along [s0, s1] at lateral offsets [l0, l1], following the centre-line in
// steps of a metre (the grid boxes, which lie across ring spans).
void AddPaintStrip(MeshData& m, const TrackContext& ctx, float s0, float s1, float l0, float l1, float u0, float u1) {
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
        if (i > 0) m.AddQuad(TrackMaterial::Markings, prevA, ia, ib, prevB);
        prevA = ia;
        prevB = ib;
    }
}

// One drawn version of the road.
struct RoadVersion {
    const char* suffix;
    float distance;   // drawn from here on
    float tolerance;  // dropped rings lie this close to the kept ones' lines (0: none dropped)
    float maxSpan;
    Columns columns;
    bool edgeLines, dashes, gridBoxes;  // the finish line is in every version
};

constexpr float kPieceLength = 128.0f;
const RoadVersion kVersions[] = {
    {"", 0.0f, 0.0f, 0.0f, {true, true, true, true, false, true, false, true, true, true, true}, true, true, true},
    // From here a kerb's crown is under a pixel: kerbs lie flat.
    {"_mid",
     100.0f,
     0.05f,
     16.0f,
     {true, true, false, true, false, false, false, true, false, true, true},
     true,
     true,
     false},
    // The skirts go too: the verge's edge is a few centimetres over the ground beside it.
    {"_far",
     260.0f,
     0.15f,
     40.0f,
     {false, true, false, true, false, false, false, true, false, true, false},
     false,
     false,
     false},
};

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
    std::vector<Section> sections;
    sections.reserve(rings.size());
    for (const Ring& r : rings) sections.push_back(MakeSection(r));

    // The asphalt texture repeats a whole number of times per lap, so there is no seam.
    const float vAsphalt = L / std::round(L / 6.0f);
    const float vKerb = L / std::round(L / 3.0f);
    // The strip beside the road: grass, or sand in the desert.
    const TrackMaterial verge =
        ctx.data.scenery.terrain == TerrainStyle::Desert ? TrackMaterial::Sand : TrackMaterial::Grass;
    const SurfaceInput in{ctx, rings, sections, vAsphalt, vKerb, verge};

    {
        MeshData surface;
        std::vector<int> all(rings.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
        AddSurface(surface, in, all, kAllColumns);
        CollisionMesh collision;
        collision.name = "Road";
        collision.surface = SurfaceKind::Road;
        // Verges and skirts too: at a tunnel portal they are the only ground beside the road.
        AppendCollision(collision, surface,
                        {TrackMaterial::Asphalt, TrackMaterial::Kerb, TrackMaterial::Grass, TrackMaterial::Sand,
                         TrackMaterial::Tunnel});
        out.colliders.push_back(std::move(collision));
    }

    // Pieces: ring index ranges [bounds[i], bounds[i + 1]] of about kPieceLength each.
    const int pieces = std::max(1, int(std::lround(L / kPieceLength)));
    std::vector<int> bounds{0};
    for (int p = 1; p < pieces; ++p) {
        const float s = L * float(p) / float(pieces);
        int r = bounds.back() + 1;
        while (r < int(rings.size()) - 1 && rings[size_t(r)].s < s) ++r;
        if (r < int(rings.size()) - 1) bounds.push_back(r);
    }
    bounds.push_back(int(rings.size()) - 1);
    const int pieceCount = int(bounds.size()) - 1;
    auto pieceOf = [&](float s) {
        s = std::fmod(std::fmod(s, L) + L, L);
        for (int p = 0; p < pieceCount; ++p)
            if (s < rings[size_t(bounds[size_t(p + 1)])].s) return p;
        return pieceCount - 1;
    };

    // Rings no version may drop: piece ends, and where a span's kerbs or tunnel start or end.
    std::vector<bool> forced(rings.size(), false);
    for (int b : bounds) forced[size_t(b)] = true;
    for (size_t r = 1; r + 1 < rings.size(); ++r) {
        const bool kerbBefore = rings[r - 1].kerb > 0.01f || rings[r].kerb > 0.01f;
        const bool kerbAfter = rings[r].kerb > 0.01f || rings[r + 1].kerb > 0.01f;
        const bool tunnelBefore = rings[r - 1].tunnel && rings[r].tunnel;
        const bool tunnelAfter = rings[r].tunnel && rings[r + 1].tunnel;
        if (kerbBefore != kerbAfter || tunnelBefore != tunnelAfter || rings[r].tunnel) forced[r] = true;
    }

    constexpr size_t kVersionCount = std::size(kVersions);
    std::vector<std::array<MeshData, kVersionCount>> built(static_cast<size_t>(pieceCount));
    for (size_t v = 0; v < kVersionCount; ++v) {
        const RoadVersion& version = kVersions[v];
        const std::vector<int> kept =
            KeepRings(rings, sections, forced, version.columns, version.tolerance, version.maxSpan);
        for (int p = 0; p < pieceCount; ++p) {
            std::vector<int> own;
            for (int r : kept)
                if (r >= bounds[size_t(p)] && r <= bounds[size_t(p + 1)]) own.push_back(r);
            AddSurface(built[size_t(p)][v], in, own, version.columns);
        }

        // Paint.
        auto strip = [&](float s0, float s1, float vOrigin, float l0, float l1) {
            AddPaintOnRings(built[size_t(pieceOf(s0))][v], rings, kept, s0, s1, vOrigin, l0, l1, 0.05f, 0.45f);
        };
        if (version.edgeLines) {
            // Edge lines, unbroken. Strips of 50 m re-read the width as it changes; each
            // piece takes its share of them.
            const float inset = 0.35f, lineW = 0.15f;
            for (int side = -1; side <= 1; side += 2) {
                for (float s = 1.5f; s < L - 1.5f; s += 50.0f) {
                    const float e = std::min(s + 50.0f, L - 1.5f);
                    const float hw = ctx.line.At(s).width * 0.5f;
                    const float outer = hw - inset, inner = hw - inset - lineW;
                    const float l0 = side < 0 ? -outer : inner, l1 = side < 0 ? -inner : outer;
                    float from = s;
                    while (from < e) {
                        const int p = pieceOf(from);
                        const float end = p == pieceCount - 1 ? e : std::min(e, rings[size_t(bounds[size_t(p + 1)])].s);
                        if (end > from) strip(from, end, s, l0, l1);
                        from = std::max(end, from + 1e-3f);
                    }
                }
            }
        }
        if (version.dashes) {
            // Dashed centre line: 3 m of paint, 6 m gap.
            for (float s = 4.0f; s + 3.0f < L - 2.0f; s += 9.0f) strip(s, s + 3.0f, s, -0.075f, 0.075f);
        }
        // Chequered finish line across the road, 2 m deep.
        for (int i = 0; i < 2; ++i) {
            float s0 = -1.0f + float(i), s1 = s0 + 1.0f;
            MeshData& m = built[size_t(pieceOf(s0 + 0.5f))][v];
            CentreSample a = ctx.line.At(s0), b = ctx.line.At(s1);
            float hw = a.width * 0.5f;
            glm::vec3 pa0 = a.position - a.right * hw + a.up * (kPaintLift * 1.5f);
            glm::vec3 pa1 = a.position + a.right * hw + a.up * (kPaintLift * 1.5f);
            glm::vec3 pb0 = b.position - b.right * hw + b.up * (kPaintLift * 1.5f);
            glm::vec3 pb1 = b.position + b.right * hw + b.up * (kPaintLift * 1.5f);
            // The chequer half of the markings texture holds 8 x 8 squares: eight
            // across the road, two deep.
            float vs = float(i) * 0.125f, ve = vs + 0.125f;
            uint32_t i0 = m.AddVertex(pa0, a.up, {0.5f, vs});
            uint32_t i1 = m.AddVertex(pb0, b.up, {0.5f, ve});
            uint32_t i2 = m.AddVertex(pb1, b.up, {1.0f, ve});
            uint32_t i3 = m.AddVertex(pa1, a.up, {1.0f, vs});
            m.AddQuad(TrackMaterial::Markings, i0, i1, i2, i3);
        }
        if (version.gridBoxes) {
            // Grid boxes: a bracket ahead of each place, open towards the car standing there.
            const RaceLayout& rl = ctx.data.race;
            for (int p = 1; p <= rl.gridPlaces; ++p) {
                float s = -(rl.gridFirst + float(p - 1) * rl.gridSpacing);
                float lat = (p % 2 == 1) ? -rl.gridStagger : rl.gridStagger;
                MeshData& m = built[size_t(pieceOf(s + 2.0f))][v];
                AddPaintStrip(m, ctx, s + 2.7f, s + 3.0f, lat - 1.3f, lat + 1.3f, 0.05f, 0.45f);
                AddPaintStrip(m, ctx, s + 1.6f, s + 2.7f, lat - 1.3f, lat - 1.15f, 0.05f, 0.45f);
                AddPaintStrip(m, ctx, s + 1.6f, s + 2.7f, lat + 1.15f, lat + 1.3f, 0.05f, 0.45f);
            }
        }
    }

    for (int p = 0; p < pieceCount; ++p) {
        auto& versions = built[size_t(p)];
        MeshData& m = versions[0];
        if (m.positions.empty()) continue;
        m.name = "Road_" + std::to_string(p);
        // Road, verges and paint lie on the ground: nothing they could shadow but themselves.
        m.castShadows = false;
        // Every version has the same submeshes in the same order (one a version lacks is
        // empty there), so the renderer's materials fit them all.
        for (size_t v = 1; v < kVersionCount; ++v)
            for (const SubMesh& sub : versions[v].submeshes) m.Indices(sub.material);
        std::sort(m.submeshes.begin(), m.submeshes.end(),
                  [](const SubMesh& a, const SubMesh& b) { return a.material < b.material; });
        m.ComputeBounds();
        for (size_t v = 1; v < kVersionCount; ++v) {
            MeshData& lod = versions[v];
            std::vector<SubMesh> subs;
            for (const SubMesh& sub : m.submeshes) subs.push_back({sub.material, std::move(lod.Indices(sub.material))});
            lod.submeshes = std::move(subs);
            const size_t previous = m.lods.empty() ? m.triangleCount() : m.lods.back().triangleCount();
            if (lod.triangleCount() >= previous) continue;  // nothing to drop here
            lod.name = m.name + kVersions[v].suffix;
            lod.castShadows = false;
            lod.ComputeBounds();
            m.lods.push_back(std::move(lod));
            m.lodDistances.push_back(kVersions[v].distance);
        }
        out.meshes.push_back(std::move(m));
    }
}

}  // namespace content::detail
