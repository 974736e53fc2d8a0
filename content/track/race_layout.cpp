// Race furniture: numbered checkpoints, the start trigger, midway gate and finish line,
// the starting grid, the two waypoint chains the opponents follow, the tunnel shadow
// switches and the out-of-bounds volumes that send a lost car back.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "content/track/track_internal.h"

namespace content::detail {
namespace {

// Drops the slope and rescales to unit length, so boxes stand upright and cars are turned by yaw
// alone. The centre line must never run straight up, or there would be nothing left to normalise.
glm::vec3 FlatForward(const CentreSample& c) { return glm::normalize(glm::vec3(c.forward.x, 0, c.forward.z)); }
// Level even on a banked road, unlike the sample's own right vector. A car heading along +z gets
// +x as its right.
glm::vec3 FlatRight(const CentreSample& c) { return glm::normalize(glm::vec3(c.forward.z, 0, -c.forward.x)); }

// A box across the road at s: `margin` metres beyond each asphalt edge, `halfHeight` up
// and down round a centre `lift` above the road, `halfDepth` along it.
TrackBox AcrossRoad(const TrackContext& ctx, std::string name, float s, float margin, float halfDepth,
                    float halfHeight = 4.0f, float lift = 2.5f, float lateral = 0.0f) {
    // A lateral shift also widens the box by the same amount, so it still covers both road edges.
    // With a 12 m road, margin 2 and lateral 3 the half width is 11, reaching from -8 to 14. The
    // default heights span 1.5 m below the road to 6.5 m above it.
    CentreSample c = ctx.line.At(s);
    TrackBox b;
    b.name = std::move(name);
    b.s = ctx.line.Wrap(s);
    b.forward = FlatForward(c);
    b.centre = c.position + FlatRight(c) * lateral + glm::vec3(0, lift, 0);
    b.halfExtents = {c.width * 0.5f + margin + std::fabs(lateral), halfHeight, halfDepth};
    return b;
}

void BuildCheckpoints(const TrackContext& ctx, GeneratedTrack& out) {
    const RaceLayout& r = ctx.data.race;
    // Checks the range in debug builds only; with NDEBUG defined the count goes through unchecked.
    assert(r.checkpointCount > 0 && r.checkpointCount < 350);
    for (int i = 0; i < r.checkpointCount; ++i) {
        float s = r.firstCheckpoint + float(i) * r.checkpointSpacing;
        out.checkpoints.push_back(AcrossRoad(ctx, std::to_string(i + 1), s, kKerbWidth + 6.0f, 1.0f));
    }
    out.finishLine = AcrossRoad(ctx, "FinishLine", 0.0f, kKerbWidth + 6.0f, 1.0f);
    out.startTrigger = AcrossRoad(ctx, "StartTrigger", r.startTrigger, kKerbWidth + 6.0f, 1.0f);
    // Checkpoint names count from 1, hence the minus one. Adding half a spacing puts the gate
    // midway between this checkpoint and the next, so it never coincides with either.
    float a = r.firstCheckpoint + float(r.midwayAfterCheckpoint - 1) * r.checkpointSpacing;
    out.midwayGate = AcrossRoad(ctx, "MidwayGate", a + r.checkpointSpacing * 0.5f, kKerbWidth + 6.0f, 1.0f);
}

void BuildGrid(const TrackContext& ctx, GeneratedTrack& out) {
    const RaceLayout& r = ctx.data.race;
    for (int p = 1; p <= r.gridPlaces; ++p) {
        GridSlot g;
        g.place = p;
        // Places count backwards from the line at zero, and Wrap brings them to the end of the
        // lap: with a first gap of 10 m on a 2000 m lap, place 1 stands at 1990.
        g.s = ctx.line.Wrap(-(r.gridFirst + float(p - 1) * r.gridSpacing));
        // Odd places stand left, even ones right. BuildRoad repeats this formula and the one for
        // the distance when it paints the grid boxes, so change both together or cars will stand
        // outside their boxes.
        g.lateral = (p % 2 == 1) ? -r.gridStagger : r.gridStagger;
        CentreSample c = ctx.line.At(g.s);
        g.position = c.position + c.right * g.lateral;
        g.forward = FlatForward(c);
        g.yawDeg = YawOf(g.forward);
        out.grid.push_back(g);
    }
}

// Node positions along the lap: anchored nodes where the data pins them, the rest spread
// so that bends get more nodes than straights (an opponent cuts less of a corner).
std::vector<float> WaypointDistances(const TrackContext& ctx) {
    // Works on one stretch between neighbouring anchors at a time and shares its nodes out by
    // accumulated bend weight. Anchors must use nodes from 1 to the waypoint count, with distances
    // rising in node order; one that steps backwards wraps into almost a full lap.
    const RaceLayout& r = ctx.data.race;
    const float L = ctx.line.length();
    std::vector<std::pair<int, float>> anchors;
    for (const auto& a : r.waypointAnchors)
        anchors.push_back({a.node, ctx.line.Wrap(ctx.line.PointDistance(a.controlPoint) + a.offset)});
    std::sort(anchors.begin(), anchors.end());
    // Without an anchor for node 1, the nodes before the first anchor would belong to no stretch
    // and stay at distance zero. The test relies on the sort above.
    if (anchors.empty() || anchors.front().first != 1) anchors.insert(anchors.begin(), {1, 12.0f});
    const int count = r.waypointCount;
    // An extra anchor one past the last node repeats node 1's position, so the final stretch runs
    // over the finish line and closes the loop. It only ends that stretch; no node is written for
    // it.
    anchors.push_back({count + 1, anchors.front().second});

    std::vector<float> s(size_t(count), 0.0f);
    for (size_t k = 0; k + 1 < anchors.size(); ++k) {
        auto [na, sa] = anchors[k];
        auto [nb, sbRaw] = anchors[k + 1];
        // Wrapping lets a stretch cross the line: from 1900 to 12 on a 2000 m lap is 112 m. If
        // node 1 is the only anchor, start and end coincide and the zero becomes a whole lap.
        float span = ctx.line.Wrap(sbRaw - sa);
        if (span <= 0) span += L;
        // Cumulative density over the stretch, a metre at a time.
        const int steps = std::max(1, int(span));
        std::vector<float> cum(size_t(steps) + 1, 0.0f);
        for (int i = 0; i < steps; ++i) {
            float q = sa + span * (float(i) + 0.5f) / float(steps);
            float kappa = std::fabs(ctx.line.At(q).curvature);
            // A straight step weighs 1; a bend of 16 m radius, curvature 0.0625, weighs 2.75, so
            // nodes lie that much closer there. The cap stops anything tighter than 12.5 m radius
            // from drawing in more than 3.24 times the nodes.
            cum[size_t(i) + 1] = cum[size_t(i)] + 1.0f + 28.0f * std::min(kappa, 0.08f);
        }
        const float total = cum.back();
        // Kept across the node loop, since each node wants more weight than the one before and the
        // search never has to go back.
        size_t j = 0;
        for (int node = na; node < nb; ++node) {
            // The stretch's first node wants zero and so lands exactly on its anchor; the end
            // anchor is left to the next stretch. On a straight 10 m stretch from node 1 to node
            // 5, node 2 wants 2.5, which gives step 2, fraction 0.5 and a place 2.5 m along.
            float want = total * float(node - na) / float(nb - na);
            while (j + 1 < cum.size() && cum[j + 1] < want) ++j;
            float seg = cum[j + 1] - cum[j];
            float f = seg > 0 ? (want - cum[j]) / seg : 0.0f;
            s[size_t(node - 1)] = ctx.line.Wrap(sa + span * (float(j) + f) / float(steps));
        }
    }
    return s;
}

void BuildWaypoints(const TrackContext& ctx, GeneratedTrack& out) {
    const RaceLayout& r = ctx.data.race;
    // Both chains share these distances, so nodes of the same number sit level with each other,
    // one in each lane.
    const std::vector<float> dist = WaypointDistances(ctx);
    for (int chain = 0; chain < 2; ++chain) {
        WaypointChain& wc = out.waypoints[size_t(chain)];
        wc.lateral = chain == 0 ? -r.waypointLane : r.waypointLane;
        for (int k = 0; k < r.waypointCount; ++k) {
            WaypointNode n;
            n.name = "WayPoint_" + std::to_string(k + 1);
            n.s = dist[size_t(k)];
            n.lateral = wc.lateral;
            CentreSample c = ctx.line.At(n.s);
            n.position = c.position + c.right * n.lateral;
            n.forward = FlatForward(c);
            n.yawDeg = YawOf(n.forward);
            n.isStart = k == 0;
            // Centred on the node, wide enough to reach across the whole road either way.
            n.trigger = AcrossRoad(ctx, n.name, n.s, 2.0f, 2.0f, 3.0f, 1.5f, n.lateral);
            wc.nodes.push_back(std::move(n));
        }
    }
}

void BuildTunnelVolumes(const TrackContext& ctx, GeneratedTrack& out) {
    for (size_t t = 0; t < ctx.data.tunnels.size(); ++t) {
        const TunnelDef& td = ctx.data.tunnels[t];
        float a = ctx.line.PointDistance(td.span.fromPoint);
        float b = a + ctx.line.Wrap(ctx.line.PointDistance(td.span.toPoint) - a);
        std::string k = std::to_string(t + 1);
        if (t < 2) {
            out.shadowSwitches.push_back(
                AcrossRoad(ctx, "Entrance_" + k, a + 3.0f, kTunnelWallGap - 0.2f, 1.0f, 3.0f, 3.0f));
            out.shadowSwitches.push_back(
                AcrossRoad(ctx, "Exit_" + k, b - 3.0f, kTunnelWallGap - 0.2f, 1.0f, 3.0f, 3.0f));
        }
        // The inside of the tube, tall enough for the road's climb through it.
        float lo = 1e9f, hi = -1e9f;
        for (float q = a; q <= b; q += 2.0f) {
            lo = std::min(lo, ctx.line.At(q).position.y);
            hi = std::max(hi, ctx.line.At(q).position.y);
        }
        TrackBox inside = AcrossRoad(ctx, "Tunnel_" + k, (a + b) * 0.5f, kTunnelWallGap, (b - a) * 0.5f);
        inside.centre.y = (lo + hi + td.clearance) * 0.5f;
        inside.halfExtents.y = (hi - lo + td.clearance) * 0.5f;
        out.tunnels.push_back(inside);
    }
}

// Whether a box would catch a car anywhere on the road or within `beside` metres of its edge.
bool CatchesRoad(const TrackContext& ctx, const TrackBox& box, float beside = 10.0f) {
    const float radius = glm::length(box.halfExtents);
    const auto& samples = ctx.line.samples();
    for (size_t i = 0; i < samples.size(); i += 2) {
        const CentreSample& c = samples[i];
        const float reach = c.width * 0.5f + beside;
        if (glm::length(glm::vec2(c.position.x - box.centre.x, c.position.z - box.centre.z)) > radius + reach) continue;
        for (float f : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
            if (box.Contains(c.position + c.right * (f * reach) + glm::vec3(0, 0.6f, 0))) return true;
    }
    return false;
}

void BuildOutOfBounds(const TrackContext& ctx, GeneratedTrack& out) {
    const auto& g = out.ground;
    const float L = ctx.line.length();
    const glm::vec2 lo = ctx.terrain.regionMin(), hi = ctx.terrain.regionMax();
    auto inRegion = [&](const glm::vec2& p) { return p.x > lo.x && p.y > lo.y && p.x < hi.x && p.y < hi.y; };
    // Far out: a car this far from any road has left the track for good.
    const float offRoad = 45.0f, clearOfRoads = 40.0f, along = 12.0f;
    for (float s = 0; s < L; s += 20.0f) {
        CentreSample c = ctx.line.At(s);
        const float hw = c.width * 0.5f;
        const glm::vec2 o(c.position.x, c.position.z);
        const glm::vec3 r3 = FlatRight(c), f3 = FlatForward(c);
        const glm::vec2 rh(r3.x, r3.z), fh(f3.x, f3.z);
        for (int side = -1; side <= 1; side += 2) {
            const float a = hw + offRoad;
            float b = a;
            float minY = 1e9f, maxY = -1e9f;
            for (float lat = a; lat <= hw + 300.0f; lat += 10.0f) {
                bool clear = true;
                float lmin = 1e9f, lmax = -1e9f;
                for (float d = -along; d <= along; d += along) {
                    glm::vec2 p = o + rh * (float(side) * lat) + fh * d;
                    if (!inRegion(p)) {
                        clear = false;
                        break;
                    }
                    RoadHit hit = ctx.fine.Nearest(p, hw + clearOfRoads);
                    if (hit.found && hit.distance < hw + clearOfRoads) {
                        clear = false;
                        break;
                    }
                    float y = g.At(p.x, p.y);
                    lmin = std::min(lmin, y);
                    lmax = std::max(lmax, y);
                }
                if (!clear) break;
                b = lat;
                minY = std::min(minY, lmin);
                maxY = std::max(maxY, lmax);
            }
            // The probes above are spot checks; the whole box is then checked against the
            // road and shortened from its far end until it is clear.
            TrackBox box;
            bool clear = false;
            for (; b - a >= 20.0f; b -= 10.0f) {
                box.name = "TerrainAndTrees";
                box.s = s;
                box.forward = f3;
                float mid = (a + b) * 0.5f;
                glm::vec2 cxz = o + rh * (float(side) * mid);
                box.centre = {cxz.x, (minY - 8.0f + maxY + 25.0f) * 0.5f, cxz.y};
                box.halfExtents = {(b - a) * 0.5f, (maxY + 25.0f - (minY - 8.0f)) * 0.5f, along};
                if (!CatchesRoad(ctx, box)) {
                    clear = true;
                    break;
                }
            }
            if (clear) out.outOfBounds.push_back(box);
        }
    }
    // Below a guard rail: a car that got over it and fell.
    const auto& samples = ctx.line.samples();
    const int n = int(samples.size());
    const int stride = std::max(1, int(std::lround(16.0f / ctx.line.step())));
    for (int i = 0; i < n; i += stride) {
        for (int side = -1; side <= 1; side += 2) {
            const SampleFeatures& f = ctx.features[size_t(i)];
            if (!(side < 0 ? f.barrierLeft : f.barrierRight)) continue;
            const CentreSample& c = samples[size_t(i)];
            const float hw = c.width * 0.5f;
            const float roadY = ctx.RoadSurfaceHeight(c, float(side) * hw);
            const glm::vec3 r3 = FlatRight(c);
            float a = hw + 8.0f, b = hw + offRoad;
            glm::vec3 mid = c.position + r3 * (float(side) * (a + b) * 0.5f);
            float ground =
                std::min({g.At(mid.x, mid.z), g.At(c.position.x + r3.x * side * a, c.position.z + r3.z * side * a),
                          g.At(c.position.x + r3.x * side * b, c.position.z + r3.z * side * b)});
            float top = roadY - 5.0f;
            if (top - ground < 3.0f) {
                if (!ctx.data.scenery.barriersAlongRoad) continue;
                // A street circuit's level ground behind the rail (pavements, forecourts): a
                // car that got round the end of a rail or over it is off the track there,
                // and the rail keeps it from driving back. The box starts a car's width
                // behind the rail, so one scraping along it on the road side never touches
                // it.
                TrackBox box;
                box.name = "TerrainAndTrees";
                box.s = c.s;
                box.forward = FlatForward(c);
                const float near = hw + kBarrierGap + 2.5f;
                const glm::vec3 m = c.position + r3 * (float(side) * (near + b) * 0.5f);
                box.centre = {m.x, roadY + 2.0f, m.z};
                box.halfExtents = {(b - near) * 0.5f, 4.0f, 8.5f};
                if (!CatchesRoad(ctx, box, kBarrierGap + 1.5f)) out.outOfBounds.push_back(box);
                continue;
            }
            TrackBox box;
            box.name = "TerrainAndTrees";
            box.s = c.s;
            box.forward = FlatForward(c);
            box.centre = {mid.x, (ground - 10.0f + top) * 0.5f, mid.z};
            box.halfExtents = {(b - a) * 0.5f, (top - (ground - 10.0f)) * 0.5f, 8.5f};
            if (!CatchesRoad(ctx, box)) out.outOfBounds.push_back(box);
        }
    }
    // Under the whole world, for anything that falls through it.
    float lowest = *std::min_element(g.heights.begin(), g.heights.end());
    TrackBox floor;
    floor.name = "TerrainAndTrees";
    floor.centre = {(lo.x + hi.x) * 0.5f, lowest - 40.0f, (lo.y + hi.y) * 0.5f};
    floor.halfExtents = {(hi.x - lo.x) * 0.5f + 50.0f, 15.0f, (hi.y - lo.y) * 0.5f + 50.0f};
    out.outOfBounds.push_back(floor);
}

void BuildViews(const TrackContext& ctx, GeneratedTrack& out) {
    // The player's car is the one in the last place, so the grid must already be built.
    if (!out.grid.empty()) {
        // Where the chase camera hangs behind the player's car on the grid.
        const GridSlot& p = out.grid.back();
        TrackView v;
        v.name = "Grid";
        v.position = p.position - p.forward * 7.0f + glm::vec3(0, 2.4f, 0);
        v.target = p.position + p.forward * 4.0f + glm::vec3(0, 1.0f, 0);
        out.views.push_back(v);
    }
    for (size_t h = 0; h < ctx.data.race.hairpinPoints.size(); ++h) {
        // Outside a hairpin, looking at its apex.
        float s = ctx.line.PointDistance(ctx.data.race.hairpinPoints[h]);
        CentreSample c = ctx.line.At(s);
        float side = c.curvature > 0 ? -1.0f : 1.0f;  // the outside of the bend
        TrackView v;
        v.name = "Hairpin_" + std::to_string(h + 1);
        // The camera stands 45 m before the apex and 4 m to the outer side of the centre line.
        CentreSample before = ctx.line.At(s - 45.0f);
        v.position = before.position + FlatRight(before) * (side * 4.0f) + glm::vec3(0, 3.0f, 0);
        v.target = c.position + glm::vec3(0, 1.0f, 0);
        out.views.push_back(v);
    }
    {
        // A mid-lap bend seen from a car's height: the first sweeper after the start.
        float best = 0, bestK = 0;
        // Picks the sharpest sample between 200 m and half the lap outside tunnels, the earliest
        // on a tie. The loop must take samples by reference, because the address gives the index
        // into the features. If none qualifies, the view looks at the start line.
        for (const auto& c : ctx.line.samples())
            if (c.s > 200 && c.s < ctx.line.length() * 0.5f && std::fabs(c.curvature) > bestK &&
                ctx.features[size_t(&c - ctx.line.samples().data())].tunnel < 0) {
                bestK = std::fabs(c.curvature);
                best = c.s;
            }
        CentreSample approach = ctx.line.At(best - 40.0f);
        TrackView v;
        v.name = "Bend";
        v.position = approach.position + glm::vec3(0, 2.2f, 0);
        v.target = ctx.line.At(best).position + glm::vec3(0, 1.0f, 0);
        out.views.push_back(v);
    }
}

}  // namespace

// The grid has to come before the views, which read its last slot. The steps append to the lists
// in the output, so a second call on the same track would duplicate the entries.
void BuildRaceLayout(TrackContext& ctx, GeneratedTrack& out) {
    BuildCheckpoints(ctx, out);
    BuildGrid(ctx, out);
    BuildWaypoints(ctx, out);
    BuildTunnelVolumes(ctx, out);
    BuildOutOfBounds(ctx, out);
    BuildViews(ctx, out);
}

}  // namespace content::detail
