// Car objects for the scenes (see car_builder.h).
#include "content/cars/car_builder.h"

#include <algorithm>
#include <vector>

namespace content {

namespace {

bool IsLeft(WheelSlot s) { return s == WheelSlot::FrontLeft || s == WheelSlot::RearLeft; }
bool IsFront(WheelSlot s) { return s == WheelSlot::FrontLeft || s == WheelSlot::FrontRight; }

// The spring's rest point as a share of the travel, as the wheel collider defines it.
float RestTarget() { return eng::JointSpring{}.targetPosition; }

// The upright flanks: up to this height above the ground point, over this share of the
// body's length either side of its middle (the overhangs keep their shape).
constexpr float kFlankTop = 0.85f;
constexpr float kFlankReach = 0.6f;

// The body collider's points: the body's own shape with its flanks between the axles
// squared off into upright walls from the sills to bumper height. Two cars side by side
// then touch on faces that push them apart, not on the curve of a sill or a shoulder,
// which would lift one onto the other.
std::vector<glm::vec3> BodyColliderPoints(const std::vector<glm::vec3>& hull) {
    std::vector<glm::vec3> points = hull;
    if (hull.empty()) return points;
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : hull) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const float z0 = lo.z * kFlankReach, z1 = hi.z * kFlankReach;
    float sill = hi.y;
    for (const glm::vec3& p : hull)
        if (p.z > z0 && p.z < z1) sill = std::min(sill, p.y);
    const float top = std::min(std::max(kFlankTop, sill + 0.3f), hi.y);
    for (float z : {z0, z1})
        for (float x : {lo.x, hi.x})
            for (float y : {sill, top}) points.push_back({x, y, z});
    return points;
}

}  // namespace

eng::Vec3 WheelRestCentre(const CarStyle& style, WheelSlot slot) {
    const CarWheelShape& w = style.wheels;
    return {IsLeft(slot) ? -w.trackHalf : w.trackHalf, w.radius, IsFront(slot) ? w.frontAxle : w.rearAxle};
}

eng::Vec3 WheelColliderPosition(const CarStyle& style, WheelSlot slot) {
    return WheelRestCentre(style, slot) + eng::Vec3(0, style.suspensionDistance * (1.0f - RestTarget()), 0);
}

CarObjects BuildCarObject(eng::Engine& engine, const CarStyle& style, const CarBuildDef& def) {
    CarObjects car;
    car.model = BuildCarModel(style);
    car.brakeLights = car.model.brakeLights;

    eng::Object& root = engine.CreateObject(def.name, def.parent);
    root.tag = def.tag;
    root.transform().setLocalPosition(def.position);
    root.transform().setLocalRotation(def.rotation);
    car.root = &root;
    auto child = [&](const char* name, const eng::Vec3& at) -> eng::Object& {
        eng::Object& o = engine.CreateObject(name, &root);
        o.tag = def.tag;
        o.transform().setLocalPosition(at);
        return o;
    };

    if (def.physics) {
        // The body's own centre of mass would sit high in the cabin; real cars carry theirs
        // low, near the axle line. The player's MyCar and the opponents move it again.
        car.rigidBody = &root.Add<eng::RigidBody>(eng::RigidBodyDef{
            .mass = def.mass > 0 ? def.mass : style.mass,
            .interpolate = true,
            .centerOfMass = eng::Vec3(0, style.wheels.radius * 1.1f, 0),
        });
    }

    eng::Object& body = child(kCarBodyName, eng::Vec3(0.0f));
    body.layer = def.bodyLayer;
    body.Add<eng::MeshRenderer>(
        eng::MeshRendererDef{.mesh = car.model.body, .materials = car.model.bodyMaterials, .lods = car.model.bodyLods});
    car.body = &body;
    if (def.physics) {
        // One convex hull for the whole body: a car that meets a trigger volume enters it
        // once, and the wheels' and the opponents' rays start inside it, where a convex
        // shape does not stop them. Little friction: a body that touches another car or a
        // rail slides along it instead of being caught and turned over.
        car.bodyCollider = &body.Add<eng::Collider>(eng::ColliderDef{
            .shape = eng::ConvexHullShape{BodyColliderPoints(car.model.hullPoints)},
            .material = {.friction = def.shoveBox ? 0.05f : kBodyFriction, .bounciness = 0.05f},
        });
    }

    for (int i = 0; i < 4; ++i) {
        const WheelSlot slot = WheelSlot(i);
        eng::Object& wc = child(def.wheelColliderNames[i], WheelColliderPosition(style, slot));
        car.wheelColliderObjects[size_t(i)] = &wc;
        if (def.physics) {
            car.wheelColliders[size_t(i)] = &wc.Add<eng::WheelCollider>(eng::WheelColliderDef{
                .radius = style.wheels.radius,
                .mass = std::clamp(style.wheels.radius * 60.0f, 15.0f, 30.0f),
                .suspensionDistance = style.suspensionDistance,
                .suspensionSpring = {.spring = style.springRate,
                                     .damper = style.damperRate,
                                     .targetPosition = RestTarget()},
                // The behaviours count a wheel touching the ground from its contacts.
                .reportContacts = true,
            });
        }
        eng::Object& visual = child(kCarWheelVisualNames[i], WheelRestCentre(style, slot));
        const bool left = IsLeft(slot);
        visual.Add<eng::MeshRenderer>(eng::MeshRendererDef{
            .mesh = left ? car.model.wheelLeft : car.model.wheelRight,
            .materials = car.model.wheelMaterials,
            .lods = left ? car.model.wheelLeftLods : car.model.wheelRightLods,
        });
        car.wheelVisuals[size_t(i)] = &visual;
    }

    if (def.physics && def.shoveBox) {
        // Round the upper half of the wheel and its arch, above anything the car drives over.
        eng::Object& fl = *car.wheelColliderObjects[0];
        const float r = style.wheels.radius;
        const float bottom = r * 0.85f, top = 2.0f * r + 0.04f;
        const float centreY = 0.5f * (bottom + top) - fl.transform().localPosition().y;
        car.shoveCollider = &fl.Add<eng::Collider>(eng::ColliderDef{
            .shape = eng::BoxShape{{style.wheels.width + 0.06f, top - bottom, 2.0f * r * 0.9f}},
            .center = {0, centreY, 0},
            .material = {.friction = 0.3f},
        });
        fl.tag = "Untagged";
    }

    car.focusPoint = &child(kCarFocusPointName, eng::Vec3(0, std::max(0.9f, 0.72f * style.Height()), 0));
    return car;
}

CarObjects BuildPlayerCar(eng::Engine& engine, int carNumber, const eng::Vec3& position, const eng::Quat& rotation,
                          eng::Object* parent) {
    return BuildCarObject(engine, PlayerCarStyle(carNumber),
                          {.name = PlayerCarObjectName(carNumber),
                           .tag = kPlayerCarTag,
                           .parent = parent,
                           .position = position,
                           .rotation = rotation,
                           .shoveBox = true});
}

CarObjects BuildOpponentCar(eng::Engine& engine, int opponent, const eng::Vec3& position, const eng::Quat& rotation,
                            eng::Object* parent) {
    const char* tag = OpponentCarTag(opponent);
    return BuildCarObject(engine, OpponentCarStyle(opponent),
                          {.name = tag,
                           .tag = tag,
                           .parent = parent,
                           .position = position,
                           .rotation = rotation,
                           .wheelColliderNames = kOpponentWheelColliderNames});
}

}  // namespace content
