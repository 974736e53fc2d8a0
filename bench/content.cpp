// Content benchmark: building each race scene's track from nothing — generating the track
// (geometry, textures, placements) and creating its objects with their static colliders
// in a physics world — on one core, without a renderer.
//
// Prints, for NAME carscene (Mountain Valley), desert and city:
//   content_NAME_ms         median of the rounds, milliseconds
//   content_NAME_triangles  render triangles of the scene's meshes
//   content_NAME_objects    objects in the scene
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "content/scenes/TrackScene.h"
#include "content/track/track_data.h"
#include "engine/physics.h"

namespace {

void Measure(const char* name, content::TrackData (*make)()) {
    constexpr int kRounds = 7;
    const content::TrackData data = make();
    std::vector<double> ms;
    size_t triangles = 0, objects = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round starts cold: nothing cached from the round before.
        content::ClearTrackCache();
        eng::Engine engine;
        engine.AddSystem<eng::PhysicsWorld>(eng::PhysicsDef{});
        const auto t0 = std::chrono::steady_clock::now();
        content::TrackScene scene = content::BuildTrackScene(engine, data);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        triangles = scene.track->triangleCount();
        objects = engine.objects().size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("content_%s_ms %.1f ms\n", name, ms[ms.size() / 2]);
    std::printf("content_%s_triangles %zu triangles\n", name, triangles);
    std::printf("content_%s_objects %zu objects\n", name, objects);
}

}  // namespace

int main() {
    Measure("carscene", content::MountainValleyTrack);
    Measure("desert", content::DesertTrack);
    Measure("city", content::CityTrack);
    return 0;
}
