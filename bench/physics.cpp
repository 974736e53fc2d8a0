// Physics benchmark: five cars on four wheel colliders each drive laps of a 2 km ring road
// laid over hilly terrain (100,000 triangles in all) through 400 trigger volumes, at 50 Hz
// for 600 simulated seconds, on one core. Prints:
//   physics_build_ms      building the scene (the mesh's bounding volume tree dominates)
//   physics_step_us       mean wall time of one fixed step
//   physics_realtime_ratio simulated seconds per wall second
//   physics_trigger_entries entries seen during the run (a check that the cars did drive)
#include <chrono>
#include <cmath>
#include <cstdio>

#include "support/physics_rig.h"

using namespace eng;
using namespace physics_rig;

namespace {

constexpr float kRingRadius = 320.0f;  // 2.01 km round
constexpr float kRoadHalfWidth = 10.0f;
constexpr int kRoadSegments = 2000;
constexpr int kRoadColumns = 10;
constexpr int kTerrainCells = 174;  // 174² × 2 = 60,552 triangles
constexpr float kTerrainHalf = 700.0f;
constexpr int kTriggers = 400;
constexpr int kCars = 5;
constexpr float kSimSeconds = 600.0f;
constexpr float kCruise = 25.0f;

float Hills(float x, float z) {
    return 3.0f * std::sin(x / 60.0f) * std::cos(z / 45.0f) + 1.5f * std::sin((x + z) / 23.0f);
}

// The road: a ribbon along the ring, 1 m segments and 2 m columns, just above the terrain.
void AddRoad(TriangleMesh& m) {
    const uint32_t first = uint32_t(m.vertices.size());
    for (int i = 0; i <= kRoadSegments; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / float(kRoadSegments);
        const Vec3 dir(std::cos(a), 0, std::sin(a));
        for (int j = 0; j <= kRoadColumns; ++j) {
            const float r = kRingRadius - kRoadHalfWidth + 2.0f * kRoadHalfWidth * float(j) / float(kRoadColumns);
            const Vec3 p = dir * r;
            m.vertices.push_back(Vec3(p.x, Hills(p.x, p.z) + 0.15f, p.z));
        }
    }
    const uint32_t row = kRoadColumns + 1;
    for (int i = 0; i < kRoadSegments; ++i)
        for (int j = 0; j < kRoadColumns; ++j) {
            const uint32_t a = first + uint32_t(i) * row + uint32_t(j), b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
        }
}

struct Driver {
    Car car;
    float angle;  // where on the ring it aims from
};

}  // namespace

int main() {
    const auto t0 = std::chrono::steady_clock::now();
    Engine engine;
    engine.headless = true;
    PhysicsWorld& world = engine.AddSystem<PhysicsWorld>(PhysicsDef{});

    auto mesh = GridMesh(kTerrainHalf, kTerrainCells, [](float x, float z) { return Hills(x, z) - 0.3f; });
    AddRoad(*mesh);
    const size_t triangles = mesh->indices.size() / 3;
    AddGround(engine, mesh, "Track");

    for (int i = 0; i < kTriggers; ++i) {
        const float a = 2.0f * 3.14159265f * (float(i) + 0.5f) / float(kTriggers);
        const Vec3 p(std::cos(a) * kRingRadius, 0, std::sin(a) * kRingRadius);
        Object& gate = engine.CreateObject(std::to_string(i + 1));
        gate.transform().setPosition(Vec3(p.x, Hills(p.x, p.z) + 2.0f, p.z));
        gate.transform().setRotation(glm::angleAxis(-a, Vec3(0, 1, 0)));  // across the road
        gate.Add<Collider>(ColliderDef{.shape = BoxShape{Vec3(2.5f * kRoadHalfWidth, 6.0f, 1.0f)}, .isTrigger = true});
    }

    struct Counter : Behaviour {
        int* entries = nullptr;
        void OnTriggerEnter(Collider&) override { ++*entries; }
    };
    int entries = 0;
    std::vector<Driver> drivers;
    for (int i = 0; i < kCars; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / float(kCars) + 0.01f;
        const Vec3 p(std::cos(a) * kRingRadius, 0, std::sin(a) * kRingRadius);
        // Facing along the ring, counter-clockwise seen from above.
        const Vec3 tangent(-std::sin(a), 0, std::cos(a));
        const float yaw = glm::degrees(std::atan2(tangent.x, tangent.z));
        Car car = AddCar(engine, CarDef{.sideStiffness = 1.3f, .antiRoll = 6000.0f},
                         Vec3(p.x, Hills(p.x, p.z) + 0.5f, p.z), yaw, "Car");
        car.root->Add<Counter>().entries = &entries;
        drivers.push_back(Driver{car, a});
    }
    engine.Frame(kStep);  // the mesh's tree is built when the world first steps
    const auto t1 = std::chrono::steady_clock::now();

    const int steps = int(kSimSeconds / kStep);
    for (int s = 0; s < steps; ++s) {
        for (Driver& d : drivers) {
            // Aim 20 m ahead on the ring's centre line; hold the cruising speed.
            const Vec3 pos = d.car.root->transform().position();
            const float here = std::atan2(pos.z, pos.x);
            const float ahead = here + 20.0f / kRingRadius;
            const Vec3 target(std::cos(ahead) * kRingRadius, pos.y, std::sin(ahead) * kRingRadius);
            const Vec3 local = d.car.root->transform().InverseTransformPoint(target);
            d.car.Steer(std::clamp(glm::degrees(std::atan2(local.x, local.z)), -25.0f, 25.0f));
            d.car.Drive(std::clamp((kCruise - d.car.Speed()) * 300.0f, -600.0f, 600.0f));
        }
        // The world's step alone (what the main loop calls after the fixed updates), so the
        // figure is the physics' and not the cost of visiting the scene's behaviours.
        world.FixedStep(kStep);
    }
    const auto t2 = std::chrono::steady_clock::now();

    const double buildMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double runS = std::chrono::duration<double>(t2 - t1).count();
    std::printf("physics_build_ms %.0f ms\n", buildMs);
    std::printf("physics_step_us %.1f us\n", runS * 1e6 / steps);
    std::printf("physics_realtime_ratio %.0f x\n", kSimSeconds / runS);
    std::printf("physics_trigger_entries %d count\n", entries);
    const PhysicsWorld::Stats st = world.stats();
    std::fprintf(stderr, "(%zu triangles, %d triggers, %d wheels, %d bodies)\n", triangles, st.triggers, st.wheels,
                 st.bodies);
    return 0;
}
