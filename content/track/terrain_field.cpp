// The centre-line's spatial index and the terrain height function (track_internal.h).
//
// The land is built in layers: a smooth base that follows the road's height and the
// designer's side slopes (inverse-distance weighting of what each road sample predicts),
// rolling hills that grow away from the road, mountain ranges that rise beyond the
// valley, ridges over the tunnels, and finally the levelling that makes the road sit
// flush with a level shoulder before the land takes over.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "content/track/track_internal.h"
#include "content/track/track_noise.h"

namespace content::detail {

// ---------------------------------------------------------------------------
// [SECTION] RoadIndex
// ---------------------------------------------------------------------------
void RoadIndex::Build(const CentreLine& line, float cellSize, int stride) {
    // Indexes the whole line by passing a keep flag of true for each sample; the stride still
    // thins them.
    Build(line, cellSize, stride, std::vector<bool>(line.samples().size(), true));
}

// A counting sort lays the kept samples out by grid cell: count per cell, turn the counts into
// start offsets, then fill one flat array. The line is kept by address, so it must outlive the
// index, and keep needs one flag per sample of the line.
void RoadIndex::Build(const CentreLine& line, float cellSize, int stride, const std::vector<bool>& keep) {
    line_ = &line;
    cell_ = cellSize;
    stride_ = std::max(1, stride);
    const auto& samples = line.samples();
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (const auto& c : samples) {
        lo = glm::min(lo, glm::vec2(c.position.x, c.position.z));
        hi = glm::max(hi, glm::vec2(c.position.x, c.position.z));
    }
    // Starting one cell before the smallest position and adding 2 to the count leaves an empty
    // border round the road. With 16 m cells and x from 0 to 100 the origin is -16, the last
    // sample falls in cell 7 and nx_ is 9.
    origin_ = lo - glm::vec2(cell_);
    nx_ = int((hi.x - origin_.x) / cell_) + 2;
    nz_ = int((hi.y - origin_.y) / cell_) + 2;
    // The extra last slot stays zero, so that after the running sum the end of any cell, even the
    // last, can be read as the start of the next.
    std::vector<uint32_t> counts(size_t(nx_ * nz_) + 1, 0);
    auto cellOf = [&](const glm::vec3& p) {
        int x = int((p.x - origin_.x) / cell_), z = int((p.z - origin_.y) / cell_);
        return size_t(z * nx_ + x);
    };
    for (size_t i = 0; i < samples.size(); i += size_t(stride_))
        if (keep[i]) counts[cellOf(samples[i].position)]++;
    // Counts of 2, 0, 3 and the spare 0 become starts of 0, 2, 2, 5: the third cell owns entries 2
    // to 4 and the empty one has equal start and end.
    cellStart_.assign(counts.size(), 0);
    uint32_t acc = 0;
    for (size_t c = 0; c < counts.size(); ++c) {
        cellStart_[c] = acc;
        acc += counts[c];
    }
    entries_.assign(acc, 0);
    // The write positions advance during the fill, so they are a copy; cellStart_ itself has to
    // keep the starts for later lookups.
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end());
    for (size_t i = 0; i < samples.size(); i += size_t(stride_))
        if (keep[i]) entries_[fill[cellOf(samples[i].position)]++] = uint32_t(i);
}

// Refines a hit on sample i to a point on the line, by dropping p onto the chord that ends at i
// and the chord that starts there and keeping the nearer foot. Chords span stride_ samples, so
// they join samples the index may hold.
RoadHit RoadIndex::Project(const glm::vec2& p, int i) const {
    const auto& samples = line_->samples();
    const int n = int(samples.size());
    RoadHit best;
    for (int side = -1; side <= 0; ++side) {
        // The second modulo handles the negative remainder before sample 0: with i = 0, a stride
        // of 1 and 1000 samples, -1 becomes 999 and the chord crosses the finish line.
        int a = ((i + side * stride_) % n + n) % n;
        int b = (a + stride_) % n;
        glm::vec2 pa(samples[size_t(a)].position.x, samples[size_t(a)].position.z);
        glm::vec2 pb(samples[size_t(b)].position.x, samples[size_t(b)].position.z);
        glm::vec2 ab = pb - pa;
        float len2 = glm::dot(ab, ab);
        // Clamping keeps the foot on the chord, and two coinciding samples give t = 0 instead of a
        // division by zero.
        float t = len2 > 0 ? std::clamp(glm::dot(p - pa, ab) / len2, 0.0f, 1.0f) : 0.0f;
        glm::vec2 foot = pa + ab * t;
        float d = glm::length(p - foot);
        if (d < best.distance) {
            best.found = true;
            best.distance = d;
            best.sample = t < 0.5f ? a : b;
            // Wrapped because a chord across the finish line starts near the end of the lap and
            // would otherwise run past it.
            best.s = line_->Wrap(samples[size_t(a)].s + t * line_->step() * float(stride_));
            glm::vec3 ca = samples[size_t(a)].position, cb = samples[size_t(b)].position;
            best.centre = ca + (cb - ca) * t;
            glm::vec3 f = samples[size_t(a)].forward + (samples[size_t(b)].forward - samples[size_t(a)].forward) * t;
            // The forward direction turned to the right in plan, so lateral is positive on the
            // right-hand side: forward (0, 1) in x and z gives (1, 0).
            glm::vec2 rh = glm::normalize(glm::vec2(f.z, -f.x));
            best.lateral = glm::dot(p - foot, rh);
        }
    }
    return best;
}

