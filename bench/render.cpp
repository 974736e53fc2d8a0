// Renderer frame time on the offscreen software path: a 1280 x 720 race-like scene of
// more than 300,000 triangles (hilly terrain in patches, a road loop, trees and rocks
// batched per patch, five cars with shiny paint and wheels) with the sun's shadow map,
// fog and sky, the camera chasing the first car round the loop.
//
// Prints render_frame_ms_median, render_frame_ms_p99 and render_threads, plus where the
// time goes: the same frames without the shadow pass, and the scene's triangle and draw
// counts. A frame is Render() plus glFinish, so the software rasteriser's threads are
// done with it.
//
// BENCH_RENDER_SCREENSHOT=file.png saves one frame; BENCH_BREAKDOWN=1 prints to stderr the
// triangles each kind of object contributes to the camera and shadow passes.
#include "engine/render.h"

#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <random>
#include <thread>
#include <vector>

#include "engine/scene.h"

using namespace eng;

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// With 24 patches a side, each patch covers 50 m. The tree clusters below use the same 50 m cell.
constexpr float kTerrainSize = 1200;  // metres, square
constexpr int kPatches = 24;          // per side
// The coarser versions divide this by 2, 4 and 8, so it has to stay a multiple of 8: 16 gives
// grids of 16, 8, 4 and 2 quads, with a step of 3.125 m at full detail.
constexpr int kPatchQuads = 16;       // per side of a patch, full detail
constexpr float kLoopRadius = 260;
constexpr float kRoadHalfWidth = 7;

// Distance on the ground plane to the road's centre line, a circle round the origin. Callers take
// off kRoadHalfWidth themselves when they need the distance from the road's edge.
float DistanceToRoad(float x, float z) { return std::abs(std::sqrt(x * x + z * z) - kLoopRadius); }

// Ground height as a pure function of position. Terrain, road, trees, rocks and cars each evaluate
// it for themselves, so they agree without looking anything up in a mesh; a change here moves them
// together.
float Height(float x, float z) {
    const float hills = 18 * std::sin(x * 0.011f) * std::cos(z * 0.013f) +
                        7 * std::sin(x * 0.031f + 1.3f) * std::sin(z * 0.027f) +
                        2 * std::sin(x * 0.11f) * std::cos(z * 0.09f);
    // Flat where the road runs, rising into the hills away from it.
    const float t = std::clamp((DistanceToRoad(x, z) - kRoadHalfWidth - 4) / 40.0f, 0.0f, 1.0f);
    // Smoothstep from flat to full hills. The factor is 0 up to 11 m from the centre line and 1
    // from 51 m on; at 31 m, t is 0.5 and the factor 0.25 * 2 = 0.5. The height is therefore
    // exactly 0 across the whole road.
    return hills * t * t * (3 - 2 * t);
}

// Fills a square RGBA texture with random blends of two colours. One random number serves all
// three channels of a texel, so the result stays on the line from a to b. Both colours must lie
// within 0..1 for the conversion to bytes to hold, and alpha is fixed at 255.
std::shared_ptr<Texture> NoiseTexture(int size, Color a, Color b, uint32_t seed) {
    std::vector<uint8_t> px(size_t(size) * size_t(size) * 4);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    for (size_t i = 0; i < px.size(); i += 4) {
        const Color c = a + (b - a) * u(rng);
        px[i] = uint8_t(c.r * 255);
        px[i + 1] = uint8_t(c.g * 255);
        px[i + 2] = uint8_t(c.b * 255);
        px[i + 3] = 255;
    }
    return Texture::Create({.name = "noise", .width = size, .height = size, .pixels = px});
}

