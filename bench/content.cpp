// Content benchmark: building the Mountain Valley race scene from nothing — generating the
// track (geometry, textures, placements) and creating its objects with their static
// colliders in a physics world — on one core, without a renderer.
//
// Prints:
//   content_carscene_ms         median of the rounds, milliseconds
//   content_carscene_triangles  render triangles of the scene's meshes
//   content_carscene_objects    objects in the scene
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/physics.h"
#include "scenes/CarScene.h"

int main() {
    constexpr int kRounds = 7;
    std::vector<double> ms;
    size_t triangles = 0, objects = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round starts cold: nothing cached from the round before.
        content::ClearTrackCache();
        eng::Engine engine;
        engine.AddSystem<eng::PhysicsWorld>(eng::PhysicsDef{});
        const auto t0 = std::chrono::steady_clock::now();
        content::TrackScene scene = content::BuildCarSceneTrack(engine);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        triangles = scene.track->triangleCount();
        objects = engine.objects().size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("content_carscene_ms %.1f ms\n", ms[ms.size() / 2]);
    std::printf("content_carscene_triangles %zu triangles\n", triangles);
    std::printf("content_carscene_objects %zu objects\n", objects);
    return 0;
}