// Compares squared distances to samples first and projects only the winner. The limit applies to
// samples, so a point whose nearest indexed sample is too far counts as a miss even if the road
// between two samples is closer.
RoadHit RoadIndex::Nearest(const glm::vec2& p, float maxDistance) const {
    const auto& samples = line_->samples();
    int best = -1;
    float bestD = maxDistance * maxDistance;
    ForEachNear(p, maxDistance, [&](int i) {
        const glm::vec3& q = samples[size_t(i)].position;
        float d = (q.x - p.x) * (q.x - p.x) + (q.z - p.y) * (q.z - p.y);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    });
    if (best < 0) return {};
    RoadHit h = Project(p, best);
    if (h.distance > maxDistance) h.found = false;
    return h;
}

// Finds the nearest stretch of road and, where the track passes close to itself as in a hairpin,
// the nearest stretch that is a different pass. Returns how many were found; entries of out beyond
// that count are not written.
int RoadIndex::NearestTwo(const glm::vec2& p, float maxDistance, RoadHit out[2]) const {
    const auto& samples = line_->samples();
    int best = -1;
    float bestD = maxDistance * maxDistance;
    // One pass remembers every candidate's distance so that the second pass is cheap.
    thread_local std::vector<std::pair<int, float>> near;
    // The buffer survives between calls on the same thread to save allocations, so the last
    // query's candidates must go first.
    near.clear();
    ForEachNear(p, maxDistance, [&](int i) {
        const glm::vec3& q = samples[size_t(i)].position;
        float d = (q.x - p.x) * (q.x - p.x) + (q.z - p.y) * (q.z - p.y);
        if (d < maxDistance * maxDistance) near.push_back({i, d});
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    });
    if (best < 0) return 0;
    out[0] = Project(p, best);
    const float sBest = samples[size_t(best)].s;
    const float apart = 45.0f;  // further along the line than this counts as another pass
    int second = -1;
    float secondD = maxDistance * maxDistance;
    // Neighbours of the best sample are nearly as close but belong to the same pass. With the best
    // at 100 m along the lap, a sample at 130 m is skipped and one at 600 m qualifies.
    for (auto [i, d] : near) {
        if (d < secondD && std::fabs(line_->Delta(sBest, samples[size_t(i)].s)) > apart) {
            secondD = d;
            second = i;
        }
    }
    if (second < 0) return 1;
    out[1] = Project(p, second);
    return 2;
}

// ---------------------------------------------------------------------------
// [SECTION] TrackContext
// ---------------------------------------------------------------------------
float TrackContext::RoadSurfaceHeight(const CentreSample& c, float lateral) const {
    // lateral is measured horizontally, so the slope is the rise of the right vector over its
    // horizontal length. For right = (0.8, -0.6, 0) that is -0.75, and 4 m to the right lies 3 m
    // lower. The minimum divisor guards against a vertical right vector.
    float h = std::sqrt(c.right.x * c.right.x + c.right.z * c.right.z);
    return c.position.y + lateral * (c.right.y / std::max(h, 1e-4f));
}