// One patch of terrain at `quads` x `quads`, with a skirt hanging from its edges so
// neighbours drawn at different detail leave no gaps.
std::shared_ptr<Mesh> TerrainPatch(int px, int pz, int quads) {
    MeshDef def;
    def.name = "terrain";
    const float patch = kTerrainSize / kPatches, step = patch / float(quads);
    const float x0 = -kTerrainSize / 2 + float(px) * patch, z0 = -kTerrainSize / 2 + float(pz) * patch;
    // Appends one vertex with all its attributes and returns its index. Only the position is
    // lowered by drop; normal, texture coordinate and colour come from the ground above, so a
    // skirt is shaded like the edge it hangs from.
    auto vertex = [&](float wx, float wz, float drop) {
        def.vertices.emplace_back(wx, Height(wx, wz) - drop, wz);
        // Normals from the height field itself, so neighbouring patches at different
        // detail agree along their shared edge.
        const float e = 0.5f;
        // Central differences over 1 m: flat ground gives (0, 1, 0), and ground climbing 1 m per
        // metre along x gives (-1, 1, 0) before normalising.
        def.normals.push_back(glm::normalize(
            Vec3(Height(wx - e, wz) - Height(wx + e, wz), 2 * e, Height(wx, wz - e) - Height(wx, wz + e))));
        // Taken from world position rather than from the patch, so the pattern runs on across
        // patch borders, once per 8 m.
        def.uv.emplace_back(wx / 8.0f, wz / 8.0f);
        const float v = 0.9f + 0.2f * std::sin(wx * 0.05f) * std::cos(wz * 0.045f);
        // Full dirt up to the road's edge, 7 m from the centre line, fading to none at 21 m.
        const float dirt = std::clamp(1.0f - (DistanceToRoad(wx, wz) - kRoadHalfWidth) / 14, 0.0f, 1.0f);
        def.colors.push_back(Color(0.45f * v, 0.62f * v, 0.30f * v, 1) * (1 - dirt) +
                             Color(0.55f, 0.48f, 0.36f, 1) * dirt);
        return uint32_t(def.vertices.size() - 1);
    };
    // The grid goes in first, row by row, so vertex (x, z) has index z * row + x. The triangles
    // and the border ring below rely on that order.
    for (int z = 0; z <= quads; ++z)
        for (int x = 0; x <= quads; ++x) vertex(x0 + float(x) * step, z0 + float(z) * step, 0);
    const uint32_t row = uint32_t(quads) + 1;
    for (uint32_t z = 0; z < uint32_t(quads); ++z)
        for (uint32_t x = 0; x < uint32_t(quads); ++x) {
            // Corners run (x, z), (x, z + 1), (x + 1, z + 1), whose cross product points up.
            const uint32_t a = z * row + x;
            def.triangles.insert(def.triangles.end(), {a, a + row, a + row + 1, a, a + row + 1, a + 1});
        }
    // Skirts: walk the border anticlockwise and hang a strip below each edge.
    std::vector<uint32_t> ring;
    // The ring starts and ends at vertex 0, so consecutive entries give each border edge once,
    // including the closing one. For 16 quads that is 17 + 3 * 16 = 65 entries and 64 edges.
    for (uint32_t x = 0; x < row; ++x) ring.push_back(x);
    for (uint32_t z = 1; z < row; ++z) ring.push_back(z * row + row - 1);
    for (int x = int(row) - 2; x >= 0; --x) ring.push_back((row - 1) * row + uint32_t(x));
    for (int z = int(row) - 2; z >= 0; --z) ring.push_back(uint32_t(z) * row);
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const uint32_t a = ring[i], b = ring[i + 1];
        // Each edge gets its own two lower vertices, 3 m down. The coordinates are passed by
        // value, which matters because the call grows the very vector they are read from. The
        // winding faces the strip outwards.
        const uint32_t a2 = vertex(def.vertices[a].x, def.vertices[a].z, 3);
        const uint32_t b2 = vertex(def.vertices[b].x, def.vertices[b].z, 3);
        def.triangles.insert(def.triangles.end(), {a, b, b2, a, b2, a2});
    }
    return Mesh::Create(def);
}

