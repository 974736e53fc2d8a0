// Per-sample road features: which stretches are tunnels, which bends get kerbs, and where
// leaving the road would end in a fall and so a guard rail is needed.
#include <algorithm>
#include <cmath>

#include "content/track/track_internal.h"

namespace content::detail {
namespace {

// Closes gaps shorter than `gap` samples and drops runs shorter than `minRun`, on a loop.
void CleanRuns(std::vector<bool>& v, int gap, int minRun) {
    const int n = int(v.size());
    if (n == 0) return;
    auto pass = [&](bool value, int maxLen) {
        // Runs of `value` no longer than maxLen are flipped, provided the loop is not all one run.
        int start = -1;
        for (int i = 0; i < n; ++i)
            if (v[size_t(i)] != value) {
                start = i;
                break;
            }
        if (start < 0) return;
        int i = 0;
        while (i < n) {
            int k = (start + i) % n;
            if (v[size_t(k)] == value) {
                int len = 0;
                while (len < n && v[size_t((k + len) % n)] == value) ++len;
                if (len <= maxLen)
                    for (int q = 0; q < len; ++q) v[size_t((k + q) % n)] = !value;
                i += len;
            } else {
                ++i;
            }
        }
    };
    pass(false, gap);
    pass(true, minRun);
}

void Dilate(std::vector<bool>& v, int reach) {
    const int n = int(v.size());
    std::vector<bool> out(v.size(), false);
    for (int i = 0; i < n; ++i) {
        if (!v[size_t(i)]) continue;
        for (int d = -reach; d <= reach; ++d) out[size_t(((i + d) % n + n) % n)] = true;
    }
    v.swap(out);
}

}  // namespace

void MarkRoadFeatures(TrackContext& ctx) {
    const auto& samples = ctx.line.samples();
    const size_t n = samples.size();
    const float step = ctx.line.step();
    ctx.features.assign(n, {});

    for (size_t t = 0; t < ctx.data.tunnels.size(); ++t) {
        float a = ctx.line.PointDistance(ctx.data.tunnels[t].span.fromPoint);
        float b = ctx.line.PointDistance(ctx.data.tunnels[t].span.toPoint);
        for (size_t i = 0; i < n; ++i) {
            float s = samples[i].s;
            if (ctx.line.Delta(a, s) >= 0 && ctx.line.Delta(s, b) >= 0) ctx.features[i].tunnel = int8_t(t);
        }
    }
    const int portalReach = int(std::ceil(10.0f / step));
    for (size_t i = 0; i < n; ++i) {
        if (ctx.features[i].tunnel >= 0) continue;
        for (int d = -portalReach; d <= portalReach && !ctx.features[i].nearPortal; ++d)
            if (ctx.features[size_t((int(i) + d + int(n)) % int(n))].tunnel >= 0) ctx.features[i].nearPortal = true;
    }

    if (!ctx.data.scenery.kerbs) return;
    std::vector<bool> kerb(n, false);
    for (size_t i = 0; i < n; ++i)
        kerb[i] = std::fabs(samples[i].curvature) > 1.0f / 110.0f && ctx.features[i].tunnel < 0;
    Dilate(kerb, int(std::ceil(9.0f / step)));
    CleanRuns(kerb, int(20.0f / step), int(12.0f / step));
    for (size_t i = 0; i < n; ++i)
        ctx.features[i].kerb = kerb[i] && ctx.features[i].tunnel < 0 && !ctx.features[i].nearPortal;
}

void MarkBarriers(TrackContext& ctx) {
    const auto& samples = ctx.line.samples();
    const size_t n = samples.size();
    const float step = ctx.line.step();
    std::vector<bool> left(n, false), right(n, false);
    for (size_t i = 0; i < n; ++i) {
        const CentreSample& c = samples[i];
        if (ctx.features[i].tunnel >= 0 || ctx.features[i].nearPortal) continue;
        const float halfW = c.width * 0.5f;
        // Streets: barriers all the way round, through the bends as well. A car that runs
        // wide slides along the rail and back onto the road; an open run-off in a corner
        // let it through to the back of the next straight's rail, where it was caught.
        const bool street = ctx.data.scenery.barriersAlongRoad;
        for (int side = -1; side <= 1; side += 2) {
            float edgeY = ctx.RoadSurfaceHeight(c, float(side) * halfW);
            glm::vec2 rh = glm::normalize(glm::vec2(c.forward.z, -c.forward.x)) * float(side);
            glm::vec2 base(c.position.x, c.position.z);
            // A car that runs wide ends up here; a big drop there means a fall.
            float nearDrop = edgeY - ctx.terrain.Height(base.x + rh.x * (halfW + 12), base.y + rh.y * (halfW + 12));
            float farDrop = edgeY - ctx.terrain.Height(base.x + rh.x * (halfW + 22), base.y + rh.y * (halfW + 22));
            bool fall = nearDrop > 2.0f || farDrop > 4.0f || street;
            if (!fall) continue;
            // Not where the rail would cut across another pass of the road (a hairpin's inside).
            glm::vec2 railAt = base + rh * (halfW + kBarrierGap);
            RoadHit hits[2];
            int found = ctx.fine.NearestTwo(railAt, halfW + 14.0f, hits);
            bool blocked = false;
            for (int k = 0; k < found; ++k)
                if (std::fabs(ctx.line.Delta(hits[k].s, c.s)) > 40.0f) blocked = true;
            if (blocked) continue;
            (side < 0 ? left : right)[i] = true;
        }
    }
    for (auto* v : {&left, &right}) {
        CleanRuns(*v, int(30.0f / step), int(20.0f / step));
        Dilate(*v, int(6.0f / step));
    }
    for (size_t i = 0; i < n; ++i) {
        bool open = ctx.features[i].tunnel < 0 && !ctx.features[i].nearPortal;
        ctx.features[i].barrierLeft = left[i] && open;
        ctx.features[i].barrierRight = right[i] && open;
    }
}

}  // namespace content::detail