// ---------------------------------------------------------------------------
// [SECTION] TerrainField
// ---------------------------------------------------------------------------
namespace {
constexpr float kBaseRadius = 240.0f;  // reach of a road sample's say over the base height
// The land's bounds are snapped outwards to multiples of this.
constexpr float kTileSize = 32.0f;

// The height one road sample expects at p: its own height across the road and shoulder, then the
// designer's slope on that side, levelling off after 70 m. A slope of 0.1 at 100 m beyond the
// shoulder therefore adds 7 m, not 10. Only the sideways offset counts, not how far p lies ahead
// or behind.
float SidePrediction(const CentreSample& c, const glm::vec2& p) {
    glm::vec2 rh = glm::normalize(glm::vec2(c.forward.z, -c.forward.x));
    float lat = glm::dot(p - glm::vec2(c.position.x, c.position.z), rh);
    float beyond = std::fabs(lat) - (c.width * 0.5f + kFlatShoulder);
    if (beyond <= 0) return c.position.y;
    float slope = lat > 0 ? c.groundRight : c.groundLeft;
    return c.position.y + slope * std::min(beyond, 70.0f);
}
}  // namespace

// Prepares the base lattice and the tunnel lookup that the height queries read. The four arguments
// are kept by address and must outlive the field; features is not read here, but must be filled
// before Height is called.
void TerrainField::Build(const TrackData& data, const CentreLine& line, const RoadIndex& fine,
                         const std::vector<SampleFeatures>& features) {
    data_ = &data;
    line_ = &line;
    fine_ = &fine;
    features_ = &features;
    // Spreads neighbouring track seeds far apart. Natural uses seed_ + 1 and seed_ + 7 for its
    // other layers, so with plain seeds one track's hills could reuse the noise seed of another's
    // mountains.
    seed_ = data.seed * 0x2545F4914F6CDD1Dull + 17;

    const auto& samples = line.samples();
    glm::vec2 lo(1e30f), hi(-1e30f);
    lowestRoad_ = 1e30f;
    double meanHeight = 0;
    for (const auto& c : samples) {
        lo = glm::min(lo, glm::vec2(c.position.x, c.position.z));
        hi = glm::max(hi, glm::vec2(c.position.x, c.position.z));
        lowestRoad_ = std::min(lowestRoad_, c.position.y);
        meanHeight += c.position.y;
    }
    meanHeight /= double(samples.size());
    const float margin = data.scenery.terrainMargin;
    // Rounding down here and up for the maximum means the margin can only grow: a road minimum of
    // -10 with a margin of 520 gives -530, which becomes -544.
    regionMin_ = glm::floor((lo - glm::vec2(margin)) / kTileSize) * kTileSize;
    regionMax_ = glm::ceil((hi + glm::vec2(margin)) / kTileSize) * kTileSize;

    // Base lattice: inverse-distance weighting over every 4th sample. The fourth power
    // keeps each road's own prediction in charge near it; the fading factor and the
    // faint pull towards the mean height make the field continuous everywhere.
    RoadIndex coarse;
    coarse.Build(line, 32.0f, 4);
    // Counts lattice nodes, not cells: ten cells in a row need eleven nodes.
    baseNx_ = int((regionMax_.x - regionMin_.x) / baseCell_) + 1;
    baseNz_ = int((regionMax_.y - regionMin_.y) / baseCell_) + 1;
    base_.assign(size_t(baseNx_ * baseNz_), 0.0f);
    farDistance_.assign(size_t(baseNx_ * baseNz_), kBaseRadius);
    // Tiny beside any near sample, yet it keeps wsum above zero where no sample is in reach, and
    // the result there is exactly the mean height. At 200 m a single sample still weighs about
    // three times as much.
    const float farWeight = 0.02f / (kBaseRadius * kBaseRadius * kBaseRadius * kBaseRadius);
    for (int j = 0; j < baseNz_; ++j) {
        for (int i = 0; i < baseNx_; ++i) {
            glm::vec2 p = regionMin_ + glm::vec2(float(i), float(j)) * baseCell_;
            double sum = farWeight * meanHeight, wsum = farWeight;
            float nearest = kBaseRadius;
            coarse.ForEachNear(p, kBaseRadius, [&](int k) {
                const CentreSample& c = samples[size_t(k)];
                float d = glm::length(p - glm::vec2(c.position.x, c.position.z));
                if (d >= kBaseRadius) return;
                nearest = std::min(nearest, d);
                // Falls to zero at the radius, so a sample entering or leaving the reach causes no
                // step in the height.
                float fade = 1.0f - d / kBaseRadius;
                // The added 36 keeps the weight finite when a node lies right on a sample.
                float q = d * d + 36.0f;
                double w = double(fade * fade) / (double(q) * double(q));
                sum += w * SidePrediction(c, p);
                wsum += w;
            });
            base_[size_t(j * baseNx_ + i)] = float(sum / wsum);
            farDistance_[size_t(j * baseNx_ + i)] = nearest;
        }
    }

    // Tunnel samples, with a margin past each end where the ridge falls away.
    tunnelSamples_.assign(samples.size(), -1);
    // Each sample within 60 m of a tunnel gets that tunnel's index and the rest stay -1; where two
    // margins overlap, the later tunnel wins.
    for (size_t t = 0; t < data.tunnels.size(); ++t) {
        float a = line.PointDistance(data.tunnels[t].span.fromPoint) - 60.0f;
        float b = line.PointDistance(data.tunnels[t].span.toPoint) + 60.0f;
        for (float s = a; s <= b; s += line.step()) {
            // Rounds to the nearest sample. Just before the end of the lap this can give the
            // sample count itself, which the modulo turns back into 0.
            size_t k = size_t(std::lround(line.Wrap(s) / line.step())) % samples.size();
            tunnelSamples_[k] = int(t);
        }
    }
    std::vector<bool> keep(samples.size());
    for (size_t k = 0; k < samples.size(); ++k) keep[k] = tunnelSamples_[k] >= 0;
    // Only marked samples are indexed, so any sample found through tunnelIndex_ has a valid tunnel
    // number.
    tunnelIndex_.Build(line, 32.0f, 2, keep);
}