// Builds one arc of the ring road as a flat strip. With 16 pieces an arc spans 22.5 degrees, about
// 102 m along the centre line. The last pair of vertices lies at the same angle as the first pair
// of the next piece, so the pieces meet.
std::shared_ptr<Mesh> RoadPiece(int piece, int pieces) {
    MeshDef def;
    def.name = "road";
    const int segs = 64;
    for (int i = 0; i <= segs; ++i) {
        const float a = (float(piece) + float(i) / segs) / float(pieces) * glm::two_pi<float>();
        const Vec3 dir(std::cos(a), 0, std::sin(a));
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 p = dir * (kLoopRadius + side * kRoadHalfWidth);
            // Lifted 5 cm so the road does not lie in the same plane as the flat terrain under it.
            // PlaceCar adds the same amount to stand the cars on the surface.
            def.vertices.emplace_back(p.x, Height(p.x, p.z) + 0.05f, p.z);
            // Runs 0 to 1 from the inner to the outer edge. Lengthwise a piece ends at 64 * 0.5 =
            // 32, a whole number, so a repeating texture matches at the joints.
            def.uv.emplace_back(side * 0.5f + 0.5f, float(i) * 0.5f);
        }
    }
    for (uint32_t i = 0; i < segs; ++i) {
        const uint32_t a = i * 2;
        def.triangles.insert(def.triangles.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
    }
    def.recalculateNormals = true;
    auto m = Mesh::Create(def);
    // The loop is wound one way round; face it up whichever way that came out.
    if (m->normals()[0].y < 0) {
        auto tris = m->triangles();
        // Swapping two corners reverses a triangle's winding. One normal is enough to decide for
        // the piece because its triangles are wound alike, and the normals have to be computed
        // again afterwards since they followed the old winding.
        for (size_t t = 0; t < tris.size(); t += 3) std::swap(tris[t + 1], tris[t + 2]);
        m->SetTriangles(tris);
        m->RecalculateNormals();
    }
    return m;
}

// An open cone standing on y = 0: the tip is vertex 0, the base ring follows, and there is no cap
// underneath. It has as many triangles as segments.
std::shared_ptr<Mesh> Cone(float radius, float height, int segs) {
    MeshDef def;
    def.name = "cone";
    def.vertices.emplace_back(0, height, 0);
    for (int i = 0; i < segs; ++i) {
        const float a = float(i) / float(segs) * glm::two_pi<float>();
        def.vertices.emplace_back(std::cos(a) * radius, 0, std::sin(a) * radius);
    }
    for (uint32_t i = 0; i < uint32_t(segs); ++i) {
        // The modulo closes the ring: with 9 segments, the last step joins vertex 9 back to vertex
        // 1.
        const uint32_t a = 1 + i, b = 1 + (i + 1) % uint32_t(segs);
        def.triangles.insert(def.triangles.end(), {0, b, a});
    }
    def.recalculateNormals = true;
    return Mesh::Create(def);
}

// A tree in one submesh (bark and leaves as vertex colours, one draw per cluster): a
// trunk and two foliage cones; the far version is one coarse cone and a stub, the
// farthest a three-sided spike.
std::shared_ptr<Mesh> Tree(int detail) {
    const Color bark(0.38f, 0.27f, 0.18f, 1), leaves(0.20f, 0.42f, 0.18f, 1);
    // A quarter turn about z carries the x axis onto y, which stands the cylinder up. The car
    // wheels use the same kind of cylinder unturned, with its axis across the car.
    const Mat4 upright = glm::rotate(Mat4(1), glm::half_pi<float>(), Vec3(0, 0, 1));
    const float trunkHeight = detail > 1 ? 0.5f : 2.5f;
    std::vector<CombineInstance> parts = {{CreateCylinderMesh(0.25f, trunkHeight, detail > 0 ? 3 : 6),
                                           glm::translate(Mat4(1), Vec3(0, trunkHeight * 0.5f, 0)) * upright, bark}};
    if (detail == 0) {
        // The two cones overlap, spanning 2.0 to 6.0 m and 4.2 to 7.7 m. The coarser trees replace
        // them with one cone from 2.0 to 8.5 m, taking the foliage from 18 triangles to 5 and then
        // 3.
        parts.push_back({Cone(2.2f, 4.0f, 9), glm::translate(Mat4(1), Vec3(0, 2.0f, 0)), leaves});
        parts.push_back({Cone(1.6f, 3.5f, 9), glm::translate(Mat4(1), Vec3(0, 4.2f, 0)), leaves});
    } else {
        parts.push_back({Cone(2.2f, 6.5f, detail > 1 ? 3 : 5), glm::translate(Mat4(1), Vec3(0, 2.0f, 0)), leaves});
    }
    return CombineMeshes(parts, "tree");
}

