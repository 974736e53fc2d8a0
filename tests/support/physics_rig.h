// Scene builders for the physics tests and the physics benchmark: an engine with a world,
// ground meshes, boxes and a four-wheel test car. Header-only so bench/physics.cpp can use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics.h"

namespace physics_rig {

// A small linear congruential generator: the same numbers on every machine and library.
struct Lcg {
    uint32_t seed;
    float operator()(float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    }
};

using eng::Object;
using eng::Vec3;

constexpr float kStep = 0.02f;

// A grid of triangles over [-half, half]² with heights from `height(x, z)`.
template <class H>
std::shared_ptr<eng::TriangleMesh> GridMesh(float half, int cells, H&& height) {
    auto mesh = std::make_shared<eng::TriangleMesh>();
    const float cell = 2.0f * half / float(cells);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const float x = -half + cell * float(i), z = -half + cell * float(j);
            mesh->vertices.push_back(Vec3(x, height(x, z), z));
        }
    const uint32_t row = uint32_t(cells + 1);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const uint32_t a = uint32_t(j) * row + uint32_t(i), b = a + 1, c = a + row, d = c + 1;
            mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
        }
    return mesh;
}

inline std::shared_ptr<eng::TriangleMesh> FlatMesh(float half = 100.0f, int cells = 40) {
    return GridMesh(half, cells, [](float, float) { return 0.0f; });
}

inline Object& AddGround(eng::Engine& e, std::shared_ptr<eng::TriangleMesh> mesh, const char* name = "Ground") {
    Object& g = e.CreateObject(name);
    g.Add<eng::Collider>(eng::ColliderDef{.shape = eng::MeshShape{std::move(mesh)}});
    return g;
}

inline Object& AddBox(eng::Engine& e, const char* name, Vec3 pos, Vec3 size, float mass, bool gravity = true) {
    Object& o = e.CreateObject(name);
    o.transform().setPosition(pos);
    o.Add<eng::RigidBody>(eng::RigidBodyDef{.mass = mass, .useGravity = gravity});
    o.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{size}});
    return o;
}

// A 1200 kg car: body box on a child "Body", four wheel objects "FL", "FR", "RL", "RR".
// Its origin rests at ground level when the springs sit at their target compression.
struct CarDef {
    float mass = 1200.0f;
    Vec3 centerOfMass{0.0f, 0.35f, 0.0f};
    float radius = 0.34f;
    float travel = 0.2f;
    float halfTrack = 0.8f;
    float halfBase = 1.3f;
    float spring = 35000.0f;
    float damper = 3500.0f;
    float target = 0.5f;
    float sideStiffness = 1.0f;
    float forwardStiffness = 1.0f;
    float antiRoll = 0.0f;
    bool interpolate = true;
};

struct Car {
    Object* root = nullptr;
    eng::RigidBody* body = nullptr;
    eng::WheelCollider* wheel[4] = {};  // FL, FR, RL, RR

    void Drive(float frontTorque) { wheel[0]->motorTorque = wheel[1]->motorTorque = frontTorque; }
    void Steer(float degrees) { wheel[0]->steerAngle = wheel[1]->steerAngle = degrees; }
    void Brake(float torque) {
        for (auto* w : wheel) w->brakeTorque = torque;
    }
    float Speed() const { return glm::length(body->velocity()); }
};

inline Car AddCar(eng::Engine& e, const CarDef& s, Vec3 pos, float yawDegrees = 0.0f, const char* name = "Car") {
    Car car;
    Object& root = e.CreateObject(name);
    root.tag = "Player Car";
    root.transform().setPosition(pos);
    root.transform().setRotation(glm::angleAxis(glm::radians(yawDegrees), Vec3(0, 1, 0)));
    car.root = &root;
    car.body = &root.Add<eng::RigidBody>(
        eng::RigidBodyDef{.mass = s.mass, .interpolate = s.interpolate, .centerOfMass = s.centerOfMass});
    Object& body = e.CreateObject("Body", &root);
    body.tag = root.tag;
    body.transform().setLocalPosition(Vec3(0.0f, 0.65f, 0.0f));
    body.Add<eng::Collider>(eng::ColliderDef{.shape = eng::BoxShape{Vec3(1.8f, 0.6f, 4.2f)}});
    const float restDrop = s.travel * (1.0f - s.target);  // centre below `center` at rest
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    for (int i = 0; i < 4; ++i) {
        Object& w = e.CreateObject(names[i], &root);
        w.tag = root.tag;
        w.transform().setLocalPosition(
            Vec3(i % 2 ? s.halfTrack : -s.halfTrack, s.radius + restDrop, i < 2 ? s.halfBase : -s.halfBase));
        eng::WheelColliderDef def;
        def.radius = s.radius;
        def.suspensionDistance = s.travel;
        def.suspensionSpring = eng::JointSpring{s.spring, s.damper, s.target};
        def.sidewaysFriction.stiffness = s.sideStiffness;
        def.forwardFriction.stiffness = s.forwardStiffness;
        def.antiRollStiffness = s.antiRoll;
        car.wheel[i] = &w.Add<eng::WheelCollider>(def);
    }
    return car;
}

// Heading of a yaw-only car, degrees, positive to the right of +z.
inline float YawDegrees(const Object& o) {
    const Vec3 f = o.transform().forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

}  // namespace physics_rig