// Bilinear blend of the four lattice nodes round the point. Clamping just short of the last node
// keeps i + 1 and j + 1 inside the array, and points outside the region take the value at its
// edge.
float TerrainField::BaseAt(float x, float z) const {
    float fx = std::clamp((x - regionMin_.x) / baseCell_, 0.0f, float(baseNx_ - 1) - 1e-3f);
    float fz = std::clamp((z - regionMin_.y) / baseCell_, 0.0f, float(baseNz_ - 1) - 1e-3f);
    int i = int(fx), j = int(fz);
    float u = fx - float(i), v = fz - float(j);
    auto at = [&](int a, int b) { return base_[size_t(b * baseNx_ + a)]; };
    return Mix(Mix(at(i, j), at(i + 1, j), u), Mix(at(i, j + 1), at(i + 1, j + 1), u), v);
}

// Reads the distance lattice in the same way as BaseAt. The result is approximate, being measured
// to every 4th sample and blended, and never exceeds kBaseRadius.
float TerrainField::FarDistanceAt(float x, float z) const {
    float fx = std::clamp((x - regionMin_.x) / baseCell_, 0.0f, float(baseNx_ - 1) - 1e-3f);
    float fz = std::clamp((z - regionMin_.y) / baseCell_, 0.0f, float(baseNz_ - 1) - 1e-3f);
    int i = int(fx), j = int(fz);
    float u = fx - float(i), v = fz - float(j);
    auto at = [&](int a, int b) { return farDistance_[size_t(b * baseNx_ + a)]; };
    return Mix(Mix(at(i, j), at(i + 1, j), u), Mix(at(i, j + 1), at(i + 1, j + 1), u), v);
}

// Height of the rock over the nearest tunnel sample, or -1e30 where there is none, so that taking
// the maximum in Natural leaves the land as it is.
float TerrainField::TunnelRidge(float x, float z) const {
    if (data_->tunnels.empty()) return -1e30f;
    const auto& samples = line_->samples();
    const glm::vec2 p(x, z);
    int best = -1;
    float bestD = 1e30f;
    const float reach = 170.0f;
    tunnelIndex_.ForEachNear(p, reach, [&](int k) {
        const glm::vec3& q = samples[size_t(k)].position;
        float d = (q.x - x) * (q.x - x) + (q.z - z) * (q.z - z);
        if (d < bestD) {
            bestD = d;
            best = k;
        }
    });
    if (best < 0 || bestD > reach * reach) return -1e30f;
    const CentreSample& c = samples[size_t(best)];
    const TunnelDef& t = data_->tunnels[size_t(tunnelSamples_[size_t(best)])];
    glm::vec2 rh = glm::normalize(glm::vec2(c.forward.z, -c.forward.x));
    float lat = glm::dot(p - glm::vec2(c.position.x, c.position.z), rh);
    float a = line_->PointDistance(t.span.fromPoint), b = line_->PointDistance(t.span.toPoint);
    float outside = std::max(line_->Delta(c.s, a), line_->Delta(b, c.s));  // > 0 beyond an end
    // 1 inside the tunnel and up to 6 m past its ends, 0 from 55 m on. That lies within the 60 m
    // margin marked in Build, so the ridge has sunk fully before its samples run out.
    float along = 1.0f - Smoothstep(6.0f, 55.0f, outside);
    float roof = c.position.y + t.clearance + 1.6f;
    float bell = std::exp(-(lat * lat) / (65.0f * 65.0f));
    // With the default clearance of 6.5 and cover of 14, the rock over the middle of the bore
    // stands 22.1 m above the road; 65 m to the side the cover has shrunk to about 37 %.
    float crest = roof + t.cover * bell * (0.55f + 0.45f * along);
    // Past the ends the ridge sinks away, leaving a rock cutting either side of the road.
    return crest - (1.0f - along) * (t.clearance + t.cover + 25.0f);
}