// A rounded car body: a subdivided cube pushed towards a superellipsoid.
std::shared_ptr<Mesh> RoundedBox(const Vec3& size, int n, float roundness) {
    MeshDef def;
    def.name = "body";
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            const Vec3 nrm = axes[axis] * sign, u = axes[(axis + 1) % 3], w = axes[(axis + 2) % 3];
            const uint32_t base = uint32_t(def.vertices.size());
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i) {
                    const Vec3 c = nrm + u * (2.0f * float(i) / float(n) - 1) + w * (2.0f * float(j) / float(n) - 1);
                    const Vec3 sphere = glm::normalize(c);
                    // Blends a point on the cube towards the unit sphere, then scales by half the
                    // size. Roundness 0 leaves a box and 1 gives an ellipsoid. Face centres
                    // already lie on the sphere, so the overall dimensions stay as asked; at 0.35
                    // a corner moves from 1 to about 0.85 on each axis.
                    def.vertices.push_back((c + (sphere - c) * roundness) * size * 0.5f);
                }
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const uint32_t a = base + uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
                    const Vec3 face = glm::cross(def.vertices[b] - def.vertices[a], def.vertices[d] - def.vertices[a]);
                    // u, w and the axis form a right-handed set, so the grid order faces outwards
                    // on the positive sides but inwards on the negative ones. The test picks the
                    // order whose face normal agrees with nrm.
                    if (glm::dot(face, nrm) >= 0) def.triangles.insert(def.triangles.end(), {a, b, d, a, d, c});
                    else def.triangles.insert(def.triangles.end(), {a, d, b, a, c, d});
                }
        }
    def.recalculateNormals = true;
    return Mesh::Create(def);
}

// A car's root object, which its parts hang from, and its starting angle on the loop in radians.
// The angle is not updated as the car drives; frame adds the distance covered.
struct Car {
    Object* root;
    float angle;
};

// Shapes shared by the five cars, from fine to far. main fills this by position, so the order of
// the members matters.
struct CarMeshes {
    std::shared_ptr<Mesh> body, bodyMid, bodyFar, cabin, cabinFar, wheel, wheelFar;
};

// Builds a car from a root with a body, a cabin and four wheels as children, so that PlaceCar has
// only the root to move. Glass and tyre materials are shared, while each car gets its own paint.
// index must be 0 to 4, as it picks from the five paints.
Car MakeCar(Engine& e, int index, const CarMeshes& m, const std::shared_ptr<Material>& glass,
            const std::shared_ptr<Material>& tyre) {
    const Color paints[5] = {{0.75f, 0.08f, 0.06f, 1},
                             {0.08f, 0.25f, 0.7f, 1},
                             {0.9f, 0.75f, 0.1f, 1},
                             {0.1f, 0.1f, 0.12f, 1},
                             {0.85f, 0.85f, 0.88f, 1}};
    MaterialDef paint;
    paint.color = paints[index];
    paint.specular = 0.9f;
    paint.glossiness = 0.8f;
    paint.reflectivity = 0.35f;
    Object& root = e.CreateObject("Car" + std::to_string(index));
    Object& b = e.CreateObject("Body", &root);
    b.transform().setLocalPosition({0, 0.75f, 0});
    b.Add<MeshRenderer>(MeshRendererDef{
        .mesh = m.body, .materials = {Material::Create(paint)}, .lods = {{m.bodyMid, 15}, {m.bodyFar, 45}}});
    Object& c = e.CreateObject("Cabin", &root);
    c.transform().setLocalPosition({0, 1.35f, -0.2f});
    c.Add<MeshRenderer>(MeshRendererDef{.mesh = m.cabin, .materials = {glass}, .lods = {{m.cabinFar, 25}}});
    for (int w = 0; w < 4; ++w) {
        Object& wo = e.CreateObject("Wheel", &root);
        // Odd wheels go to positive x and the first two to the front. The height equals the wheel
        // radius of 0.36, so the tyres touch the ground at the root's level.
        wo.transform().setLocalPosition({w % 2 ? 0.85f : -0.85f, 0.36f, w < 2 ? 1.3f : -1.3f});
        wo.Add<MeshRenderer>(
            MeshRendererDef{.mesh = m.wheel, .materials = {tyre}, .lods = {{m.wheelFar, 25}}, .cullDistance = 250});
    }
    // Starts the cars 0.035 radians apart, about 9 m on the loop. Car 0 has the smallest angle and
    // angles grow with time, so the other four drive ahead of it, in front of the chase camera.
    return {&root, float(index) * 0.035f};
}

