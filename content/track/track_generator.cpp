// GenerateTrack: runs the builders in order over one shared context, and the hash that
// proves the output is a pure function of the data (see track_generator.h).
#include "content/track/track_generator.h"

#include <cmath>
#include <cstring>
#include <glm/gtc/constants.hpp>

#include "content/track/track_internal.h"
#include "content/track/track_palette.h"

namespace content {

// ---------------------------------------------------------------------------
// [SECTION] Small types
// ---------------------------------------------------------------------------
float TrackBox::yawDeg() const { return YawOf(forward); }

// Turns the offset into the box's own axes, with height measured straight up; points on a face
// count as inside. forward must have unit length, or the comparison with halfExtents is no longer
// in metres.
bool TrackBox::Contains(const glm::vec3& p) const {
    glm::vec3 d = p - centre;
    glm::vec3 r = right();
    float x = glm::dot(d, r), z = glm::dot(d, forward);
    return std::fabs(x) <= halfExtents.x && std::fabs(d.y) <= halfExtents.y && std::fabs(z) <= halfExtents.z;
}

// Interpolates on the triangle under the point rather than bilinearly, so the result lies on a
// flat facet as in a mesh split the same way. Points outside take the edge value, and a grid
// without a single full cell gives 0.
float HeightGrid::At(float x, float z) const {
    if (nx < 2 || nz < 2) return 0.0f;
    float fx = std::clamp((x - origin.x) / cell, 0.0f, float(nx - 1) - 1e-3f);
    float fz = std::clamp((z - origin.y) / cell, 0.0f, float(nz - 1) - 1e-3f);
    int i = int(fx), j = int(fz);
    float u = fx - float(i), v = fz - float(j);
    auto h = [&](int a, int b) { return heights[size_t(b * nx + a)]; };
    const float h00 = h(i, j), h10 = h(i + 1, j), h01 = h(i, j + 1), h11 = h(i + 1, j + 1);
    // One flag per cell, nx - 1 to a row; with no flags, every cell is cut from h00 to h11.
    const bool mainDiagonal = split.empty() || split[size_t(j * (nx - 1) + i)];
    // The cut matters: with h00 = h11 = 4 and h10 = h01 = 0, the middle of the cell is 4 on this
    // diagonal and 0 on the other.
    if (mainDiagonal) return u >= v ? h00 + (h10 - h00) * u + (h11 - h10) * v : h00 + (h11 - h01) * u + (h01 - h00) * v;
    return u + v <= 1 ? h00 + (h10 - h00) * u + (h01 - h00) * v : h11 + (h01 - h11) * (1 - u) + (h10 - h11) * (1 - v);
}

// The sky dome is held in the environment and not among the meshes, so it is added separately.
size_t GeneratedTrack::triangleCount() const {
    size_t n = environment.skyDome.triangleCount();
    for (const auto& m : meshes) n += m.triangleCount();
    return n;
}

namespace detail {

// ---------------------------------------------------------------------------
// [SECTION] Environment
// ---------------------------------------------------------------------------
void BuildEnvironment(TrackContext& ctx, GeneratedTrack& out) {
    const SceneryChoice& sc = ctx.data.scenery;
    TrackEnvironment& e = out.environment;
    // The track data need not give a unit vector, but a zero one would have no direction to
    // normalise.
    e.sunDirection = glm::normalize(sc.sunDirection);
    e.sunColour = sc.sunColour;
    e.skyZenith = sc.skyZenith;
    e.skyHorizon = sc.skyHorizon;
    e.fogColour = sc.fogColour;
    e.fogStart = sc.fogStart;
    e.fogEnd = sc.fogEnd;
    e.shadowDistance = sc.shadowDistance;
    // Ambient: the sky's blue from above, warm bounce light from the ground below.
    e.ambientSky = glm::mix(sc.skyZenith, sc.skyHorizon, 0.6f) * 0.8f;
    e.ambientGround = PaletteGround(sc.terrain);

    // A unit dome (radius 1), to be scaled and kept centred on the camera. Its faces
    // point inwards; u runs round the horizon, v from 0 a little below it to 1 at the top.
    MeshData& d = e.skyDome;
    d.name = "SkyDome";
    d.castShadows = false;
    const int segments = 32, rings = 10;
    // The dome spans 98 degrees in ten rings of 9.8 each, so the second row of vertices already
    // sits 1.8 degrees above the horizon.
    const float below = glm::radians(-8.0f);
    std::vector<std::vector<uint32_t>> ids(size_t(rings + 1));
    for (int r = 0; r <= rings; ++r) {
        float t = float(r) / float(rings);
        float elev = below + (glm::half_pi<float>() - below) * t;
        // The last column repeats the first one's positions with u = 2 instead of 0. Sharing the
        // vertices would make the final strip run the texture backwards.
        for (int s = 0; s <= segments; ++s) {
            float az = glm::two_pi<float>() * float(s) / float(segments);
            glm::vec3 p(std::cos(elev) * std::sin(az), std::sin(elev), std::cos(elev) * std::cos(az));
            ids[size_t(r)].push_back(d.AddVertex(p, -p, {float(s) / float(segments) * 2.0f, t}));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = ids[size_t(r)][size_t(s)], b = ids[size_t(r + 1)][size_t(s)];
            uint32_t c = ids[size_t(r + 1)][size_t(s + 1)], dd = ids[size_t(r)][size_t(s + 1)];
            // Seen from the centre: front faces inwards.
            glm::vec3 nrm = glm::cross(d.positions[b] - d.positions[a], d.positions[c] - d.positions[a]);
            // The dome is centred on the origin, so minus a vertex points at the centre. A
            // positive dot product means this order already faces inwards; otherwise the quad is
            // wound the other way.
            if (glm::dot(nrm, -d.positions[a]) >= 0) d.AddQuad(TrackMaterial::Sky, a, b, c, dd);
            else d.AddQuad(TrackMaterial::Sky, a, dd, c, b);
        }
    d.ComputeBounds();
}

}  // namespace detail

// ---------------------------------------------------------------------------
// [SECTION] Generation
// ---------------------------------------------------------------------------
GeneratedTrack GenerateTrack(const TrackData& data) {
    GeneratedTrack out;
    out.name = data.name;
    // Must come before the context is set up: the road index and the terrain keep the address of
    // out.centre, so it must stay in place while the builders run.
    out.centre = CentreLine::Build(data);
    detail::TrackContext ctx{data, out.centre, {}, {}, {}, {}};
    ctx.fine.Build(out.centre, 16.0f, 1);
    // Fills the features that the terrain's Height looks up for each road hit, so it has to run
    // before any builder asks for a height.
    detail::MarkRoadFeatures(ctx);
    ctx.terrain.Build(data, out.centre, ctx.fine, ctx.features);
    detail::MarkBarriers(ctx);
    detail::BuildTerrain(ctx, out);
    detail::BuildRoad(ctx, out);
    detail::BuildRoadside(ctx, out);
    detail::BuildScenery(ctx, out);
    detail::BuildRaceLayout(ctx, out);
    detail::BuildEnvironment(ctx, out);
    return out;
}

// ---------------------------------------------------------------------------
// [SECTION] Hash
// ---------------------------------------------------------------------------
namespace {
// Running 64-bit hash in the FNV-1a manner: each byte is mixed in by xor, then spread by the
// multiplication. The state carries over between calls, so the order of the calls is part of the
// result.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    // Hashes the raw bytes, so T must have no padding and no pointers, whose contents could differ
    // between equal values. Zero and minus zero hash differently.
    template <class T>
    void Pod(const T& v) {
        Bytes(&v, sizeof(T));
    }
    // The length goes in first so that boundaries count: {1, 2} followed by {3} differs from {1}
    // followed by {2, 3}. Elements are taken as raw bytes, with the same demands as in Pod.
    template <class T>
    void Vec(const std::vector<T>& v) {
        Pod(v.size());
        if (!v.empty()) Bytes(v.data(), v.size() * sizeof(T));
    }
    void Str(const std::string& s) {
        Pod(s.size());
        Bytes(s.data(), s.size());
    }
    // Calls itself for the coarser levels, so a change in any of them changes the hash; it ends at
    // meshes that have none.
    void Mesh(const MeshData& m) {
        Str(m.name);
        Vec(m.positions);
        Vec(m.normals);
        Vec(m.uvs);
        Vec(m.colours);
        for (const auto& s : m.submeshes) {
            Pod(s.material);
            Vec(s.indices);
        }
        Pod(m.castShadows);
        Vec(m.lodDistances);
        Pod(m.cullDistance);
        for (const auto& lod : m.lods) Mesh(lod);
    }
    void Box(const TrackBox& b) {
        Str(b.name);
        Pod(b.centre);
        Pod(b.forward);
        Pod(b.halfExtents);
        Pod(b.s);
    }
};
}  // namespace

// Feeds the output field by field, because whole structs could bring in padding or the addresses
// inside strings and vectors. A new output field affects the hash only once it is added here, and
// moving a line changes the result for the same track.
uint64_t HashGeneratedTrack(const GeneratedTrack& t) {
    Fnv f;
    f.Str(t.name);
    for (const auto& c : t.centre.samples()) {
        f.Pod(c.position);
        f.Pod(c.forward);
        f.Pod(c.right);
        f.Pod(c.width);
        f.Pod(c.curvature);
    }
    for (const auto& m : t.meshes) f.Mesh(m);
    for (const auto& c : t.colliders) {
        f.Str(c.name);
        f.Pod(c.surface);
        f.Vec(c.positions);
        f.Vec(c.indices);
    }
    f.Vec(t.ground.heights);
    for (const auto& tr : t.trees) {
        f.Pod(tr.position);
        f.Pod(tr.height);
        f.Pod(tr.radius);
        f.Pod(tr.yawDeg);
    }
    for (const auto& b : t.checkpoints) f.Box(b);
    f.Box(t.startTrigger);
    f.Box(t.midwayGate);
    f.Box(t.finishLine);
    for (const auto& g : t.grid) {
        f.Pod(g.place);
        f.Pod(g.position);
        f.Pod(g.forward);
    }
    for (const auto& w : t.waypoints)
        for (const auto& n : w.nodes) {
            f.Str(n.name);
            f.Pod(n.position);
            f.Pod(n.forward);
            f.Pod(n.isStart);
            f.Box(n.trigger);
        }
    for (const auto& b : t.shadowSwitches) f.Box(b);
    for (const auto& b : t.outOfBounds) f.Box(b);
    for (const auto& b : t.tunnels) f.Box(b);
    f.Mesh(t.environment.skyDome);
    f.Pod(t.environment.sunDirection);
    f.Pod(t.environment.fogColour);
    return f.h;
}

}  // namespace content