// Land before any levelling, with d as the distance to the road. Below 12 m all ramps are zero,
// leaving only the base and any tunnel ridge; hills reach full strength at 90 m.
float TerrainField::Natural(float x, float z, float d) const {
    const SceneryChoice& sc = data_->scenery;
    float h = BaseAt(x, z);
    float hillRamp = Smoothstep(12.0f, 90.0f, d);
    if (hillRamp > 0) h += sc.hillAmplitude * hillRamp * FractalNoise(seed_, x / 130.0f, z / 130.0f, 4);
    float rangeRamp = Smoothstep(75.0f, 420.0f, d);
    if (rangeRamp > 0) {
        float r = RidgedNoise(seed_ + 1, x / 520.0f, z / 520.0f, 5);
        h += sc.mountainHeight * rangeRamp * (0.15f + 0.85f * r);
    }
    if (sc.mesaHeight > 0) {
        // Mesas: where a broad noise crosses a threshold the ground steps up to a flat table,
        // with cliffs round it; none within 110 m of the road.
        float table = Smoothstep(0.26f, 0.31f, FractalNoise(seed_ + 7, x / 300.0f, z / 300.0f, 3));
        float away = Smoothstep(110.0f, 170.0f, d);
        // Takes the higher of the two instead of adding, so hills and ranges lower than the table
        // vanish under its flat top.
        if (table * away > 0) h = std::max(h, BaseAt(x, z) + sc.mesaHeight * table * away);
    }
    return std::max(h, TunnelRidge(x, z));
}

// Final ground height: the natural land, then corrected for up to two nearby passes of the road.
// kind may be null; when given it starts as Open and the last pass to set it wins.
float TerrainField::Height(float x, float z, GroundKind* kind) const {
    if (kind) *kind = GroundKind::Open;
    const glm::vec2 p(x, z);
    // Far enough to cover the widest road's levelled shoulder and blend.
    const float reach = 40.0f;
    RoadHit hits[2];
    int n = fine_->NearestTwo(p, reach, hits);
    // Without a road hit the distance comes from the coarse lattice, held to at least the search
    // reach so that its blending cannot report a closer road.
    float d = n > 0 ? hits[0].distance : std::max(reach, FarDistanceAt(x, z));
    float h = Natural(x, z, d);
    // The farther pass first, so that the nearer road has the last word.
    for (int k = n - 1; k >= 0; --k) {
        const RoadHit& hit = hits[k];
        const CentreSample c = line_->At(hit.s);
        const SampleFeatures& f = (*features_)[size_t(hit.sample)];
        const float halfW = c.width * 0.5f;
        const float al = std::fabs(hit.lateral);
        // Over a tunnel the ground is only ever raised, to above the roof. Skipping the rest
        // matters: the levelling below would pull the ridge down to the road.
        if (f.tunnel >= 0) {
            const TunnelDef& t = data_->tunnels[size_t(f.tunnel)];
            if (al < halfW + kTunnelWallGap + 1.2f) {
                h = std::max(h, c.position.y + t.clearance + 2.2f);
                if (kind) *kind = GroundKind::TunnelTop;
            }
            continue;
        }
        const float edge = halfW + kKerbWidth;
        float centreY = c.position.y;
        float across = c.right.y / std::max(std::sqrt(c.right.x * c.right.x + c.right.z * c.right.z), 1e-4f);
        // Well under the road and its kerbs, a hand's breadth under the verge beyond: the
        // terrain's 4 m cells must not reach up through a banked edge between vertices.
        float target = centreY + std::clamp(hit.lateral, -edge, edge) * across - (al < edge ? 0.35f : 0.12f);
        float a = al - halfW;
        // a is the distance outside the asphalt, negative on it. The edges are given in reverse so
        // that the weight falls from 1 at the shoulder's end to 0 across the blend width.
        float w = a < kFlatShoulder ? 1.0f : Smoothstep(kFlatShoulder + kBlendWidth, kFlatShoulder, a);
        h = Mix(h, target, w);
        if (kind && f.nearPortal && al < halfW + kTunnelWallGap + 5.0f) *kind = GroundKind::PortalApron;
    }
    return h;
}

}  // namespace content::detail