// Sets the pose outright from the angle, with nothing carried over from the previous frame, so the
// same angle gives the same pose. The x radius swings by up to 2.5 m seven times a lap, which
// keeps the car within the 7 m half width.
void PlaceCar(Car& car, float angle) {
    const Vec3 pos(std::cos(angle) * (kLoopRadius + 2.5f * std::sin(angle * 7.0f)), 0, std::sin(angle) * kLoopRadius);
    // Driving anticlockwise seen from above: the heading is the loop's tangent.
    const Vec3 ahead(-std::sin(angle), 0, std::cos(angle));
    car.root->transform().setPosition(pos + Vec3(0, Height(pos.x, pos.z) + 0.05f, 0));
    car.root->transform().setRotation(LookRotation(ahead));
}

// Reads a CPU-time clock in milliseconds. Only differences between two readings of the same clock
// mean anything here.
double CpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// Milliseconds for one frame. processCpu adds up the threads of the process, so it can exceed
// wall.
struct FrameTimes {
    double wall, mainCpu, processCpu;
};

// Nearest-rank percentile, sorting its own copy so the caller's samples keep their order. For 150
// samples the median is index 75 and the 99th percentile index 148, the second slowest. v must not
// be empty: size() - 1 would wrap round.
double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main() {
    std::string error;
    // Declared before the engine and so destroyed after it, which keeps the context alive while
    // the renderer is torn down.
    auto ctx = OffscreenContext::Create({.width = kWidth, .height = kHeight}, &error);
    if (!ctx) {
        std::fprintf(stderr, "bench_render: %s\n", error.c_str());
        return 1;
    }
    Engine engine;
    RenderDef def;
    def.width = kWidth;
    def.height = kHeight;
    def.framebuffer = ctx->framebuffer();
    Renderer& renderer = engine.AddSystem<Renderer>(def);
    renderer.settings.shadowDistance = 150;
    renderer.settings.fogStart = 150;
    renderer.settings.fogEnd = 900;

    // --- terrain, road ---
    MaterialDef grass;
    grass.mainTexture = NoiseTexture(64, {0.8f, 0.8f, 0.8f, 1}, {1, 1, 1, 1}, 1);
    auto grassMat = Material::Create(grass);
    // Counts the full-detail meshes whatever the camera sees, so it measures the scene and not a
    // frame. A terrain patch adds 512 surface and 128 skirt triangles, which makes 368,640 for the
    // 576 patches.
    size_t sceneTriangles = 0;
    for (int z = 0; z < kPatches; ++z)
        for (int x = 0; x < kPatches; ++x) {
            auto mesh = TerrainPatch(x, z, kPatchQuads);
            sceneTriangles += mesh->triangleCount();
            Object& o = engine.CreateObject("Terrain");
            o.Add<MeshRenderer>(MeshRendererDef{.mesh = mesh,
                                                .materials = {grassMat},
                                                .castShadows = false,  // the ground only receives
                                                .lods = {{TerrainPatch(x, z, kPatchQuads / 2), 45},
                                                         {TerrainPatch(x, z, kPatchQuads / 4), 110},
                                                         {TerrainPatch(x, z, kPatchQuads / 8), 240}}});
        }
    MaterialDef asphalt;
    asphalt.mainTexture = NoiseTexture(64, {0.25f, 0.25f, 0.27f, 1}, {0.38f, 0.38f, 0.4f, 1}, 2);
    auto roadMat = Material::Create(asphalt);
    for (int i = 0; i < 16; ++i) {
        auto mesh = RoadPiece(i, 16);
        sceneTriangles += mesh->triangleCount();
        auto& r = engine.CreateObject("Road").Add<MeshRenderer>(mesh, roadMat);
        r.castShadows = false;
    }

    // --- trees and rocks, combined per terrain patch ---
    auto tree = Tree(0), farTree = Tree(1), farthestTree = Tree(2);
    auto rock = CreateSphereMesh(1, 8);
    MaterialDef stone;
    stone.color = {0.55f, 0.53f, 0.5f, 1};
    auto treeMats = std::vector<std::shared_ptr<Material>>{Material::Create({.name = "tree"})};
    auto stoneMat = Material::Create(stone);
    // A fixed seed repeats the same layout from run to run, which keeps timings comparable. Trees
    // and rocks draw from this one sequence, so an extra or missing draw shifts everything placed
    // after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    // Clusters of 50 m, so the far versions take over close to where the trees really are
    // far.
    const int cells = kPatches;
    const float cell = kTerrainSize / float(cells);
    for (int cz = 0; cz < cells; ++cz)
        for (int cx = 0; cx < cells; ++cx) {
            std::vector<CombineInstance> trees, farTrees, farthestTrees, rocks;
            for (int i = 0; i < 5; ++i) {
                const float x = -kTerrainSize / 2 + (float(cx) + u(rng)) * cell;
                const float z = -kTerrainSize / 2 + (float(cz) + u(rng)) * cell;
                // Keeps trees 12 m from the centre line. A rejected tree is not tried again, so a
                // cluster holds at most five; it also skips the draws for scale and turn, so
                // changing this distance alters the later layout too.
                if (DistanceToRoad(x, z) < kRoadHalfWidth + 5) continue;
                const float s = 0.7f + 0.6f * u(rng);
                const Mat4 place = glm::translate(Mat4(1), Vec3(x, Height(x, z), z)) *
                                   glm::rotate(Mat4(1), u(rng) * 6.28f, Vec3(0, 1, 0)) * glm::scale(Mat4(1), Vec3(s));
                // The three lists share one transform per tree, so a tree stays in place when its
                // cluster changes detail. They also stay equally long, which lets the check on
                // trees below stand for the other two.
                trees.push_back({tree, place});
                farTrees.push_back({farTree, place});
                farthestTrees.push_back({farthestTree, place});
            }
            // Rocks are grouped over blocks of two by two cells, 100 m a side, hence the factor 2
            // in their positions. The number of cells per side has to be even for the last block
            // to end at the terrain's edge.
            if (cx % 2 == 0 && cz % 2 == 0)
                for (int i = 0; i < 6; ++i) {
                    const float x = -kTerrainSize / 2 + (float(cx) + 2 * u(rng)) * cell;
                    const float z = -kTerrainSize / 2 + (float(cz) + 2 * u(rng)) * cell;
                    if (DistanceToRoad(x, z) < kRoadHalfWidth + 2) continue;
                    const Vec3 s(0.6f + 1.5f * u(rng), 0.4f + 0.8f * u(rng), 0.6f + 1.5f * u(rng));
                    rocks.push_back({rock, glm::translate(Mat4(1), Vec3(x, Height(x, z), z)) * glm::scale(Mat4(1), s)});
                }
            if (!trees.empty()) {
                auto forest = CombineMeshes(trees, "trees");
                sceneTriangles += forest->triangleCount();
                engine.CreateObject("Trees").Add<MeshRenderer>(
                    MeshRendererDef{.mesh = forest,
                                    .materials = treeMats,
                                    .lods = {{CombineMeshes(farTrees, "far trees"), 60},
                                             {CombineMeshes(farthestTrees, "farthest trees"), 180}},
                                    .cullDistance = 700});
            }
            if (!rocks.empty()) {
                auto stones = CombineMeshes(rocks, "rocks");
                sceneTriangles += stones->triangleCount();
                engine.CreateObject("Rocks").Add<MeshRenderer>(
                    MeshRendererDef{.mesh = stones, .materials = {stoneMat}, .cullDistance = 150});
            }
        }

    // --- five cars ---
    CarMeshes carMeshes{RoundedBox({1.9f, 0.8f, 4.3f}, 12, 0.35f), RoundedBox({1.9f, 0.8f, 4.3f}, 7, 0.35f),
                        RoundedBox({1.9f, 0.8f, 4.3f}, 4, 0.35f),  RoundedBox({1.6f, 0.6f, 2.2f}, 6, 0.5f),
                        RoundedBox({1.6f, 0.6f, 2.2f}, 2, 0.5f),   CreateCylinderMesh(0.36f, 0.28f, 16),
                        CreateCylinderMesh(0.36f, 0.28f, 8)};
    MaterialDef glassDef, tyreDef;
    glassDef.color = {0.06f, 0.08f, 0.1f, 1};
    glassDef.specular = 1;
    glassDef.glossiness = 0.9f;
    glassDef.reflectivity = 0.6f;
    tyreDef.color = {0.08f, 0.08f, 0.08f, 1};
    auto glass = Material::Create(glassDef), tyre = Material::Create(tyreDef);
    std::vector<Car> cars;
    for (int i = 0; i < 5; ++i) {
        cars.push_back(MakeCar(engine, i, carMeshes, glass, tyre));
        // Full detail again: the body has 6 * 2 * 12 * 12 = 1728 triangles and the cabin 432, with
        // the wheels on top.
        sceneTriangles +=
            carMeshes.body->triangleCount() + carMeshes.cabin->triangleCount() + 4 * carMeshes.wheel->triangleCount();
    }

    Object& camObj = engine.CreateObject("Main Camera");
    Camera& cam = camObj.Add<Camera>();
    cam.fieldOfView = 62;
    cam.farClipPlane = 1000;

    // Poses the scene for frame number i, renders it and returns the times. The captured cars,
    // camera and renderer are shared by the runs below, and any i may be rendered again.
    auto frame = [&](int i) {
        // Time comes from the frame number and not from a clock, so a slow machine renders the
        // same views as a fast one. At 0.12 radians a second the cars do about 31 m/s.
        const float t = float(i) / 60.0f;
        // The cars must be placed first, because the camera position is read from car 0's new
        // pose.
        for (size_t c = 0; c < cars.size(); ++c) PlaceCar(cars[c], cars[c].angle + t * 0.12f);
        // Chase camera: behind and above the leading car, looking a little ahead of it.
        Transform& lead = cars[0].root->transform();
        const Vec3 eye = lead.position() - lead.forward() * 6.5f + Vec3(0, 2.2f, 0);
        camObj.transform().setPosition(eye);
        camObj.transform().LookAt(lead.position() + lead.forward() * 4.0f + Vec3(0, 0.8f, 0));
        // Read after the scene has been posed, so moving the cars and camera is not counted. The
        // wall clock starts last and stops first, which leaves the CPU clock readings out of its
        // interval.
        const double main0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), proc0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto t0 = std::chrono::steady_clock::now();
        renderer.Render();
        glFinish();
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return FrameTimes{wall, CpuMs(CLOCK_THREAD_CPUTIME_ID) - main0, CpuMs(CLOCK_PROCESS_CPUTIME_ID) - proc0};
    };

    const int warmup = 10, frames = 150;
    // Results of the first ten frames are dropped so that first-use costs do not enter the
    // samples. The measured run carries on from frame 10 to frame 159.
    for (int i = 0; i < warmup; ++i) frame(i);
    std::vector<double> ms, mainCpu, processCpu;
    for (int i = 0; i < frames; ++i) {
        const FrameTimes f = frame(warmup + i);
        ms.push_back(f.wall);
        mainCpu.push_back(f.mainCpu);
        processCpu.push_back(f.processCpu);
    }
    // Copied now because the breakdown and the shadowless run render more frames. The triangle and
    // draw counts printed at the end thus describe the last measured frame, not an average.
    const RenderStats st = renderer.stats();

    if (const char* shot = std::getenv("BENCH_RENDER_SCREENSHOT")) renderer.SaveScreenshot(shot);
    if (std::getenv("BENCH_BREAKDOWN")) {
        // These must match the names given to CreateObject: the loop switches off each mesh
        // renderer whose object has another name, so a misspelt kind would draw nothing.
        for (const char* kind : {"Terrain", "Road", "Trees", "Rocks", "Body", "Cabin", "Wheel"}) {
            std::vector<std::pair<Object*, bool>> off;
            for (Object* o : engine.objects())
                if (auto* r = o->Get<MeshRenderer>(); r && o->name != kind) {
                    // Remembers the earlier state instead of assuming it was on, so the restore
                    // below puts back exactly what was there before the next kind is tried.
                    off.push_back({o, r->enabled});
                    r->enabled = false;
                }
            // The same frame for each kind, so the rows describe one view and can be compared.
            frame(warmup);
            std::fprintf(stderr, "%-8s drawn %6zu shadow %6zu draws %d\n", kind, renderer.stats().triangles,
                         renderer.stats().shadowTriangles, renderer.stats().drawCalls);
            for (auto& [o, en] : off) o->Get<MeshRenderer>()->enabled = en;
        }
    }

    // Stays at 0 from here on, so this run has to come after everything measured with shadows.
    renderer.settings.shadowDistance = 0;
    std::vector<double> noShadow;
    // Repeats the views of the first 75 measured frames, so its median covers only the first half
    // of the route behind the main figure.
    for (int i = 0; i < frames / 2; ++i) noShadow.push_back(frame(warmup + i).wall);

    int threads = int(std::thread::hardware_concurrency());
    // LP_NUM_THREADS is llvmpipe's own setting for its rasteriser threads. The figure is worked
    // out here rather than asked of the driver; hardware_concurrency may return 0 when the count
    // is unknown.
    if (const char* lp = std::getenv("LP_NUM_THREADS")) threads = std::atoi(lp);

    std::printf("render_frame_ms_median %.2f ms\n", Percentile(ms, 0.5));
    std::printf("render_frame_ms_p99 %.2f ms\n", Percentile(ms, 0.99));
    std::printf("render_threads %d threads\n", threads);
    // Where the time goes: llvmpipe's vertex work and triangle set-up run on the calling
    // thread (serial); the rasteriser threads share the pixels.
    std::printf("render_main_thread_cpu_ms_median %.2f ms\n", Percentile(mainCpu, 0.5));
    // Divided by the median wall time, this gives roughly how many cores a frame keeps busy.
    std::printf("render_process_cpu_ms_median %.2f ms\n", Percentile(processCpu, 0.5));
    std::printf("render_frame_noshadow_ms_median %.2f ms\n", Percentile(noShadow, 0.5));
    std::printf("render_scene_triangles %zu triangles\n", sceneTriangles);
    std::printf("render_drawn_triangles %zu triangles\n", st.triangles);
    std::printf("render_shadow_triangles %zu triangles\n", st.shadowTriangles);
    // Camera and shadow draws are added together here, whereas their triangles are reported on
    // separate lines.
    std::printf("render_draw_calls %d calls\n", st.drawCalls + st.shadowDrawCalls);
    return 0;
}
